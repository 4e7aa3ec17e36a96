// A GUI document as a hostile content folder would hand it over: the bytes are
// the whole gui.xml. Whatever they hold, the GUI system must read it, open
// every dialog and HUD template on a stack (the null renderer draws nothing),
// lay them out, take keys and clicks, hide and show them, close them all and
// finish their animations without reading or writing outside what it owns.
// Nesting is bounded by the checked XML parse. The application configuration's
// dialog-id replacements come from the document too: every top-level
// <replace from="..." to="..."/> adds one, so that templates are also built
// through replacements (the GUI system itself ignores that tag).
#include "core/objects/StartupPhases.h"
#include "core/xml/XmlParse.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "render/NullRenderer.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace GuiXmlFuzzLocal {

namespace {

using namespace Ro3;
using namespace Ro3GuiTest;

// Dialog keys (right, up, left, down, esc, return, tab) and a space.
constexpr int32_t kKeys[] = {12, 13, 14, 15, 16, 17, 18, 56};
// Templates opened from one document at most.
constexpr int32_t kMaxTemplates = 24;

struct Program {
    Program() : renderer(nullptr, nullptr)
    {
        SetSystem(nullptr);
        system.Adopt(&application);
        system.renderer = &renderer;
    }
    NullRenderer renderer;
    GuiTestApplication application;
    GuiTestSystem system;
};

Program& GetProgram()
{
    static const bool started = (RunPreMainInitializers(), true);
    (void)started;
    static Program* program = new Program();
    return *program;
}

void Step(Program& program, GuiSystem& gui, double seconds)
{
    program.application.time += seconds;
    gui.Update();
    gui.Draw();
}

void Press(GuiStack& stack, int32_t device, int32_t key, wchar_t value, MouseEvent* mouse)
{
    for (const bool pressed : {true, false}) {
        Ptr<KeyEvent> event(new KeyEvent());
        event->Set(device, key, value, pressed, mouse);
        stack.HandleInputEvent(event.Get());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    if (!ParseXmlText(document, "gui.xml", text, TIXML_ENCODING_UNKNOWN) || document.RootElement() == nullptr)
        return 0;

    Program& program = GetProgram();
    program.application.time = 0.0;
    GuiSystem* gui = new GuiSystem();
    program.system.SetGuiSystem(gui);
    if (!gui->Initialize(document.RootElement(), nullptr))
        std::abort();
    for (TiXmlElement* pair = document.RootElement()->FirstChildElement("replace"); pair != nullptr;
         pair = pair->NextSiblingElement("replace")) {
        const char* from = pair->Attribute("from");
        const char* to = pair->Attribute("to");
        if (from != nullptr && to != nullptr)
            gui->AddDialogIdReplacement({String(from), String(to)});
    }
    gui->SetupCamera();
    {
        GuiStack stack(gui, "fuzz");
        stack.Register();
        int32_t opened = 0;
        for (TiXmlElement* node = gui->GetFirstTemplate(); node != nullptr && opened < kMaxTemplates;
             node = node->NextSiblingElement()) {
            const char* id = node->Attribute("id");
            const String tag(node->Value());
            if (id == nullptr || gui->FindDialogFactory(tag) == nullptr)
                continue;
            ++opened;
            stack.OpenDialog(id, -1, -1, tag, false);
        }
        Step(program, *gui, 0.1);
        for (int32_t key : kKeys)
            Press(stack, 0, key, 0, nullptr);
        Press(stack, 0, 57, 32, nullptr);
        for (float x = -0.2f; x < 1.3f; x += 0.25f) {
            for (float y = -0.1f; y < 1.1f; y += 0.2f) {
                Ptr<MouseEvent> mouse(new MouseEvent(x, y));
                stack.HandleInputEvent(mouse.Get());
                Press(stack, 1, 1000, 0, mouse.Get());
            }
        }
        Step(program, *gui, 0.5);
        const Array<GuiDialog*> dialogs = stack.GetOpenDialogs();
        for (GuiDialog* dialog : dialogs)
            stack.HideDialog(dialog);
        Step(program, *gui, 0.1);
        for (GuiDialog* dialog : stack.GetOpenDialogs())
            stack.UnhideDialog(dialog);
        stack.CloseAll();
        for (int32_t i = 0; i < 20; ++i)
            Step(program, *gui, 0.5);
        stack.Destroy();
        for (int32_t i = 0; i < 4; ++i)
            Step(program, *gui, 0.5);
    }
    program.system.SetGuiSystem(nullptr);
    return 0;
}

} // namespace GuiXmlFuzzLocal
