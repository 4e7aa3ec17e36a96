/*
 * Tests the services that let an application and its modes create GUI stacks without naming the
 * stack class. Installing them comes first; after that the application can create a stack by name,
 * and a mode gets its own on activation. The second test follows such a stack through its life:
 * opening a dialog, showing it, drawing it, turning a click into an element action on the mode,
 * and going away on deactivation.
 */
#include "gui/stack/GuiStackServices.h"

#include "app/application/ServiceFactories.h"
#include "app/modes/Mode.h"
#include "gui/GuiDialogTestSupport.h"
#include "render/NullRenderer.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GuiStackServicesTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

namespace {

const char* kGui = "<gui><dialog id='menu' width='0.5'><button id='start'/></dialog></gui>";

// A mode that records the elements its stack reports.
class RecordingMode : public Mode {
    RO3_DECLARE_RTTI
public:
    void OnElementAction(GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

RO3_IMPLEMENT_RTTI(RecordingMode, "Test.GuiStackServicesMode", Mode);

class CountingRenderer : public NullRenderer {
public:
    CountingRenderer() : NullRenderer(nullptr, nullptr) {}
    bool BeginScene(Camera* camera, ShaderDef* shaderOverride = nullptr) override
    {
        // Counts, then forwards, so NullRenderer still decides the result.
        ++scenes;
        return NullRenderer::BeginScene(camera, shaderOverride);
    }
    int scenes = 0;
};

} // namespace

TEST(GuiStackServices, TheApplicationMakesGuiStacksOfItsGuiSystem)
{
    InstallGuiStackServices();
    StackScope scope(kGui);
    GuiStackAccess* made = scope.application.CreateGuiStack("Named", nullptr);
    auto* stack = dynamic_cast<GuiStack*>(made);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetName(), String("Named"));
    EXPECT_EQ(stack->GetGuiSystem(), scope.gui.gui);
    // The caller owns the stack and deletes it while the GUI system still exists.
    delete made;
}

TEST(GuiStackServices, AModesStackRegistersDrawsAndTakesClicks)
{
    InstallGuiStackServices();
    StackScope scope(kGui);
    CountingRenderer renderer;
    scope.gui.system.renderer = &renderer;
    scope.gui.gui->CreateCamera();
    // With no textures pending, a dialog can be shown at the next update.
    TexturesPending pending(false);
    RecordingMode mode;
    mode.OnActivation(nullptr);
    auto* stack = dynamic_cast<GuiStack*>(mode.GetGuiStack());
    ASSERT_NE(stack, nullptr);
    // The mode passes no name of its own here; the stack carries the name from the mode's RTTI.
    EXPECT_EQ(stack->GetName(), String("Test.GuiStackServicesMode"));
    EXPECT_TRUE(stack->IsTopStack());
    EXPECT_EQ(stack->GetSceneNode()->GetParent(), scope.gui.gui->GetSceneRoot());

    // Opened by name: the template's flag and animation, tokens kept.
    stack->SetTokenText("kept", L"yes");
    GuiDialogAccess* opened = stack->OpenDialog("menu");
    ASSERT_NE(opened, nullptr);
    std::wstring kept;
    EXPECT_TRUE(stack->GetText(kept, "kept"));
    EXPECT_EQ(stack->OpenDialog("missing"), nullptr);
    scope.application.time = 1.0;
    // Opening alone does not show the dialog. This update does, and both the click and the hover
    // below need it shown.
    scope.gui.gui->Update();

    mode.Draw();
    EXPECT_EQ(renderer.scenes, 1);

    // The button fills the dialog in the middle of the screen.
    Ptr<MouseEvent> over(new MouseEvent(0.5f, 0.5f));
    mode.HandleEvent(over.Get());
    // The move before it put the pointer over the button. Press and release must both reach the
    // mode, and together they give one action.
    EXPECT_TRUE(mode.HandleEvent(MakeKey(1, 19, true, over.Get()).Get()));
    EXPECT_TRUE(mode.HandleEvent(MakeKey(1, 19, false, over.Get()).Get()));
    EXPECT_EQ(mode.actions, std::vector<std::string>{"start"});

    stack->CloseDialog(opened);
    EXPECT_EQ(stack->GetDialogCount(), 0);
    mode.OnDeactivation();
    EXPECT_EQ(mode.GetGuiStack(), nullptr);
    scope.gui.gui->Update();
    // The renderer is declared after the scope and is destroyed first, so the system must not keep
    // its address.
    scope.gui.system.renderer = nullptr;
}

} // namespace GuiStackServicesTestLocal
