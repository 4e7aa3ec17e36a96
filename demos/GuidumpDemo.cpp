/*
 * Plays a script of key, character and mouse events through a GUI built from an XML document and
 * turns the state after each event into a line of text that can be compared with a stored
 * transcript. Run reads the script with ReadScript and passes it to Play, which sets up the
 * system, stack and listener and sends the events one by one through Dispatch. The listener and
 * the application write what happened into shared notes, and Report adds the focus and widget
 * values. Application time is set by the script, not by a clock. With a screenshot path the same
 * frames are drawn by an offscreen renderer and the last one is saved.
 */
#include "GuidumpDemo.h"
#include "OffscreenGl.h"

#include "core/files/FileIO.h"
#include "core/text/TextConversion.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/events/GuiEventViewScrolled.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiGauge.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiRadio.h"
#include "gui/widgets/GuiSlider.h"
#include "gui/widgets/GuiView.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "render/NullRenderer.h"

#include <png.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace GuidumpDemo {

namespace {

using namespace Ro3;

// The size of the offscreen context, the GUI system and the saved picture alike. SaveFrame relies
// on it for its row arithmetic, so a frame passed there must have exactly this size.
constexpr int32_t kShotWidth = 640;
constexpr int32_t kShotHeight = 480;
// Device numbers passed to KeyEvent::Set. Key attaches a mouse position for kMouse alone.
constexpr int32_t kKeyboard = 0;
constexpr int32_t kMouse = 1;
// Sent as key codes of the mouse device, next to the button numbers a script gives itself.
constexpr int32_t kWheelUp = 22;
constexpr int32_t kWheelDown = 23;
// A script longer than this is refused before it runs.
constexpr size_t kMaxEvents = 10000;

// Names a script may write in place of a key number: "return" and "17" send the same key.
const std::map<std::string, int32_t> kKeys = {{"right", 12}, {"up", 13},     {"left", 14}, {"down", 15},
                                              {"esc", 16},   {"return", 17}, {"tab", 18}};

// What a dialog's button opens or closes in the demo.
const std::map<std::string, std::string> kOpens = {
    {"demo_login", "login"}, {"demo_options", "settings"}, {"demo_list", "results"}};
// Buttons that close the dialog they sit in. The listener takes that dialog from the button's
// owner, so an id here needs no dialog name beside it.
const char* const kClosers[] = {"login_ok", "login_back", "settings_back", "results_back"};

// The captions of the demo's buttons: captions are looked up by id.
const std::map<std::string, std::string> kCaptions = {
    {"demo_login", "Log in"},   {"demo_options", "Options"}, {"demo_list", "Results"},
    {"demo_quit", "Quit"},      {"login_ok", "OK"},          {"login_back", "Back"},
    {"settings_back", "Back"},  {"settings_quality0", "Low"}, {"settings_quality1", "Medium"},
    {"settings_quality2", "High"}, {"results_view_scrollUp", "Up"}, {"results_view_scrollDown", "Down"},
    {"results_back", "Back"},   {"settings_fullscreen", ""}};
// FillResults picks from these with row % 10, so the modulus has to change with the number of
// names. With thirty rows each name appears three times.
const char* const kRacers[] = {"Anna", "Ben", "Chiara", "Dario", "Elin", "Finn", "Greta", "Hugo", "Ines", "Jonas"};
constexpr int kResultRows = 30;

// Token texts of the stack (opening a HUD clears them, so after the HUD).
void SetCaptions(GuiStack& stack)
{
    // The map's keys are element ids and serve directly as token names, so a new button gets its
    // caption from one more entry.
    for (const auto& caption : kCaptions)
        stack.SetTokenText(caption.first.c_str(), WideFromUtf8(caption.second.c_str()));
}

// The rows live on the view's own stack: they get their texts set.
void FillResults(GuiDialog* results)
{
    // The listener calls this for any dialog it opens, and OpenDialog's result is passed on
    // unchecked. A null dialog, one without results_view, or a view without content therefore ends
    // quietly here.
    GuiView* view = results != nullptr ? dynamic_cast<GuiView*>(results->FindElementById("results_view", false))
                                       : nullptr;
    GuiDialog* rows = view != nullptr ? view->GetContentDialog() : nullptr;
    if (rows == nullptr)
        return;
    // The view's content must hold elements named row0 to row29.
    for (int row = 0; row < kResultRows; ++row) {
        char text[64];
        // The numbers follow from the row alone, so each run shows the same list: row 0 reads "1.
        // Anna  1:02.00" and row 29 "30. Jonas  1:31.73", since 37 * 29 = 1073 leaves 73. The
        // seconds run from 2 to 31.
        std::snprintf(text, sizeof(text), "%d. %s  1:%02d.%02d", row + 1, kRacers[row % 10], 2 + row, (37 * row) % 100);
        rows->SetElementText(("row" + std::to_string(row)).c_str(), WideFromUtf8(text));
    }
}


// The format must hold exactly one conversion for a double. The result is cut at 63 characters.
// Fixed decimals keep the transcript lines comparable as plain text.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// The demo's application: it hands GUI events back to the open dialogs (so
// scroll buttons reach their views) and notes the views' steps.
class DemoApplication : public Ro3GuiTest::GuiTestApplication {
public:
    bool HandleEvent(Event* event) override
    {
        // A scroll step ends here as a note such as "scrolled results_view 0.250" and counts as
        // handled. It is not passed on to the dialogs.
        if (auto* scrolled = dynamic_cast<GuiEventViewScrolled*>(event)) {
            const char* id = scrolled->GetView() != nullptr ? scrolled->GetView()->GetId().GetText() : "?";
            notes.push_back(std::string("scrolled ") + id + " " + Format("%.3f", scrolled->GetOffsetY()));
            return true;
        }
        if (stack != nullptr && event != nullptr && event->IsDerived(GuiEvent::TYPE)) {
            // The loop runs over its own copy of the list, because a dialog's reaction may open or
            // close others and change the stack's list meanwhile.
            Array<GuiDialog*> dialogs(stack->GetOpenDialogs());
            for (int32_t i = 0; i < dialogs.GetQuantity(); ++i)
                dialogs[i]->OnGuiEvent(event);
        }
        // Reported as unhandled even when dialogs have received the event.
        return false;
    }

    GuiStack* stack = nullptr;
    // Filled by HandleEvent and by the listener in the order things happen. Play empties it before
    // each event, so one event's line holds that event's notes alone.
    std::vector<std::string> notes;
};

// Opens and closes the demo's dialogs as its buttons ask, and lets the
// options' slider drive the HUD's gauges.
class DemoListener : public GuiListener {
public:
    void OnElementAction(GuiElement* element) override
    {
        const std::string id = element->GetId().GetText();
        // Noted before anything is decided, so a button with no effect here, such as demo_quit,
        // still shows up in the transcript.
        application->notes.push_back(id);
        const auto opens = kOpens.find(id);
        if (opens != kOpens.end()) {
            // The fill comes after opening, since the rows exist only in the opened dialog.
            FillResults(stack->OpenDialog(opens->second.c_str(), -1, -1, String(), false));
            return;
        }
        for (const char* closer : kClosers) {
            if (id == closer && element->GetOwner() != nullptr) {
                stack->CloseDialog(element->GetOwner(), -1);
                return;
            }
        }
        // Any slider drives both gauges, whatever its id. The value is passed on unscaled.
        if (auto* slider = dynamic_cast<GuiSlider*>(element)) {
            if (hud != nullptr) {
                hud->SetGaugeValue("speed", slider->GetValue());
                hud->SetGaugeValue("dial", slider->GetValue());
            }
        }
    }

    GuiStack* stack = nullptr;
    GuiDialog* hud = nullptr;
    DemoApplication* application = nullptr;
};

// One " id=value" piece for each widget with a state worth comparing; other elements add nothing.
// The leading space lets Report put the result straight after the dialog's id.
std::string WidgetValues(GuiDialog* dialog)
{
    std::string out;
    Array<GuiElement*> elements;
    dialog->CollectElements(GuiElement::TYPE, elements, false);
    for (int32_t i = 0; i < elements.GetQuantity(); ++i) {
        GuiElement* element = elements[i];
        const std::string id = element->GetId().GetText();
        if (auto* input = dynamic_cast<GuiInput*>(element)) {
            // What the field shows: a password's mask, never its text.
            out += " " + id + "='" + Utf8FromWide(input->GetDisplayText()) + "'";
        } else if (auto* slider = dynamic_cast<GuiSlider*>(element)) {
            out += " " + id + "=" + Format("%.1f", slider->GetValue());
        } else if (auto* box = dynamic_cast<GuiCheckBox*>(element)) {
            out += " " + id + "=" + (box->IsChecked() ? "on" : "off");
        } else if (auto* radio = dynamic_cast<GuiRadio*>(element)) {
            // A group is shown once, as group=selected id. When no radio of it is selected, the
            // group is missing from the line.
            if (radio->IsSelected())
                out += " " + std::string(radio->GetGroup().GetText()) + "=" + id;
        } else if (auto* view = dynamic_cast<GuiView*>(element)) {
            float x = 0.0f;
            float y = 0.0f;
            float homeX = 0.0f;
            float homeY = 0.0f;
            view->GetContentPosition(x, y);
            view->GetHomePosition(homeX, homeY);
            // The scroll distance is measured from the home position, so an unscrolled view prints
            // 0.000 wherever its content is placed. The x values are fetched but not printed.
            out += " " + id + "=" + Format("%.3f", y - homeY);
        } else if (auto* gauge = dynamic_cast<GuiGauge*>(element)) {
            out += " " + id + "=" + Format("%.1f", gauge->GetValue());
        }
    }
    return out;
}

// Builds the comparable part of a transcript line, such as "focus demo/demo_login; [demo]" for one
// dialog without printable widgets. Dialogs appear in the stack's order, and those already closed
// but still listed are left out.
std::string Report(GuiStack& stack)
{
    std::string focus = "(none)";
    std::string values;
    const Array<GuiDialog*>& dialogs = stack.GetOpenDialogs();
    for (int32_t i = 0; i < dialogs.GetQuantity(); ++i) {
        GuiDialog* dialog = dialogs[i];
        if (dialog->IsClosed())
            continue;
        values += " [" + std::string(dialog->GetId().GetText()) + WidgetValues(dialog) + "]";
        if (dialog->AllowsKeyFocus()) {
            const GuiElement* button = dialog->GetFocusButton();
            // Each later dialog overwrites the earlier one, so the last open dialog that allows
            // key focus is named. "-" means it has no focused button, while "(none)" means no such
            // dialog is open.
            focus = std::string(dialog->GetId().GetText()) + "/" + (button != nullptr ? button->GetId().GetText() : "-");
        }
    }
    return "focus " + focus + ";" + values;
}

// A key or button event. For the keyboard no mouse event is attached and x and y are ignored; for
// the mouse they travel in the attached MouseEvent. A typed character comes with key 0 and its
// value, a plain key with value 0.
void Key(GuiStack& stack, int32_t device, int32_t key, wchar_t value, bool pressed, float x, float y)
{
    Ptr<MouseEvent> mouse(device == kMouse ? new MouseEvent(x, y) : nullptr);
    Ptr<KeyEvent> event(new KeyEvent());
    event->Set(device, key, value, pressed, mouse.Get());
    stack.HandleInputEvent(event.Get());
}

// Sends the bare MouseEvent, without a KeyEvent around it.
void Move(GuiStack& stack, float x, float y)
{
    Ptr<MouseEvent> mouse(new MouseEvent(x, y));
    stack.HandleInputEvent(mouse.Get());
}

// Translates one script line into input events. False means the kind or code was not understood;
// nothing has been sent then, and Play stops the script.
bool Dispatch(GuiStack& stack, const ScriptEvent& event)
{
    const std::string& kind = event.kind;
    if (kind == "key") {
        const auto named = kKeys.find(event.code);
        // atoi gives 0 for a word that is not a number, so an unknown key name is refused by the
        // test below.
        const int32_t key = named != kKeys.end() ? named->second : std::atoi(event.code.c_str());
        if (key <= 0)
            return false;
        Key(stack, kKeyboard, key, 0, true, 0.0f, 0.0f);
        Key(stack, kKeyboard, key, 0, false, 0.0f, 0.0f);
        return true;
    }
    if (kind == "char") {
        wchar_t character = 0;
        // The "U+" form takes a hexadecimal code, so "U+41" types 'A'. It is the way to type a
        // space (U+20), as the script's fields are split at white space. "U+" alone is too short
        // and types 'U'.
        if (event.code.size() > 2 && event.code.compare(0, 2, "U+") == 0)
            character = static_cast<wchar_t>(std::strtol(event.code.c_str() + 2, nullptr, 16));
        else {
            const std::wstring wide = WideFromUtf8(event.code.c_str());
            // Just the first character counts: "abc" types 'a'.
            character = wide.empty() ? 0 : wide[0];
        }
        if (character == 0)
            return false;
        // A character is sent as a press without a release.
        Key(stack, kKeyboard, 0, character, true, 0.0f, 0.0f);
        return true;
    }
    // The code is not looked at, but the script line must still hold some word in its place,
    // because ReadScript wants all five fields.
    if (kind == "move") {
        Move(stack, event.x, event.y);
        return true;
    }
    // Wheel codes such as "up" become 0 here, which does no harm, as the wheel branch compares the
    // text instead.
    const int32_t button = std::atoi(event.code.c_str());
    if (kind == "click" && button > 0) {
        // The pointer is moved first, so the GUI learns its new place before the button goes down.
        Move(stack, event.x, event.y);
        Key(stack, kMouse, button, 0, true, event.x, event.y);
        Key(stack, kMouse, button, 0, false, event.x, event.y);
        return true;
    }
    // Neither sends a move of its own. A drag is written as press, move, release on separate
    // lines, each followed by frames of its own.
    if ((kind == "press" || kind == "release") && button > 0) {
        Key(stack, kMouse, button, 0, kind == "press", event.x, event.y);
        return true;
    }
    if (kind == "wheel" && (event.code == "up" || event.code == "down")) {
        // The direction shows twice: up is key 22 with pressed true, down is key 23 with pressed
        // false.
        Key(stack, kMouse, event.code == "up" ? kWheelUp : kWheelDown, 0, event.code == "up", event.x, event.y);
        return true;
    }
    return false;
}

// The frame (bottom row first) as a PNG picture (top row first); the number
// of pixels that are not the black background, or -1 when it was not written.
long SaveFrame(const std::vector<uint8_t>& frame, const std::string& path)
{
    std::vector<uint8_t> rows(frame.size());
    // 640 * 3 = 1920 bytes, without padding at the end of a row.
    const size_t stride = static_cast<size_t>(kShotWidth) * 3;
    long lit = 0;
    // Turns the picture upside down: output row 0 is copied from frame row 479, the last output
    // row from frame row 0.
    for (int32_t row = 0; row < kShotHeight; ++row)
        std::memcpy(&rows[row * stride], &frame[(kShotHeight - 1 - row) * stride], stride);
    // Counts colour bytes above 16, not whole pixels, so a white pixel adds 3. Play looks only at
    // whether the result is negative, zero or more.
    for (uint8_t value : frame)
        lit += value > 16 ? 1 : 0;
    // libpng's simplified API wants the structure zeroed before its version and size are set.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = kShotWidth;
    png.height = kShotHeight;
    png.format = PNG_FORMAT_RGB;
    // libpng returns 0 on failure. The positive stride tells it that the rows run from top to
    // bottom.
    if (png_image_write_to_file(&png, path.c_str(), 0, rows.data(), static_cast<png_int_32>(stride), nullptr) == 0)
        return -1;
    return lit;
}

} // namespace

// Builds a new scene at each call. Play registers it before it opens the HUD or a dialog. The
// three demoButton entries share their sizes and differ in suffix and colour.
Ptr<Node> DemoPictures()
{
    using Ro3WidgetTest::AddPicture;
    Ptr<Node> scene(new Node());
    scene->SetName("demoPictures");
    AddPicture(*scene, "demoButton_n", 1.0f, 0.125f, ColorRGBA(0.2f, 0.3f, 0.6f, 1.0f));
    AddPicture(*scene, "demoButton_mo", 1.0f, 0.125f, ColorRGBA(0.3f, 0.5f, 0.9f, 1.0f));
    AddPicture(*scene, "demoButton_dwn", 1.0f, 0.125f, ColorRGBA(0.1f, 0.2f, 0.4f, 1.0f));
    AddPicture(*scene, "demoField", 1.0f, 0.1f, ColorRGBA(0.15f, 0.15f, 0.15f, 1.0f));
    AddPicture(*scene, "demoHandle_n", 1.0f, 1.0f, ColorRGBA(1.0f, 0.6f, 0.0f, 1.0f));
    AddPicture(*scene, "demoMark", 1.0f, 1.0f, ColorRGBA(1.0f, 1.0f, 0.0f, 1.0f));
    AddPicture(*scene, "demoBar", 1.0f, 0.25f, ColorRGBA(0.0f, 0.8f, 0.2f, 1.0f));
    AddPicture(*scene, "demoNeedle", 1.0f, 0.2f, ColorRGBA(0.9f, 0.1f, 0.1f, 1.0f));
    AddPicture(*scene, "demoRow", 1.0f, 1.0f / 12.0f, ColorRGBA(0.25f, 0.25f, 0.3f, 1.0f));
    return scene;
}

// Appends the script's events to the list. Strict reading stops with a message at the first bad
// line; otherwise bad lines are skipped and the events beyond the limit are dropped, with true as
// the result. After a strict failure the events read so far remain in the list.
bool ReadScript(std::istream& in, const std::string& source, bool strict, std::vector<ScriptEvent>& events)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines and comments count too, so the number in a message matches the file.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        ScriptEvent event;
        // All five fields are needed, even where a kind ignores some. Text after the fifth is
        // accepted and stays in event.line.
        if (!(fields >> event.time >> event.kind >> event.code >> event.x >> event.y)) {
            if (!strict)
                continue;
            std::fprintf(stderr, "guidump: %s:%d: not \"time kind code x y\"\n", source.c_str(), number);
            return false;
        }
        // Tested before adding, so exactly 10000 events pass and the next valid one triggers it.
        if (events.size() >= kMaxEvents) {
            if (strict)
                std::fprintf(stderr, "guidump: %s: more than %zu events\n", source.c_str(), kMaxEvents);
            return !strict;
        }
        // The whole line is kept, because Play starts the transcript line with it and names it in
        // error messages.
        event.line = line;
        events.push_back(event);
    }
    return true;
}

// Returns 0 on success and 1 on any failure. Both input files are read before Play, so an
// unreadable one ends the run before any GUI is set up.
int Run(TiXmlDocument& document, const Options& options)
{
    std::vector<ScriptEvent> events;
    if (!options.eventsFile.empty()) {
        std::ifstream file(options.eventsFile);
        if (!file) {
            std::fprintf(stderr, "guidump: cannot read '%s'\n", options.eventsFile.c_str());
            return 1;
        }
        if (!ReadScript(file, options.eventsFile, true, events))
            return 1;
    }
    std::vector<std::string> expected;
    if (!options.expectedFile.empty()) {
        std::ifstream file(options.expectedFile);
        if (!file) {
            std::fprintf(stderr, "guidump: cannot read '%s'\n", options.expectedFile.c_str());
            return 1;
        }
        for (std::string line; std::getline(file, line);)
            expected.push_back(line);
    }
    std::vector<std::string> printed;
    int result = Play(document, events, options.screenshotFile, printed);
    // Printed even when Play failed, which shows how far the script got.
    for (const std::string& line : printed)
        std::printf("%s\n", line.c_str());
    if (result == 0 && !options.expectedFile.empty()) {
        for (size_t i = 0; i < std::max(printed.size(), expected.size()); ++i) {
            const std::string got = i < printed.size() ? printed[i] : "(nothing)";
            const std::string want = i < expected.size() ? expected[i] : "(nothing)";
            if (got != want) {
                std::fprintf(stderr, "guidump: line %zu differs\n  got:      %s\n  expected: %s\n", i + 1,
                             got.c_str(), want.c_str());
                result = 1;
                break;
            }
        }
    }
    // Printed after the comparison and kept out of printed, so an expected file does not contain
    // this line.
    if (result == 0 && !options.screenshotFile.empty())
        std::printf("screenshot: %s (%d x %d)\n", options.screenshotFile.c_str(), kShotWidth, kShotHeight);
    return result;
}

// Runs the events and fills printed with a "start" line and one line per event understood. After
// setup, failures set result instead of returning, so that the shutdown at the end still runs.
int Play(TiXmlDocument& document, const std::vector<ScriptEvent>& events, const std::string& screenshotFile,
         std::vector<std::string>& printed)
{
    // Declared before everything that draws, so it is destroyed after them. It stays null without
    // a screenshot.
    std::unique_ptr<Ro3Demo::OffscreenGl> gl;
    if (!screenshotFile.empty()) {
        gl = std::make_unique<Ro3Demo::OffscreenGl>();
        if (!gl->Start("guidump", kShotWidth, kShotHeight)) {
            std::fprintf(stderr, "guidump: no OpenGL context for the screenshot\n");
            return 1;
        }
    }
    NullRenderer nullRenderer(nullptr, nullptr);
    DemoApplication application;
    Ro3GuiTest::GuiTestSystem system;
    system.Adopt(&application);
    // Both cases go through the same frame code; without a screenshot the null renderer takes the
    // draw calls.
    system.renderer = gl ? static_cast<Renderer*>(gl->renderer) : &nullRenderer;
    if (gl) {
        system.width = kShotWidth;
        system.height = kShotHeight;
    }
    GuiSystem* gui = new GuiSystem();
    system.SetGuiSystem(gui);
    gui->Initialize(document.RootElement(), nullptr);
    gui->SetupCamera();
    gui->RegisterScene(DemoPictures().Get());
    Ptr<FileIO> fontFiles(new FileIO());
    // Fonts come from this system directory, so the text in a screenshot depends on what is
    // installed there.
    fontFiles->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
    if (gui->GetFontManager() != nullptr)
        gui->GetFontManager()->SetFileAccess(fontFiles.Get());

    int result = 0;
    {
        // The inner block ends the lives of the listener and the stack before the GUI system is
        // taken down.
        GuiStack stack(gui, "guidump");
        stack.Register();
        DemoListener listener;
        listener.stack = &stack;
        listener.application = &application;
        application.stack = &stack;
        stack.SetListener(&listener);
        // Set before the HUD and the first dialog open, so they start at a known time.
        application.time = 1.0;
        listener.hud = stack.OpenHud("racehud", 0, 2, 2, 0.02f);
        SetCaptions(stack);
        GuiDialog* menu = stack.OpenDialog("demo", -1, -1, String(), false);
        // The code goes on from here: one frame and the start line still follow, but the event
        // loop ends at once.
        if (menu == nullptr || listener.hud == nullptr) {
            std::fprintf(stderr, "guidump: the document has no dialog 'demo' or no HUD 'racehud'\n");
            result = 1;
        }
        // One step of the GUI: update at the current application time, then draw. With OpenGL,
        // textures are prepared and the background cleared before the stack draws.
        auto frame = [&]() {
            gui->Update();
            if (gl) {
                gl->textures->PrepareTextures();
                gl->renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
                gl->renderer->ClearBuffers();
            }
            stack.Draw();
            gui->Draw();
        };
        frame();
        printed.push_back("start: " + Report(stack));
        for (const ScriptEvent& event : events) {
            if (result != 0)
                break;
            // Time never runs backwards: an event stamped 0.5 is played at 1.0, and one stamped
            // earlier than its predecessor at the predecessor's time.
            if (event.time > application.time)
                application.time = event.time;
            // Brings the GUI up to the event's time before the input arrives. Notes from this
            // frame are cleared next, so they do not appear in the event's line.
            frame();
            application.notes.clear();
            if (!Dispatch(stack, event)) {
                std::fprintf(stderr, "guidump: event not understood: %s\n", event.line.c_str());
                result = 1;
                break;
            }
            // Lets the GUI react before the state is reported, still at the same time.
            frame();
            std::string notes;
            for (const std::string& note : application.notes)
                notes += (notes.empty() ? "" : ", ") + note;
            // For example "2 click 1 0.5 0.5: focus ...; notified demo_login", with "-" when
            // nothing was noted.
            printed.push_back(event.line + ": " + Report(stack) + "; notified " + (notes.empty() ? "-" : notes));
        }
        if (gl && result == 0) {
            // A last frame at a later time, so that every scroll has ended.
            application.time += 1.0;
            frame();
            frame();
            // Three bytes per pixel, 921600 in all, the layout SaveFrame expects.
            std::vector<uint8_t> pixels(static_cast<size_t>(kShotWidth) * kShotHeight * 3, 0);
            gl->renderer->GetFrameBuffer(pixels.data(), 0, 0, kShotWidth, kShotHeight);
            const long lit = SaveFrame(pixels, screenshotFile);
            if (lit < 0) {
                std::fprintf(stderr, "guidump: cannot write '%s'\n", screenshotFile.c_str());
                result = 1;
            } else if (lit == 0) {
                // An all-black picture was still written to the file, but the run counts as
                // failed.
                std::fprintf(stderr, "guidump: the screenshot is all background\n");
                result = 1;
            }
        }
        stack.Destroy();
        // Ten updates over five seconds of application time give the GUI room to finish closing
        // while the stack and the listener still exist.
        for (int i = 0; i < 10; ++i) {
            application.time += 0.5;
            gui->Update();
        }
    }
    // The GUI system goes first, while the renderer is still set.
    system.SetGuiSystem(nullptr);
    system.renderer = nullptr;
    return result;
}

} // namespace GuidumpDemo
