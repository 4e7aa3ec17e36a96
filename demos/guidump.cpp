// One dialog of a GUI document, opened on a stack of a system without a window
// (the null renderer draws): its element tree with ids, absolute positions and
// sizes in GUI units, each text with the lines it was wrapped into, then the
// focus button after each scripted key. With --expect-focus, a last focus
// other than the one named fails the run; with --expect-lines, texts that make
// another number of lines in all; with --expect-inside, an element of that id
// that reaches past the dialog's left or right edge (the test command runs it so). --glyphs
// writes the glyph cache's pages into that folder as glyphs0.png, glyphs1.png
// ... (white, the alpha is the glyph coverage). Fonts come from the installed
// DejaVu folder alone.
//
// With --events FILE the demo menu runs instead (the dialog "demo" and the HUD
// "racehud", pictures made as plain coloured quads): each line of the file,
// "time kind code x y", is one scripted event at that application time, and
// after each the run prints the focus, the values of the open dialogs'
// widgets (a password as its mask) and the notifications the event caused.
// Kinds: key (code right, up, left, down, esc, return, tab or a key number),
// char (code the character, or U+XXXX), move, click, press, release (code the
// mouse key, 19 the left button) and wheel (code up or down); x and y are GUI
// units. --expect-events FILE fails the run when the printed event lines
// differ from the file's. --screenshot FILE.png draws the open dialogs with
// the OpenGL renderer on an offscreen window of 640 x 480 after the events
// and saves the picture.
//
//   guidump [--gui FILE] [--dialog ID] [--keys right,down,left,up,tab,return,esc] [--expect-focus ID]
//           [--expect-lines N] [--expect-inside ID] [--glyphs FOLDER]
//           [--events FILE [--expect-events FILE]] [--screenshot FILE.png]
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlParse.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFontImageDefinition.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/layout/GuiContainer.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "media/input/KeyEvent.h"
#include "render/NullRenderer.h"

#include <png.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "GuidumpDemo.h"

namespace {

// The file's bytes, line ends as TinyXML's file loading leaves them; false
// when it cannot be read or is larger than the checked parse takes.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || size > Ro3::kMaxXmlFileBytes)
        return false;
    text.resize(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(text.data(), size))
        return false;
    Ro3::NormalizeXmlLineEnds(text);
    return true;
}

const std::map<std::string, int32_t> kKeys = {{"right", 12}, {"up", 13},  {"left", 14},  {"down", 15},
                                              {"esc", 16},   {"return", 17}, {"tab", 18}};

// Lines of all texts printed so far.
long gTextLines = 0;

void PrintText(const Ro3::GuiText& text, int depth)
{
    std::printf("%*stext \"%s\": %u lines, font %.4f\n", depth * 2, "", Ro3::Utf8FromWide(text.GetText()).c_str(),
                text.GetLineCount(), text.GetFontSize());
    // A run goes on where the one before ended: its first line continues that line.
    for (size_t i = 0; i < text.GetRuns().size(); ++i) {
        const Ro3::TextRun& run = text.GetRuns()[i];
        std::printf("%*srun %zu, style %d:", depth * 2, "", i, run.style);
        for (const std::wstring& line : run.lines)
            std::printf(" [%s]", Ro3::Utf8FromWide(line).c_str());
        std::printf("\n");
    }
    gTextLines += text.GetLineCount();
}

bool WriteGlyphPages(const Ro3::GuiFontManager& fonts, const std::string& folder)
{
    for (int32_t page = 0; page < fonts.GetPageCount(); ++page) {
        const Ro3::GuiFontImageDefinition* image = fonts.GetPageImage(page);
        const std::string path = folder + "/glyphs" + std::to_string(page) + ".png";
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(image->GetWidth());
        png.height = static_cast<png_uint_32>(image->GetHeight());
        png.format = PNG_FORMAT_RGBA;
        if (png_image_write_to_file(&png, path.c_str(), 0, image->GetPixels().data(), image->GetWidth() * 4,
                                    nullptr) == 0) {
            std::fprintf(stderr, "guidump: cannot write '%s'\n", path.c_str());
            return false;
        }
        std::printf("glyph page %d: %s\n", page, path.c_str());
    }
    return true;
}

void PrintTree(const Ro3::GuiElement* element, int depth)
{
    float x = 0.0f;
    float y = 0.0f;
    element->GetAbsolutePosition(x, y);
    std::printf("%*s%s '%s' at (%.4f, %.4f) size %.4f x %.4f%s\n", depth * 2, "", element->GetType().GetName(),
                element->GetId().GetText(), x, y, element->GetWidth(), element->GetHeight(),
                element->IsVisible() ? "" : " hidden");
    if (const Ro3::GuiText* text = dynamic_cast<const Ro3::GuiText*>(element))
        PrintText(*text, depth + 1);
    if (const Ro3::GuiContainer* container = dynamic_cast<const Ro3::GuiContainer*>(element))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            PrintTree(container->GetChild(i), depth + 1);
}

const char* FocusId(const Ro3::GuiDialog* dialog)
{
    const Ro3::GuiElement* focus = dialog->GetFocusButton();
    return focus != nullptr ? focus->GetId().GetText() : "(none)";
}

} // namespace

int main(int argc, char** argv)
{
    std::string guiFile = std::string(RO3_SOURCE_DIR) + "/content/gui/demo.xml";
    std::string dialogId = "mainmenu";
    std::string keys;
    std::string expectedFocus;
    long expectedLines = -1;
    std::string glyphFolder;
    std::string insideId;
    GuidumpDemo::Options demo;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--gui") == 0)
            guiFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--dialog") == 0)
            dialogId = argv[i + 1];
        else if (std::strcmp(argv[i], "--keys") == 0)
            keys = argv[i + 1];
        else if (std::strcmp(argv[i], "--expect-focus") == 0)
            expectedFocus = argv[i + 1];
        else if (std::strcmp(argv[i], "--expect-lines") == 0)
            expectedLines = std::strtol(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--expect-inside") == 0)
            insideId = argv[i + 1];
        else if (std::strcmp(argv[i], "--glyphs") == 0)
            glyphFolder = argv[i + 1];
        else if (std::strcmp(argv[i], "--events") == 0)
            demo.eventsFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--expect-events") == 0)
            demo.expectedFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--screenshot") == 0)
            demo.screenshotFile = argv[i + 1];
    }
    Ro3::RunPreMainInitializers();
    // Through the checked parse, as the game reads its documents: a file too
    // large, too deep or too dense is refused before TinyXML sees it.
    TiXmlDocument document;
    std::string text;
    if (!ReadWholeFile(guiFile, text) ||
        !Ro3::ParseXmlText(document, guiFile.c_str(), text, TIXML_ENCODING_UNKNOWN) ||
        document.RootElement() == nullptr) {
        std::fprintf(stderr, "guidump: cannot read '%s'\n", guiFile.c_str());
        return 1;
    }

    if (!demo.eventsFile.empty() || !demo.screenshotFile.empty())
        return GuidumpDemo::Run(document, demo);

    Ro3::NullRenderer renderer(nullptr, nullptr);
    Ro3GuiTest::GuiTestApplication application;
    Ro3GuiTest::GuiTestSystem system;
    system.Adopt(&application);
    system.renderer = &renderer;
    Ro3::GuiSystem* gui = new Ro3::GuiSystem();
    system.SetGuiSystem(gui);
    gui->Initialize(document.RootElement(), nullptr);
    gui->SetupCamera();
    Ro3::Ptr<Ro3::FileIO> fontFiles(new Ro3::FileIO());
    fontFiles->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
    if (gui->GetFontManager() != nullptr)
        gui->GetFontManager()->SetFileAccess(fontFiles.Get());

    int result = 0;
    {
        Ro3::GuiStack stack(gui, "guidump");
        stack.Register();
        Ro3::GuiDialog* dialog = stack.OpenDialog(dialogId.c_str(), -1, 0, "", false);
        if (dialog == nullptr) {
            std::fprintf(stderr, "guidump: no dialog '%s' in '%s'\n", dialogId.c_str(), guiFile.c_str());
            stack.Destroy();
            return 1;
        }
        application.time = 1.0;
        gui->Update();
        gui->Draw();
        stack.Draw();
        PrintTree(dialog, 0);
        std::printf("focus: %s\n", FocusId(dialog));

        size_t start = 0;
        while (start < keys.size()) {
            size_t end = keys.find(',', start);
            if (end == std::string::npos)
                end = keys.size();
            const std::string name = keys.substr(start, end - start);
            start = end + 1;
            const auto key = kKeys.find(name);
            if (key == kKeys.end()) {
                std::fprintf(stderr, "guidump: unknown key '%s'\n", name.c_str());
                result = 1;
                continue;
            }
            for (const bool pressed : {true, false}) {
                Ro3::Ptr<Ro3::KeyEvent> event(new Ro3::KeyEvent());
                event->Set(0, key->second, 0, pressed, nullptr);
                stack.HandleInputEvent(event.Get());
            }
            application.time += 0.1;
            gui->Update();
            std::printf("%s -> focus: %s\n", name.c_str(), FocusId(dialog));
        }
        if (expectedLines >= 0 && expectedLines != gTextLines) {
            std::fprintf(stderr, "guidump: %ld lines of text, expected %ld\n", gTextLines, expectedLines);
            result = 1;
        }
        if (!glyphFolder.empty() && gui->GetFontManager() != nullptr &&
            !WriteGlyphPages(*gui->GetFontManager(), glyphFolder))
            result = 1;
        if (!insideId.empty()) {
            const Ro3::GuiElement* element = dialog->FindElementById(insideId.c_str(), false);
            float x = 0.0f;
            float y = 0.0f;
            float dialogX = 0.0f;
            dialog->GetAbsolutePosition(dialogX, y);
            if (element != nullptr)
                element->GetAbsolutePosition(x, y);
            // A little slack for the widths' rounding to whole pixels.
            const float slack = 1e-4f;
            if (element == nullptr || x < dialogX - slack ||
                x + element->GetWidth() > dialogX + dialog->GetWidth() + slack) {
                std::fprintf(stderr, "guidump: '%s' does not lie inside the dialog\n", insideId.c_str());
                result = 1;
            }
        }
        if (!expectedFocus.empty() && expectedFocus != FocusId(dialog)) {
            std::fprintf(stderr, "guidump: focus '%s', expected '%s'\n", FocusId(dialog), expectedFocus.c_str());
            result = 1;
        }
        stack.Destroy();
        for (int i = 0; i < 10; ++i) {
            application.time += 0.5;
            gui->Update();
        }
    }
    system.SetGuiSystem(nullptr);
    system.renderer = nullptr;
    return result;
}
