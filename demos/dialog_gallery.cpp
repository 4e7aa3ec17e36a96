// The gallery of the demo content's dialogs: every dialog and HUD of the
// game's GUI document (with the chat overlay's dialogs appended, as the game
// appends them) opened on its own stack with the game's string table, drawn
// with the OpenGL renderer on an offscreen window of 1024 x 768 and saved as
// a PNG picture, "<dialog>.png", and once more for each state of the
// gallery's table (DialogGalleryStates.h), "<dialog>__<state>.png"; an
// index.html in the folder shows them all with the faults found.
//
// Each picture is checked (DialogGalleryChecks.h): a shown text that reads as
// its own id (its lookup fell through), a text broken inside a word, a line
// wider than its element, a text of more lines than it may show, a caption
// shrunk to fit its button, an element reaching past its dialog, two shown
// siblings that overlap where their layout lays them side by side, a check
// box far from its label, a text of less than 3:1 contrast against the
// pixels behind it (a dialog the game draws over a bright scene is drawn on
// that scene's colour, DialogGalleryStates.h's Backdrops), a focused element
// that looks the same without the focus or hardly differs from its plain
// look, or a first button focused by default while the dialog names another
// for Return;
// a row of empty texts, a number wrapped alone onto a last line, a value
// without its label, a name shortened while its row has room for it or in a
// list of players, a backing's frame edge that does not show or that an
// element is drawn over. Any fault,
// a dialog that does not open or a picture that shows nothing fails the run,
// and so does a dialog whose plain picture shows ids or markers
// ("[username]") where the game puts its texts while no state of the table
// draws it filled.
//
// --gui FILE draws the dialogs of another GUI document (without the chat's);
// with --expect-faults "dialog kind;dialog kind..." the run passes when the
// checks find exactly those faults, in order (the checks' own test).
//
//   dialog_gallery --content DIR --out FOLDER [--dialog ID] [--gui FILE --expect-faults LIST]
#include "DemoTextureHost.h"
#include "DialogGalleryChecks.h"
#include "DialogGalleryCovers.h"
#include "DialogGalleryFill.h"
#include "DialogGalleryStates.h"
#include "OffscreenGl.h"

#include "app/application/MergeXmlNodes.h"
#include "app/config/AppConfig.h"
#include "app/resources/StreamLoader.h"
#include "app/text/StringTable.h"
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "core/text/TextConversion.h"
#include "game/ScreenChecks.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "modestates/ModeStatesTestSupport.h"
#include "scene/Node.h"

#include <png.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The window's size: 1024 x 768 unless --size names another.
int32_t windowWidth = 1024;
int32_t windowHeight = 768;

bool LoadDocument(const std::string& path, TiXmlDocument& document)
{
    if (!document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || document.RootElement() == nullptr) {
        std::fprintf(stderr, "dialog_gallery: cannot read '%s'\n", path.c_str());
        return false;
    }
    return true;
}

// The frame (bottom row first) as a PNG picture (top row first); the count
// of pixels that differ from the background, or -1 when not written.
long SavePicture(const std::vector<uint8_t>& frame, const uint8_t (&background)[3], const std::string& path)
{
    const size_t stride = static_cast<size_t>(windowWidth) * 3;
    std::vector<uint8_t> rows(frame.size());
    for (int32_t row = 0; row < windowHeight; ++row)
        std::memcpy(&rows[row * stride], &frame[(windowHeight - 1 - row) * stride], stride);
    long drawn = 0;
    for (size_t i = 0; i + 2 < frame.size(); i += 3)
        drawn += frame[i] != background[0] || frame[i + 1] != background[1] || frame[i + 2] != background[2] ? 1 : 0;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = windowWidth;
    png.height = windowHeight;
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, rows.data(), static_cast<png_int_32>(stride), nullptr) == 0)
        return -1;
    return drawn;
}

// The frame (bottom row first) with its top row first.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> rows(frame.size());
    const size_t stride = static_cast<size_t>(windowWidth) * 3;
    for (int32_t row = 0; row < windowHeight; ++row)
        std::memcpy(&rows[row * stride], &frame[(windowHeight - 1 - row) * stride], stride);
    return rows;
}

// Where two frames (bottom row first) differ in the element's box: the count
// of pixels and the mean colour of those pixels in each frame.
struct BoxDifference {
    long count = 0;
    uint8_t first[3] = {0, 0, 0};
    uint8_t second[3] = {0, 0, 0};
};

BoxDifference DifferenceInBox(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                              const Ro3::GuiElement& element, float pictureLeft)
{
    float x = 0.0f;
    float y = 0.0f;
    element.GetAbsolutePosition(x, y);
    const auto column = [&](float gui) { return std::clamp(static_cast<int32_t>((gui - pictureLeft) * windowHeight), 0, windowWidth); };
    const auto row = [&](float gui) { return std::clamp(static_cast<int32_t>(gui * windowHeight), 0, windowHeight); };
    BoxDifference difference;
    long sums[2][3] = {{0, 0, 0}, {0, 0, 0}};
    for (int32_t top = row(y); top < row(y + element.GetHeight()); ++top) {
        const size_t line = static_cast<size_t>(windowHeight - 1 - top) * windowWidth * 3;
        for (int32_t left = column(x); left < column(x + element.GetWidth()); ++left) {
            const size_t at = line + static_cast<size_t>(left) * 3;
            if (a[at] == b[at] && a[at + 1] == b[at + 1] && a[at + 2] == b[at + 2])
                continue;
            ++difference.count;
            for (int c = 0; c < 3; ++c) {
                sums[0][c] += a[at + c];
                sums[1][c] += b[at + c];
            }
        }
    }
    for (int c = 0; difference.count > 0 && c < 3; ++c) {
        difference.first[c] = static_cast<uint8_t>(sums[0][c] / difference.count);
        difference.second[c] = static_cast<uint8_t>(sums[1][c] / difference.count);
    }
    return difference;
}

// One frame of the stack's dialogs on the background colour, a tenth of a
// second after the last.
void DrawFrame(Ro3GuiTest::GuiTestApplication& application, Ro3::GuiSystem& gui, Ro3Demo::OffscreenGl& gl,
               Ro3::GuiStack& stack, const uint8_t (&background)[3])
{
    application.time += 0.1;
    gui.Update();
    gl.textures->PrepareTextures();
    gl.renderer->SetBackgroundColor(
        Ro3::ColorRGB(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f));
    gl.renderer->ClearBuffers();
    stack.Draw();
    gui.Draw();
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

void CollectFontSizes(const TiXmlElement* element, float documentFontSize, std::map<std::string, float>& sizes)
{
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        double size = documentFontSize;
        double scale = 1.0;
        child->QueryDoubleAttribute("fontSize", &size);
        child->QueryDoubleAttribute("scale", &scale);
        if (child->Attribute("id") != nullptr)
            sizes[child->Attribute("id")] = static_cast<float>(size * scale);
        CollectFontSizes(child, documentFontSize, sizes);
    }
}

// The font size each element of the dialog asks for, by id.
std::map<std::string, float> RequestedFontSizes(const TiXmlDocument& document, const std::string& dialogId,
                                                float documentFontSize)
{
    std::map<std::string, float> sizes;
    for (const TiXmlElement* dialog = document.RootElement()->FirstChildElement(); dialog != nullptr;
         dialog = dialog->NextSiblingElement())
        if (dialog->Attribute("id") != nullptr && dialogId == dialog->Attribute("id"))
            CollectFontSizes(dialog, documentFontSize, sizes);
    return sizes;
}

struct Picture {
    std::string file;
    std::string dialog;
    std::string state;
    std::vector<std::string> faults;
};

void WriteIndex(const std::string& folder, const std::vector<Picture>& pictures)
{
    std::ofstream out(folder + "/index.html");
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Dialog gallery</title>"
           "<style>body{font-family:sans-serif;background:#222;color:#ddd}figure{display:inline-block;margin:8px;"
           "vertical-align:top}img{width:512px;border:1px solid #555}.fault{color:#f66}</style></head><body>\n"
           "<h1>Dialogs of the demo content</h1>\n";
    for (const Picture& picture : pictures) {
        out << "<figure><a href=\"" << picture.file << "\"><img src=\"" << picture.file << "\" alt=\""
            << picture.dialog << "\"></a><figcaption>" << HtmlEscape(picture.dialog)
            << (picture.state.empty() ? "" : " (" + HtmlEscape(picture.state) + ")");
        for (const std::string& fault : picture.faults)
            out << "<div class=\"fault\">" << HtmlEscape(fault) << "</div>";
        out << "</figcaption></figure>\n";
    }
    out << "</body></html>\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::string content;
    std::string folder;
    std::string only;
    std::string guiFile;
    std::string expectedFaults;
    bool scenesOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--content") == 0)
            content = argv[i + 1];
        else if (std::strcmp(argv[i], "--out") == 0)
            folder = argv[i + 1];
        else if (std::strcmp(argv[i], "--dialog") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--gui") == 0)
            guiFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--expect-faults") == 0)
            expectedFaults = argv[i + 1];
        else if (std::strcmp(argv[i], "--size") == 0 &&
                 (std::sscanf(argv[i + 1], "%dx%d", &windowWidth, &windowHeight) != 2 || windowWidth < 320 ||
                  windowHeight < 240 || windowWidth > 4096 || windowHeight > 4096))
            content.clear();
        else if (std::strcmp(argv[i], "--draw") == 0)
            scenesOnly = std::strcmp(argv[i + 1], "scenes") == 0;
    }
    if (content.empty() || folder.empty()) {
        std::fprintf(stderr, "usage: dialog_gallery --content DIR --out FOLDER [--size WxH] [--draw all|scenes] "
                             "[--dialog ID] [--gui FILE --expect-faults LIST]\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    Ro3::RunPreMainInitializers();

    // The game's GUI document and string table with the chat's appended, as
    // the game makes them.
    TiXmlDocument document;
    TiXmlDocument chatDialogs;
    TiXmlDocument strings;
    TiXmlDocument chatStrings;
    if (!LoadDocument(guiFile.empty() ? content + "/gui/gui.xml" : guiFile, document) ||
        !LoadDocument(content + "/xmpp/xmppgui.xml", chatDialogs) ||
        !LoadDocument(content + "/strings.xml", strings) ||
        !LoadDocument(content + "/xmpp/xmppstrings.xml", chatStrings))
        return 1;
    if (guiFile.empty())
        Ro3::AppendRootChildren(document.RootElement(), chatDialogs.RootElement());
    Ro3::AppendRootChildren(strings.RootElement(), chatStrings.RootElement());

    Ro3::Ptr<Ro3::FileIO> contentFiles(new Ro3::FileIO());
    contentFiles->AddSearchPath((content + "/").c_str(), false, false);
    Ro3::DemoTextureHost textureHost(contentFiles.Get());
    Ro3Demo::OffscreenGl gl;
    if (!gl.Start("dialog_gallery", windowWidth, windowHeight, &textureHost)) {
        std::fprintf(stderr, "dialog_gallery: no OpenGL context\n");
        return 1;
    }
    Ro3::InstallGuiStackServices();
    Ro3GuiTest::GuiTestApplication application;
    Ro3ModeStatesTest::CommandLineSystem system;
    auto* table = new Ro3::StringTable(strings.RootElement());
    table->SetEdition("demo");
    table->SetLanguage("en");
    table->Build();
    Ro3::CommandLineOptions options("game -game Ski -language en");
    system.Initialize(nullptr, &options, table, nullptr, &application);
    auto* configDocument = new TiXmlDocument();
    if (!configDocument->LoadFile((content + "/AppConfig.xml").c_str())) {
        std::fprintf(stderr, "dialog_gallery: cannot read '%s/AppConfig.xml'\n", content.c_str());
        delete configDocument;
        return 1;
    }
    std::unique_ptr<Ro3::AppConfig> config(new Ro3::AppConfig(configDocument));
    application.appConfig = config.get();
    system.renderer = gl.renderer;
    system.width = windowWidth;
    system.height = windowHeight;
    system.ratio = static_cast<float>(windowWidth) / static_cast<float>(windowHeight);
    auto* gui = new Ro3::GuiSystem();
    system.SetGuiSystem(gui);
    gui->Initialize(document.RootElement(), nullptr);
    gui->SetupCamera();
    std::vector<Ro3::Ptr<Ro3::Node>> scenes;
    for (const char* file : {"gui/gui", "gui/logos", "xmpp/_skin"}) {
        Ro3::Ptr<Ro3::StreamLoader> loader;
        Ro3::StreamLoader::Start(loader, contentFiles.Get(), file, nullptr);
        if (loader == nullptr || loader->HasFailed()) {
            std::fprintf(stderr, "dialog_gallery: cannot load '%s'\n", file);
            return 1;
        }
        for (int32_t i = 0; i < loader->GetRoots().GetQuantity(); ++i)
            if (auto* node = dynamic_cast<Ro3::Node*>(loader->GetRoots()[i].Get())) {
                scenes.emplace_back(node);
                gui->RegisterScene(node);
            }
    }
    if (gui->GetFontManager() != nullptr)
        gui->GetFontManager()->SetFileAccess(contentFiles.Get());

    // Every dialog of the document, with its plain state first (unless the game
    // never shows it so), then the table's.
    struct Shot {
        std::string dialog;
        bool hud = false;
        const DialogGallery::State* state = nullptr;
    };
    std::vector<Shot> shots;
    for (TiXmlElement* dialog = document.RootElement()->FirstChildElement(); dialog != nullptr;
         dialog = dialog->NextSiblingElement()) {
        const bool hud = dialog->ValueStr() == "hud";
        if ((!hud && dialog->ValueStr() != "dialog") || dialog->Attribute("id") == nullptr)
            continue;
        const std::string id = dialog->Attribute("id");
        if (scenesOnly || (!only.empty() && id != only))
            continue;
        if (DialogGallery::NeverPlain().count(id) == 0)
            shots.push_back({id, hud, nullptr});
        for (const DialogGallery::State& state : DialogGallery::States())
            if (id == state.dialog)
                shots.push_back({id, hud, &state});
    }
    for (const DialogGallery::State& state : DialogGallery::States()) {
        bool found = false;
        for (const Shot& shot : shots)
            found = found || shot.dialog == state.dialog;
        if (!found && only.empty() && guiFile.empty() && !scenesOnly) {
            std::fprintf(stderr, "dialog_gallery: the table names the dialog '%s', which the content lacks\n",
                         state.dialog);
            return 1;
        }
    }

    const uint8_t galleryBackground[3] = {46, 62, 84};
    // Below this a text does not stand out from what lies behind it.
    constexpr double kMinimumContrast = 3.0;
    // Below this a focused element hardly stands out from an unfocused one.
    constexpr double kFocusContrast = 1.5;
    const float onePixel = 1.0f / static_cast<float>(windowHeight);
    const float documentFontSize = gui->GetConfigFloat("fontSize", 0.035f);
    std::vector<Picture> pictures;
    int failures = 0;
    // "dialog kind" of each fault found, in order.
    std::vector<std::string> found;
    // The dialogs whose template waits for texts, and those a state filled.
    std::set<std::string> unfilled;
    std::set<std::string> filled;
    for (const Shot& shot : shots) {
        Picture picture;
        picture.dialog = shot.dialog;
        picture.state = shot.state != nullptr ? shot.state->name : "";
        picture.file = shot.dialog + (picture.state.empty() ? "" : "__" + picture.state) + ".png";
        const std::string name = shot.dialog + (picture.state.empty() ? "" : " (" + picture.state + ")");
        uint8_t background[3] = {galleryBackground[0], galleryBackground[1], galleryBackground[2]};
        const auto backdrop = DialogGallery::Backdrops().find(shot.dialog);
        if (backdrop != DialogGallery::Backdrops().end())
            std::copy(backdrop->second.rgb, backdrop->second.rgb + 3, background);
        Ro3::GuiStack stack(gui, "gallery");
        stack.Register();
        Ro3::GuiDialog* dialog = shot.hud ? stack.OpenHud(shot.dialog.c_str(), 0, 1, 1, 0.0f)
                                          : stack.OpenDialog(shot.dialog.c_str(), -1, 0, "", false);
        if (dialog == nullptr) {
            std::fprintf(stderr, "dialog_gallery: '%s' does not open\n", shot.dialog.c_str());
            stack.Destroy();
            ++failures;
            continue;
        }
        auto frame = [&]() { DrawFrame(application, *gui, gl, stack, background); };
        // The dialog shows once its pictures have loaded.
        for (int i = 0; i < 20 && (dialog->IsPending() || dialog->IsHidden()); ++i)
            frame();
        if (shot.state != nullptr)
            for (std::string& fault : DialogGallery::FillState(*dialog, *shot.state, *table))
                picture.faults.push_back(std::move(fault));
        frame();
        std::vector<uint8_t> pixels(static_cast<size_t>(windowWidth) * windowHeight * 3, 0);
        gl.renderer->GetFrameBuffer(pixels.data(), 0, 0, windowWidth, windowHeight);
        const long drawn = SavePicture(pixels, background, folder + "/" + picture.file);
        const std::vector<uint8_t> topDown = TopDown(pixels);
        DialogGallery::PictureView view;
        view.width = windowWidth;
        view.height = windowHeight;
        view.rgb = topDown.data();
        view.left = (1.0f - static_cast<float>(windowWidth) / static_cast<float>(windowHeight)) / 2.0f;
        if (drawn < 0 || (drawn == 0 && DialogGallery::EmptyByThemselves().count(shot.dialog) == 0))
            picture.faults.push_back(drawn < 0 ? "the picture was not written" : "the picture shows nothing");
        // The focus must show: the focused element drawn without the focus
        // (and not chosen, as the page's other buttons show) looks
        // different, and what changes stands out from what it was.
        std::vector<DialogGallery::Fault> focusFaults;
        if (Ro3::GuiElement* focused = dialog->GetFocusButton(); focused != nullptr && focused->IsVisible()) {
            auto* button = dynamic_cast<Ro3::GuiButton*>(focused);
            const bool chosen = button != nullptr && button->IsSelected();
            dialog->RemoveFocus();
            if (chosen)
                button->SetSelected(false);
            frame();
            std::vector<uint8_t> plain(pixels.size(), 0);
            gl.renderer->GetFrameBuffer(plain.data(), 0, 0, windowWidth, windowHeight);
            const std::string id = focused->GetId().GetText();
            const BoxDifference difference = DifferenceInBox(pixels, plain, *focused, view.left);
            if (difference.count == 0)
                focusFaults.push_back({"focus-unseen", id, "it looks the same without the focus"});
            else if (DialogGallery::ContrastRatio(difference.first, difference.second) < kFocusContrast)
                focusFaults.push_back({"focus-faint", id, "its focus hardly differs from its plain look"});
            if (chosen)
                button->SetSelected(true);
            dialog->SetFocusButton(focused);
            frame();
        }
        DialogGallery::Sizes sizes;
        sizes.onePixel = onePixel;
        sizes.documentFontSize = documentFontSize;
        sizes.requestedFontSizes = RequestedFontSizes(document, shot.dialog, documentFontSize);
        // The race's HUDs show its figures (time, speed, stake) on their own.
        sizes.valuesNeedLabels = !shot.hud && shot.dialog.rfind("hud", 0) != 0;
        const auto allowed = DialogGallery::CodeSetTexts().find(shot.dialog);
        const std::set<std::string> none;
        const std::set<std::string>& allowedHere = allowed != DialogGallery::CodeSetTexts().end() ? allowed->second : none;
        const auto mended = DialogGallery::MendedElsewhere().find(shot.dialog);
        std::vector<DialogGallery::Fault> faults = DialogGallery::CheckDialog(dialog, sizes, allowedHere);
        for (DialogGallery::Fault& fault : DialogGallery::CheckContrast(dialog, view, kMinimumContrast))
            faults.push_back(std::move(fault));
        for (DialogGallery::Fault& fault : DialogGallery::CheckBoxContrast(dialog, view, kMinimumContrast))
            faults.push_back(std::move(fault));
        for (DialogGallery::Fault& fault : DialogGallery::CheckBackingFrames(dialog, view))
            faults.push_back(std::move(fault));
        for (DialogGallery::Fault& fault : DialogGallery::CheckTextFrames(dialog))
            faults.push_back(std::move(fault));
        for (DialogGallery::Fault& fault : DialogGallery::CheckShapes(dialog))
            faults.push_back(std::move(fault));
        for (DialogGallery::Fault& fault : focusFaults)
            faults.push_back(std::move(fault));
        // A dialog that names the button Return presses but no focus draws
        // its first button focused: the player sees one button chosen and
        // Return runs another.
        if (Ro3::GuiElement* focused = dialog->GetFocusButton();
            focused != nullptr && focused->IsVisible() && focused->IsExactly(Ro3::GuiButton::TYPE) &&
            dialog->GetFocusId().IsEmpty()) {
            Ro3::GuiElement* okay = dialog->GetOkayButton();
            if (okay != nullptr && okay != focused && okay->IsVisible())
                faults.push_back({"okay-unfocused", focused->GetId().GetText(),
                                  std::string("drawn focused while Return means '") + okay->GetId().GetText() + "'"});
        }
        // A template's placeholders are waiting for its state; a state
        // shows the dialog as the game fills it, so one left is a fault.
        bool waiting = false;
        std::set<std::string> placeholders;
        for (const DialogGallery::Fault& fault : faults)
            if (fault.kind == "placeholder")
                placeholders.insert(fault.element);
        for (const DialogGallery::Fault& fault : faults) {
            if (fault.kind == "placeholder" && shot.state == nullptr) {
                waiting = true;
                continue;
            }
            // An id standing where the game puts its text is never drawn
            // for a player: where its glyphs fall says nothing.
            if (fault.kind == "text-frame" && placeholders.count(fault.element) != 0)
                continue;
            if (mended == DialogGallery::MendedElsewhere().end() || mended->second.count(fault.element) == 0)
            {
                picture.faults.push_back(fault.kind + " " + fault.element + ": " + fault.detail);
                found.push_back(shot.dialog + " " + fault.kind);
            }
        }
        if (waiting)
            unfilled.insert(shot.dialog);
        else if (shot.state != nullptr)
            filled.insert(shot.dialog);
        std::printf("%s: %s\n", name.c_str(), picture.file.c_str());
        for (const std::string& fault : picture.faults)
            std::fprintf(stderr, "dialog_gallery: %s: %s\n", name.c_str(), fault.c_str());
        failures += picture.faults.empty() ? 0 : 1;
        pictures.push_back(picture);
        stack.Destroy();
        for (int i = 0; i < 3; ++i) {
            application.time += 0.5;
            gui->Update();
        }
    }
    // The scenes: dialogs the game shows together, drawn as one screen and
    // checked as the game checks its shots, and for a pane lying over the
    // page that hides a part of one of its elements.
    const std::string size = std::to_string(windowWidth) + "x" + std::to_string(windowHeight);
    for (const DialogGallery::Scene& scene : DialogGallery::Scenes()) {
        if (!guiFile.empty() || (!only.empty() && only != scene.name))
            continue;
        Picture picture;
        picture.dialog = scene.name;
        picture.state = size;
        picture.file = std::string("scene_") + scene.name + "_" + size + ".png";
        Ro3::GuiStack stack(gui, "gallery");
        stack.Register();
        std::vector<Ro3::GuiDialog*> opened;
        for (const auto& [id, stateName] : scene.dialogs) {
            Ro3::GuiDialog* dialog = stack.OpenDialog(id, -1, 0, "", false);
            if (dialog == nullptr)
                picture.faults.push_back(std::string("the dialog '") + id + "' does not open");
            else
                opened.push_back(dialog);
        }
        const auto frame = [&]() { DrawFrame(application, *gui, gl, stack, galleryBackground); };
        // Every dialog has shown and ended its way in.
        const auto settled = [&]() {
            return std::all_of(opened.begin(), opened.end(), [](Ro3::GuiDialog* dialog) {
                return !dialog->IsPending() && !dialog->IsHidden() && dialog->GetAnimator() == nullptr;
            });
        };
        for (int i = 0; i < 40 && !settled(); ++i)
            frame();
        for (size_t i = 0; i < opened.size(); ++i) {
            const char* stateName = scene.dialogs[i].second;
            if (stateName == nullptr)
                continue;
            const auto state = std::find_if(DialogGallery::States().begin(), DialogGallery::States().end(),
                                            [&](const DialogGallery::State& candidate) {
                                                return scene.dialogs[i].first == std::string(candidate.dialog) &&
                                                       std::string(candidate.name) == stateName;
                                            });
            if (state == DialogGallery::States().end()) {
                picture.faults.push_back(std::string("the table has no state '") + stateName + "' of " +
                                         scene.dialogs[i].first);
                continue;
            }
            for (std::string& fault : DialogGallery::FillState(*opened[i], *state, *table))
                picture.faults.push_back(std::move(fault));
        }
        frame();
        std::vector<uint8_t> pixels(static_cast<size_t>(windowWidth) * windowHeight * 3, 0);
        gl.renderer->GetFrameBuffer(pixels.data(), 0, 0, windowWidth, windowHeight);
        if (SavePicture(pixels, galleryBackground, folder + "/" + picture.file) < 0)
            picture.faults.push_back("the picture was not written");
        Ro3::ScreenChecks::Frame shot;
        shot.width = windowWidth;
        shot.height = windowHeight;
        shot.rgb = TopDown(pixels);
        for (const std::string& finding : Ro3::ScreenChecks::Check(*gui, shot)) {
            picture.faults.push_back("screen " + finding);
            found.push_back(std::string(scene.name) + " screen");
        }
        for (const DialogGallery::Fault& fault : DialogGallery::CheckCovers(opened)) {
            picture.faults.push_back(fault.kind + " " + fault.element + ": " + fault.detail);
            found.push_back(std::string(scene.name) + " " + fault.kind);
        }
        std::printf("%s (%s): %s\n", scene.name, size.c_str(), picture.file.c_str());
        for (const std::string& fault : picture.faults)
            std::fprintf(stderr, "dialog_gallery: %s (%s): %s\n", scene.name, size.c_str(), fault.c_str());
        failures += picture.faults.empty() ? 0 : 1;
        pictures.push_back(picture);
        stack.Destroy();
    }
    // Every dialog whose template shows ids or markers where the game puts
    // its texts is drawn at least once as the game fills it.
    for (const std::string& dialog : unfilled)
        if (filled.count(dialog) == 0 && guiFile.empty()) {
            std::fprintf(stderr, "dialog_gallery: %s shows ids or markers and no state of the table fills them\n",
                         dialog.c_str());
            ++failures;
        }
    WriteIndex(folder, pictures);
    std::printf("%zu pictures in %s, %d with faults\n", pictures.size(), folder.c_str(), failures);
    system.SetGuiSystem(nullptr);
    system.renderer = nullptr;
    if (!expectedFaults.empty()) {
        // The checks' own test: exactly the listed faults ("dialog kind",
        // separated by ";"), in the document's order.
        std::string joined;
        for (const std::string& fault : found)
            joined += (joined.empty() ? "" : ";") + fault;
        if (joined != expectedFaults) {
            std::fprintf(stderr, "dialog_gallery: found the faults '%s', expected '%s'\n", joined.c_str(),
                         expectedFaults.c_str());
            return 1;
        }
        std::printf("the expected faults were found\n");
        return 0;
    }
    return failures == 0 ? 0 : 1;
}
