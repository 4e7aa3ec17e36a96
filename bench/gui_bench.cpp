// The demo menu of guidump's document on one core, with the null renderer:
// opening it (the menu, the login form, the options page, the results list
// with its scroll view of 30 rows and the race HUD, each built from its
// template and laid out; closing them again is not timed) and one frame of
// it (a pointer move and a click on the check box handed to the stack from
// the top down, the GUI system's update and the stack's drawing). Both
// should stay well under a millisecond.
#include "GuidumpDemo.h"

#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "core/xml/XmlParse.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "render/NullRenderer.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace Ro3;

const char* const kDialogs[] = {"demo", "login", "settings", "results"};

// The demo document on a GUI system of the tests' system, with the demo's
// pictures and the installed DejaVu fonts.
class DemoGui {
public:
    DemoGui() : renderer(nullptr, nullptr)
    {
        static const bool started = (RunPreMainInitializers(), true);
        (void)started;
        const std::string path = std::string(RO3_SOURCE_DIR) + "/content/gui/demo.xml";
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        std::string text = bytes.str();
        NormalizeXmlLineEnds(text);
        if (!ParseXmlText(document, path.c_str(), text, TIXML_ENCODING_UNKNOWN) || document.RootElement() == nullptr)
            std::abort();
        system.Adopt(&application);
        system.renderer = &renderer;
        gui = new GuiSystem();
        system.SetGuiSystem(gui);
        gui->Initialize(document.RootElement(), nullptr);
        gui->SetupCamera();
        gui->RegisterScene(GuidumpDemo::DemoPictures().Get());
        fonts = new FileIO();
        fonts->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
        if (gui->GetFontManager() != nullptr)
            gui->GetFontManager()->SetFileAccess(fonts.Get());
        stack = std::make_unique<GuiStack>(gui, "bench");
        stack->Register();
        application.time = 1.0;
    }
    ~DemoGui()
    {
        stack->Destroy();
        Settle();
        stack.reset();
        system.SetGuiSystem(nullptr);
        system.renderer = nullptr;
    }
    DemoGui(const DemoGui&) = delete;
    DemoGui& operator=(const DemoGui&) = delete;

    void Open()
    {
        stack->OpenHud("racehud", 0, 2, 2, 0.02f);
        for (const char* id : kDialogs)
            stack->OpenDialog(id, -1, -1, String(), false);
    }
    void CloseAll()
    {
        stack->CloseAll();
        Settle();
    }
    // Time enough for every open and close animation to end.
    void Settle()
    {
        for (int i = 0; i < 4; ++i) {
            application.time += 1.0;
            gui->Update();
        }
    }
    void Frame(float x, float y)
    {
        Ptr<MouseEvent> mouse(new MouseEvent(x, y));
        stack->HandleInputEvent(mouse.Get());
        for (const bool pressed : {true, false}) {
            Ptr<MouseEvent> at(new MouseEvent(x, y));
            Ptr<KeyEvent> click(new KeyEvent());
            click->Set(1, 19, 0, pressed, at.Get());
            stack->HandleInputEvent(click.Get());
        }
        application.time += 1.0 / 60.0;
        gui->Update();
        stack->Draw();
        gui->Draw();
    }

    TiXmlDocument document;
    NullRenderer renderer;
    Ro3GuiTest::GuiTestApplication application;
    Ro3GuiTest::GuiTestSystem system;
    GuiSystem* gui = nullptr;
    Ptr<FileIO> fonts;
    std::unique_ptr<GuiStack> stack;
};

void OpenDemoMenu(benchmark::State& state)
{
    DemoGui demo;
    // The glyphs are cached once, as in a running game.
    demo.Open();
    demo.CloseAll();
    for (auto _ : state) {
        demo.Open();
        state.PauseTiming();
        demo.CloseAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(OpenDemoMenu)->Unit(benchmark::kMicrosecond);

// One dialog of the menu at a time (0 the HUD, then the menu, the login
// form, the options page and the results list), to see where opening goes.
void OpenDemoDialog(benchmark::State& state)
{
    DemoGui demo;
    demo.Open();
    demo.CloseAll();
    const int index = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (index == 0)
            demo.stack->OpenHud("racehud", 0, 2, 2, 0.02f);
        else
            demo.stack->OpenDialog(kDialogs[index - 1], -1, -1, String(), false);
        state.PauseTiming();
        demo.CloseAll();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenDemoDialog)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void DemoMenuFrame(benchmark::State& state)
{
    DemoGui demo;
    demo.Open();
    demo.Settle();
    // Over the options page's check box (as guidump's script clicks it), so
    // each frame toggles it.
    for (auto _ : state)
        demo.Frame(0.713f, 0.186f);
}
BENCHMARK(DemoMenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace
