/*
 * Runs the GUI system on small inline templates and checks how dialogs are loaded, stacked,
 * focused, closed and given tooltips. Templates become dialogs through tag factories and id
 * replacements. Stacks open the dialogs and hang below the scene root, and a closed dialog passes
 * from its stack to the GUI system, which draws and finally deletes it. Time stands still unless a
 * test sets the application time, and a new time takes effect with the next Update, so delays and
 * animations are stepped by hand.
 */
#include "gui/system/GuiSystem.h"

#include "app/application/ServiceFactories.h"
#include "app/modes/GuiListener.h"
#include "core/system/LogCategories.h"
#include "core/xml/XmlTools.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "core/files/FileIO.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/elements/GuiAdAccess.h"
#include "render/NullRenderer.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace GuiSystemStacksTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

// One template set serves most tests. "menu" has two buttons to move the focus between, and
// "overlay" refuses key focus. "broken" holds a tag with no factory, and "lonely" is an element
// outside any dialog. In "tipped" the elements sit where their tooltips would fit, run off the
// bottom, or lie beyond the right or left edge of the screen. Only "hover" sets its own delays:
// open at 0.5, close at 2.
const char* kTemplates = "<gui>"
                         "<dialog id='x'/><dialog id='y'/><dialog id='z'/>"
                         "<dialog id='a'/><dialog id='b'/>"
                         "<dialog id='menu' modal='0'><layout><button id='start' width='0.2' height='0.1'/>"
                         "<button id='quit' width='0.2' height='0.1'/></layout></dialog>"
                         "<dialog id='overlay' modal='0' allowKeyFocus='0'><layout>"
                         "<button id='toggle' width='0.2' height='0.1'/></layout></dialog>"
                         "<dialog id='broken'><layout><nosuch/></layout></dialog>"
                         "<e id='lonely'/>"
                         "<hud id='tooltip' width='0.2'><layout><e id='text' width='0.2' height='0.05'/></layout></hud>"
                         "<dialog id='tipped' halign='left' valign='top'><layout direction='layered'>"
                         "<e id='hover' x='0.3' y='0.3' width='0.1' height='0.1' tooltip='hover_tip' "
                         "tooltipOpen='0.5' tooltipClose='2'/>"
                         "<e id='low' x='0.3' y='0.95' width='0.1' height='0.04' tooltip='low_tip'/>"
                         "<e id='right' x='1.3' y='0.3' width='0.05' height='0.05' tooltip='right_tip'/>"
                         "<e id='left' x='-0.5' y='0.3' width='0.05' height='0.05' tooltip='left_tip'/>"
                         "</layout></dialog>"
                         "</gui>";

TEST(GuiSystemStacksTest, LoadNeedsAFactoryForEveryTag)
{
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack stack(&gui, "test");
    LogCapture log(gLogXml);
    // "e" has an element factory only: without an owner dialog it cannot be a template.
    EXPECT_EQ(nullptr, gui.Load(gui.FindDialogNode("lonely", "", nullptr), &stack, nullptr));
    EXPECT_TRUE(log.Contains("GuiSystem::Load() factory not registered!"));
    log.Clear();
    // A child without a factory fails the whole dialog.
    EXPECT_EQ(nullptr, gui.InstantiateDialog(&stack, "broken", "dialog", 1.0f));
    EXPECT_TRUE(log.Contains("GuiSystem::Load() factory not registered!"));
    EXPECT_TRUE(log.Contains("nosuch"));

    GuiElement* menu = gui.InstantiateDialog(&stack, "menu", "dialog", 1.0f);
    ASSERT_NE(nullptr, menu);
    EXPECT_NE(nullptr, dynamic_cast<GuiDialog*>(menu));
    EXPECT_NE(nullptr, menu->FindElementById("start", false));
    // The owner of a nested element is the dialog, not the layout that lies between them.
    EXPECT_EQ(menu, menu->FindElementById("start", false)->GetOwner());
    // InstantiateDialog does not put the dialog on the stack's list of open dialogs in this test,
    // so the caller deletes it.
    delete menu;
}

TEST(GuiSystemStacksTest, DialogIdReplacementsAreFollowedAndCyclesEnd)
{
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack stack(&gui, "test");
    // Replacements chain: "x" becomes "y" and then "z", so a request for "x" creates the dialog
    // "z".
    gui.AddDialogIdReplacement({"x", "y"});
    gui.AddDialogIdReplacement({"y", "z"});
    gui.AddDialogIdReplacement({"a", "b"});
    gui.AddDialogIdReplacement({"b", "a"});
    GuiDialog* z = gui.CreateDialog(&stack, "x", -1, "dialog");
    ASSERT_NE(nullptr, z);
    EXPECT_EQ(String("z"), z->GetId());
    delete z;
    // Ten passes of a -> b -> a end at a; loading the template swaps it once more, for b.
    GuiDialog* a = gui.CreateDialog(&stack, "a", 1, "dialog");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(String("b"), a->GetId());
    EXPECT_TRUE(a->IsModal());
    delete a;
    EXPECT_EQ(nullptr, gui.CreateDialog(&stack, "nosuch", -1, ""));
}

TEST(GuiSystemStacksTest, AReplacementThatLeadsBackIntoItsTemplateFailsTheLoad)
{
    // "again" is replaced by the template "box", which holds "again" itself.
    StackScope scope("<gui><dialog id='loop'><layout><td id='again'/></layout></dialog>"
                     "<td id='box'><e id='inside' width='0.1'/><td id='again'/></td>"
                     "<dialog id='once'><layout><td id='swap'/></layout></dialog></gui>");
    GuiSystem& gui = *scope.gui.gui;
    GuiStack stack(&gui, "test");
    // "again" has no replacement yet, so the one inside "box" loads as a plain element and the
    // load ends.
    gui.AddDialogIdReplacement({"swap", "box"});
    // Without the loop the replacement is built once, its elements below it.
    std::unique_ptr<GuiElement> once(gui.InstantiateDialog(&stack, "once", "dialog", 1.0f));
    ASSERT_NE(nullptr, once);
    EXPECT_NE(nullptr, once->FindElementById("inside", false));

    // Now loading "loop" goes from "again" to "box", whose own "again" leads to "box" once more.
    // The load must fail with a message instead of nesting without end.
    gui.AddDialogIdReplacement({"again", "box"});
    LogCapture log(gLogGui);
    EXPECT_EQ(nullptr, gui.InstantiateDialog(&stack, "loop", "dialog", 1.0f));
    EXPECT_TRUE(log.Contains("GuiSystem::Load() replacement of 'again' leads back into template 'box'"));
}

TEST(GuiSystemStacksTest, NestedReplacementsAreFollowedTenDeep)
{
    // Template "cN" holds "nN", which is replaced by "c(N+1)": starting at
    // "nK" the load enters 12 - K templates by replacement.
    std::string xml = "<gui>";
    for (int i = 1; i <= 12; ++i)
        xml += "<td id='c" + std::to_string(i) + "'><td id='n" + std::to_string(i) + "'/></td>";
    xml += "<dialog id='deep'><layout><td id='n0'/></layout></dialog>";
    xml += "<dialog id='ten'><layout><td id='n3'/></layout></dialog></gui>";
    StackScope scope(xml.c_str());
    GuiSystem& gui = *scope.gui.gui;
    GuiStack stack(&gui, "test");
    // n0 to n11 are replaced by c1 to c12. Nothing replaces n12, so it is the element at which a
    // successful load ends.
    for (int i = 0; i < 12; ++i)
        gui.AddDialogIdReplacement({String(("n" + std::to_string(i)).c_str()), String(("c" + std::to_string(i + 1)).c_str())});
    LogCapture log(gLogGui);
    // From n3 the load enters c4 to c12, nine templates, which is within the limit. Finding n12
    // proves that it reached the innermost one.
    std::unique_ptr<GuiElement> ten(gui.InstantiateDialog(&stack, "ten", "dialog", 1.0f));
    ASSERT_NE(nullptr, ten);
    EXPECT_NE(nullptr, ten->FindElementById("n12", false));
    EXPECT_FALSE(log.Contains("nested replacements"));
    // From n0 the load enters c1 to c10, which uses up the ten. Replacing n10 would be the
    // eleventh, so the whole dialog fails there and the message names n10.
    EXPECT_EQ(nullptr, gui.InstantiateDialog(&stack, "deep", "dialog", 1.0f));
    EXPECT_TRUE(log.Contains("GuiSystem::Load() more than 10 nested replacements at 'n10'"));
}

TEST(GuiSystemStacksTest, StacksHangBelowTheSceneRootInOrder)
{
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack first(&gui, "first");
    GuiStack second(&gui, "second");
    first.Register();
    second.Register();
    ASSERT_EQ(2, gui.GetStacks().GetQuantity());
    // The stack registered last is the top one.
    EXPECT_TRUE(gui.IsTopStack(&second));
    EXPECT_FALSE(gui.IsTopStack(&first));
    EXPECT_EQ(gui.GetSceneRoot(), first.GetSceneNode()->GetParent());
    EXPECT_EQ(gui.GetSceneRoot(), second.GetSceneNode()->GetParent());

    gui.SetDebugFramesVisible(true);
    EXPECT_TRUE(gui.AreDebugFramesVisible());

    // The mark is a plain pointer held by the GUI system. It has to be cleared when its stack is
    // unregistered, or it could outlive the stack.
    gui.SetMarkedStack(&second);
    LogCapture log(gLogGui);
    gui.UnregisterStack(&second);
    EXPECT_TRUE(log.Contains("GuiSystem: unregistering stack 'second'"));
    EXPECT_EQ(nullptr, second.GetSceneNode()->GetParent());
    EXPECT_EQ(1, gui.GetStacks().GetQuantity());
    // An unregistered stack is no longer the marked stack.
    EXPECT_EQ(nullptr, gui.GetMarkedStack());
    EXPECT_TRUE(gui.IsTopStack(&first));
    first.Destroy();
    // One stack is unregistered and the other destroyed, so there is none left to stand in and the
    // result is null.
    EXPECT_EQ(nullptr, gui.FindTopFocusStack());
}

TEST(GuiSystemStacksTest, TheTopFocusStackIsTheTopmostWithAKeyFocusDialogElseTheFirst)
{
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack first(&gui, "first");
    GuiStack middle(&gui, "middle");
    GuiStack last(&gui, "last");
    first.Register();
    middle.Register();
    last.Register();
    // No stack has a dialog that takes the keyboard focus: the first stands in.
    EXPECT_EQ(&first, gui.FindTopFocusStack());
    ASSERT_NE(nullptr, middle.OpenDialog("menu", -1, 0, "", false));
    ASSERT_TRUE(middle.HasKeyFocusDialog());
    // "last" lies higher but has no dialog that takes keys, so it is passed over.
    EXPECT_EQ(&middle, gui.FindTopFocusStack());
    ASSERT_NE(nullptr, first.OpenDialog("menu", -1, 0, "", false));
    // Two stacks now have such a dialog, and the higher of them wins, whichever opened its dialog
    // later.
    EXPECT_EQ(&middle, gui.FindTopFocusStack());
}

// An overlay over a screen (the chat's button over a menu), on a stack of its
// own that is offered every input first: its dialog allows no key focus.
TEST(GuiSystemStacksTest, AnOverlayWithoutKeyFocusLeavesTheKeysWithTheScreenBelowAndStillClicks)
{
    constexpr int32_t kKeyDown = 15;
    constexpr int32_t kKeyReturn = 17;
    constexpr int32_t kMouseLeft = 19;
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack screen(&gui, "screen");
    GuiStack overlay(&gui, "overlay");
    screen.Register();
    overlay.Register();
    // Each listener records the ids of the elements that acted, so the test can tell which stack
    // handled an input and how often.
    struct Listener : GuiListener {
        std::vector<std::string> actions;
        void OnElementAction(GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    } screenListener, overlayListener;
    screen.SetListener(&screenListener);
    overlay.SetListener(&overlayListener);
    GuiDialog* menu = screen.OpenDialog("menu", -1, 0, "", false);
    GuiDialog* chat = overlay.OpenDialog("overlay", -1, 0, "", false);
    ASSERT_NE(nullptr, menu);
    ASSERT_NE(nullptr, chat);
    // Both dialogs go through two rounds of updating and starting their open animations before any
    // input is sent.
    for (double time : {1.0, 2.0}) {
        scope.application.time = time;
        gui.Update();
        screen.StartOpenAnimations();
        overlay.StartOpenAnimations();
    }
    GuiElement* start = menu->FindElementById("start", false);
    GuiElement* quit = menu->FindElementById("quit", false);
    auto* toggle = dynamic_cast<GuiButton*>(chat->FindElementById("toggle", false));
    ASSERT_NE(nullptr, start);
    ASSERT_NE(nullptr, toggle);
    menu->SetFocusButton(start);
    // Focusing a button also makes its stack the focus stack; nothing else in this test sets that.
    ASSERT_EQ(&screen, gui.GetFocusStack());
    // Input goes to the overlay first, to the screen when the overlay leaves it.
    auto offer = [&](const Ptr<KeyEvent>& key) {
        if (!overlay.HandleInputEvent(key.Get()))
            screen.HandleInputEvent(key.Get());
    };
    auto pressAndRelease = [&](int32_t code) {
        offer(MakeKeyboardKey(code, true));
        offer(MakeKeyboardKey(code, false));
    };

    // The pointer passes over the overlay's button: the screen keeps its
    // focus button, and its keys.
    toggle->SetMouseOver(true);
    EXPECT_EQ(&screen, gui.GetFocusStack());
    EXPECT_EQ(start, menu->GetFocusButton());
    // Down moves the focus from "start" to "quit", and Return then triggers "quit". The overlay
    // saw both keys first and passed them on, as its empty list shows.
    pressAndRelease(kKeyDown);
    EXPECT_EQ(quit, menu->GetFocusButton());
    pressAndRelease(kKeyReturn);
    EXPECT_EQ(screenListener.actions, std::vector<std::string> {"quit"});
    EXPECT_TRUE(overlayListener.actions.empty());

    // The overlay's button still clicks, and the keys still steer the screen.
    offer(MakeKey(1, kMouseLeft, true, nullptr));
    offer(MakeKey(1, kMouseLeft, false, nullptr));
    EXPECT_EQ(overlayListener.actions, std::vector<std::string> {"toggle"});
    EXPECT_EQ(&screen, gui.GetFocusStack());
    toggle->SetMouseOver(false);
    // "quit" is still the focus button, so a second Return triggers it again. Neither the click
    // nor the pointer leaving the overlay took the focus away.
    pressAndRelease(kKeyReturn);
    EXPECT_EQ(screenListener.actions, (std::vector<std::string> {"quit", "quit"}));
    EXPECT_EQ(overlayListener.actions, std::vector<std::string> {"toggle"});
}

TEST(GuiSystemStacksTest, TheFirstStackFindsTheCameraBuilt)
{
    // A platform system that never set a display mode never asked for the camera.
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    ASSERT_EQ(nullptr, gui.GetCamera());
    GuiStack stack(&gui, "first");
    // Registering a stack builds the camera if there is none, and the camera becomes the first
    // child of the scene root, ahead of the stacks.
    stack.Register();
    ASSERT_NE(nullptr, gui.GetCamera());
    EXPECT_EQ(gui.GetCamera(), gui.GetSceneRoot()->GetChild(0));
    Camera* camera = gui.GetCamera();
    // Calling this again must keep the existing camera, since others may already hold a pointer to
    // it.
    gui.SetupCamera();
    EXPECT_EQ(camera, gui.GetCamera());
}

TEST(GuiSystemStacksTest, UnregisteringTheFocusStackHandsTheFocusOn)
{
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack bottom(&gui, "bottom");
    GuiStack middle(&gui, "middle");
    GuiStack top(&gui, "top");
    bottom.Register();
    middle.Register();
    top.Register();
    // Only the middle stack has a dialog, so it is the one to which the focus should go back.
    GuiDialog* menu = middle.OpenDialog("menu", -1, 0, "", false);
    ASSERT_NE(nullptr, menu);
    scope.application.time = 1.0;
    gui.Update();
    middle.StartOpenAnimations();
    GuiElement* quit = menu->FindElementById("quit", false);
    ASSERT_NE(nullptr, quit);
    menu->SetFocusButton(quit);
    // The focus goes to the middle stack and then to the top one. Losing it takes the focus button
    // away from "menu", yet the dialog has to remember "quit" for later.
    gui.SetFocusStack(&middle);
    gui.SetFocusStack(&top);
    EXPECT_EQ(nullptr, menu->GetFocusButton());
    LogCapture log(gLogGui);
    // The focus stack itself is removed, so the GUI system has to choose another one instead of
    // keeping a pointer to a stack that has gone.
    gui.UnregisterStack(&top);
    EXPECT_EQ(&middle, gui.GetFocusStack());
    EXPECT_TRUE(log.Contains("new top focus stack: 'middle'"));
    // The stack's last focused dialog gets its last button back.
    EXPECT_EQ(quit, menu->GetFocusButton());
}

TEST(GuiSystemStacksTest, AClosingDialogIsDrawnUntilItsAnimationEnds)
{
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack stack(&gui, "stack");
    stack.Register();
    GuiDialog* menu = stack.OpenDialog("menu", -1, 0, "", false);
    ASSERT_NE(nullptr, menu);
    gui.Update();
    // The dialog leaves its stack at once but is not deleted. It waits in the list of closing
    // dialogs, and its scene node moves from the stack directly below the scene root, so that it
    // can still be drawn.
    stack.CloseDialog(menu, GuiDialog::ANIMATION_ROLLOUT);
    ASSERT_EQ(1, gui.GetClosingDialogs().GetQuantity());
    EXPECT_EQ(gui.GetSceneRoot(), menu->GetSceneNode()->GetParent());
    // A moment later the animation is still running, so an update must not remove the dialog yet.
    scope.application.time = 0.01;
    gui.Update();
    ASSERT_EQ(1, gui.GetClosingDialogs().GetQuantity());
    // Time advances in steps of 0.25 up to 10 at most. The bound makes a dialog that never
    // finishes fail the check below instead of hanging the test.
    for (int i = 1; i <= 40 && gui.GetClosingDialogs().GetQuantity() > 0; ++i) {
        scope.application.time = 0.25 * i;
        gui.Update();
    }
    EXPECT_EQ(0, gui.GetClosingDialogs().GetQuantity());
    // The camera and the stack remain.
    EXPECT_EQ(2, gui.GetSceneRoot()->GetUsedQuantity());
}

// A null renderer that counts the scenes begun with the GUI camera.
class SceneCountingRenderer : public NullRenderer {
public:
    SceneCountingRenderer() : NullRenderer(nullptr, nullptr) {}
    bool BeginScene(Camera* camera, ShaderDef* shaderOverride) override
    {
        // Scenes begun without a camera are not counted.
        if (camera != nullptr)
            ++scenes;
        return NullRenderer::BeginScene(camera, shaderOverride);
    }
    int scenes = 0;
};

TEST(GuiSystemStacksTest, TheGuiSystemDrawsOnlyItsClosingDialogs)
{
    StackScope scope(kTemplates);
    SceneCountingRenderer renderer;
    // The system holds a plain pointer to this local renderer.
    scope.gui.system.renderer = &renderer;
    GuiSystem& gui = *scope.gui.gui;
    gui.SetupCamera();
    GuiStack stack(&gui, "stack");
    stack.Register();
    GuiDialog* menu = stack.OpenDialog("menu", -1, 0, "", false);
    GuiDialog* other = stack.OpenDialog("x", -1, 0, "", false);
    ASSERT_NE(nullptr, menu);
    ASSERT_NE(nullptr, other);
    gui.Update();
    gui.Draw();
    // Both dialogs are open, yet the GUI system begins no scene for them: dialogs on a stack are
    // not its to draw.
    EXPECT_EQ(0, renderer.scenes);
    stack.CloseDialog(menu, GuiDialog::ANIMATION_ROLLOUT);
    stack.CloseDialog(other, GuiDialog::ANIMATION_ROLLOUT);
    gui.Draw();
    // Each closing dialog is drawn in a scene of its own, so two dialogs make two scenes.
    EXPECT_EQ(2, renderer.scenes);
    // Without a renderer Draw does nothing. This also takes the pointer away before the renderer
    // goes, since it was declared after the scope and is destroyed first.
    scope.gui.system.renderer = nullptr;
    gui.Draw();
    EXPECT_EQ(2, renderer.scenes);
}

TEST(GuiSystemStacksTest, AClosedDialogIsDeletedByTheNextUpdate)
{
    StackScope scope(kTemplates);
    GuiSystem& gui = *scope.gui.gui;
    GuiStack stack(&gui, "stack");
    stack.Register();
    GuiDialog* menu = stack.OpenDialog("menu", -1, 0, "", false);
    ASSERT_NE(nullptr, menu);
    stack.StartOpenAnimations();
    gui.Update();
    // Even without an animation the dialog is not deleted inside CloseDialog. It joins the closing
    // list and the next Update deletes it, so the pointer must not be used after that.
    stack.CloseDialog(menu, 0);
    ASSERT_EQ(1, gui.GetClosingDialogs().GetQuantity());
    gui.Update();
    EXPECT_EQ(0, gui.GetClosingDialogs().GetQuantity());
}

// A stack with the dialog "tipped" open, at application time 0.
struct TooltipFixture {
    // Members are built in declaration order: the scope first, because the stack needs its GUI
    // system, and they are destroyed in reverse. The dialog stays null if it could not be opened,
    // and Find must not be called then.
    explicit TooltipFixture(const char* xml = kTemplates) : scope(xml), stack(scope.gui.gui, "menu")
    {
        stack.Register();
        dialog = stack.OpenDialog("tipped", -1, 0, "", false);
    }
    GuiElement* Find(const char* id) const { return dialog->FindElementById(id, false); }
    // Setting the time changes nothing by itself; the Update that follows is what opens or closes
    // tooltips and moves animations on.
    void At(double time)
    {
        scope.application.time = time;
        scope.gui.gui->Update();
    }

    StackScope scope;
    GuiStack stack;
    GuiDialog* dialog = nullptr;
};

TEST(GuiSystemStacksTest, ATooltipOpensAfterItsDelayAndClosesAtItsTime)
{
    TooltipFixture f;
    ASSERT_NE(nullptr, f.dialog);
    GuiSystem& gui = *f.scope.gui.gui;
    GuiElement* hover = f.Find("hover");
    ASSERT_NE(nullptr, hover);
    // The pointer enters at time 0. The element is remembered at once, and its delays count from
    // this moment.
    hover->SetMouseOver(true);
    EXPECT_EQ(hover, gui.GetTooltipElement());
    // The delay is 0.5, so at 0.4 neither the dialog nor the stack of the tooltip exists yet. Both
    // are made when it opens.
    f.At(0.4);
    EXPECT_EQ(nullptr, gui.GetTooltipDialog());
    EXPECT_EQ(nullptr, gui.GetTooltipStack());
    // Reaching the delay exactly is enough to open the tooltip.
    f.At(0.5);
    ASSERT_NE(nullptr, gui.GetTooltipDialog());
    ASSERT_NE(nullptr, gui.GetTooltipStack());
    EXPECT_EQ(String("Tooltip"), gui.GetTooltipStack()->GetName());
    EXPECT_EQ(String("tooltip"), gui.GetTooltipDialog()->GetId());
    // The close time counts from the pointer's arrival, not from the opening: the tooltip opened
    // at 0.5 and goes after 2, not after 2.5. At exactly 2 it is still there.
    f.At(2.0);
    EXPECT_NE(nullptr, gui.GetTooltipDialog());
    // At the close time it goes although the pointer stays.
    f.At(2.001);
    EXPECT_EQ(nullptr, gui.GetTooltipDialog());
    EXPECT_EQ(nullptr, gui.GetTooltipStack());
    // The remembered element is cleared too, although the pointer is still over it.
    EXPECT_EQ(nullptr, gui.GetTooltipElement());
    EXPECT_TRUE(hover->IsMouseOver());
}

TEST(GuiSystemStacksTest, ATooltipOpenAtShutdownGoesWithTheGuiSystem)
{
    StackScope scope(kTemplates);
    GuiSystem* gui = scope.gui.gui;
    // A dialog its stack never opened: neither goes through a close that
    // would take the tooltip along.
    auto* stack = new GuiStack(gui, "menu");
    // The stack and the fixture are on the heap so that they can be deleted in a chosen order
    // while the GUI system lives on.
    stack->Register();
    auto* fixture = new DialogFixture("<dialog id='tipped' direction='layered'>"
                                      "<e id='hover' width='0.1' height='0.1' tooltip='hover_tip'/></dialog>",
                                      stack);
    fixture->Find("hover")->SetMouseOver(true);
    scope.application.time = 1.0;
    gui->Update();
    ASSERT_NE(nullptr, gui->GetTooltipStack());
    ASSERT_NE(nullptr, gui->GetTooltipDialog());
    // The dialog is deleted directly, then its fixture and the stack, and the tooltip's own stack
    // is still there afterwards.
    delete fixture->dialog;
    delete fixture;
    delete stack;
    ASSERT_NE(nullptr, gui->GetTooltipStack());
    // The capture begins after the other stack was deleted, so the message can only come from the
    // tooltip's stack, which goes together with the GUI system.
    LogCapture log(gLogGui);
    scope.gui.system.SetGuiSystem(nullptr);
    EXPECT_TRUE(log.Contains("GuiStack: Deleting GuiStack"));
}

TEST(GuiSystemStacksTest, LeavingTheElementClosesItsTooltip)
{
    TooltipFixture f;
    GuiSystem& gui = *f.scope.gui.gui;
    GuiElement* hover = f.Find("hover");
    hover->SetMouseOver(true);
    f.At(1.0);
    ASSERT_NE(nullptr, gui.GetTooltipDialog());
    LogCapture log(gLogGui);
    // The tooltip's stack goes immediately, without waiting for an Update. Its dialog lives on
    // among the closing dialogs until its animation is over.
    hover->SetMouseOver(false);
    EXPECT_TRUE(log.Contains("GuiStack::ToolTip close"));
    EXPECT_EQ(nullptr, gui.GetTooltipStack());
    EXPECT_EQ(nullptr, gui.GetTooltipElement());
    // The closed tooltip dialog animates out under the GUI system and goes.
    for (double t = 1.0; t < 5.0; t += 0.5)
        f.At(t);
    EXPECT_EQ(0, gui.GetClosingDialogs().GetQuantity());
}

TEST(GuiSystemStacksTest, AHoveredElementThatGoesTakesItsTooltipAlong)
{
    TooltipFixture f;
    GuiSystem& gui = *f.scope.gui.gui;
    GuiElement* hover = f.Find("hover");
    hover->SetMouseOver(true);
    f.At(1.0);
    ASSERT_NE(nullptr, gui.GetTooltipDialog());
    // The dialog closes while its element is still under the pointer, and is deleted.
    f.stack.CloseDialog(f.dialog, 0);
    f.At(1.1);
    EXPECT_EQ(nullptr, gui.GetTooltipElement());
    EXPECT_EQ(nullptr, gui.GetTooltipStack());
    // Further updates run after the element has gone, and the tooltip must not come back.
    for (double t = 1.2; t < 3.0; t += 0.2)
        f.At(t);
    EXPECT_EQ(nullptr, gui.GetTooltipElement());

    // The same before the tooltip opened.
    TooltipFixture early;
    early.Find("hover")->SetMouseOver(true);
    early.stack.CloseDialog(early.dialog, 0);
    early.At(0.1);
    EXPECT_EQ(nullptr, early.scope.gui.gui->GetTooltipElement());
    // This is past the opening delay of 0.5. A pending tooltip must have been dropped together
    // with its element, so nothing opens.
    early.At(0.6);
    EXPECT_EQ(nullptr, early.scope.gui.gui->GetTooltipDialog());
}

TEST(GuiSystemStacksTest, TooltipsStayInsideTheScreen)
{
    // Each case names an element of "tipped" and says how its tooltip is moved from the normal
    // place, which is centred below the element.
    const struct {
        const char* id;
        bool above;
        bool pushedLeft;
        bool pushedRight;
    } cases[] = {{"hover", false, false, false},
                 {"low", true, false, false},
                 {"right", false, true, false},
                 {"left", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TooltipFixture f;
        GuiSystem& gui = *f.scope.gui.gui;
        GuiElement* element = f.Find(c.id);
        ASSERT_NE(nullptr, element);
        element->SetMouseOver(true);
        // Apart from "hover" the elements set no delay of their own, so the delay is read from the
        // element, with a little added to be past it.
        f.At(element->GetTooltipOpenDelay() + 0.01);
        GuiDialog* tooltip = gui.GetTooltipDialog();
        ASSERT_NE(nullptr, tooltip);
        float x = 0.0f;
        float y = 0.0f;
        element->GetAbsolutePosition(x, y);
        // The screen is 1 high and 4/3 wide, centred on x = 0.5, so it runs from (1 - 4/3) / 2,
        // about -0.167, to (1 + 4/3) / 2, about 1.167. The element at x = 1.3 lies past the right
        // edge, and its tooltip is pushed back until it ends at 1.167. The element at -0.5 has its
        // tooltip start at -0.167.
        const float ratio = 4.0f / 3.0f;
        float expectedX = x + (element->GetWidth() - tooltip->GetWidth()) / 2.0f;
        if (c.pushedLeft)
            expectedX = (1.0f + ratio) / 2.0f - tooltip->GetWidth();
        if (c.pushedRight)
            expectedX = (1.0f - ratio) / 2.0f;
        // "low" ends at 0.95 + 0.04 = 0.99, which leaves no room below it, so its tooltip stands
        // on top of the element and ends where the element begins.
        const float expectedY = c.above ? y - tooltip->GetHeight() : y + element->GetHeight();
        EXPECT_NEAR(expectedX, tooltip->GetX(), 1e-5f);
        EXPECT_NEAR(expectedY, tooltip->GetY(), 1e-5f);
    }
}

TEST(GuiSystemStacksTest, AMissingTooltipHudLeavesTheTooltipClosed)
{
    // Without the template "tooltip" the stack opens nothing.
    const std::string templates = std::string(kTemplates).replace(std::string(kTemplates).find("<hud id='tooltip'"), 17,
                                                                  "<hud id='elsewhere'");
    TooltipFixture f(templates.c_str());
    GuiSystem& gui = *f.scope.gui.gui;
    LogCapture log(gLogGui);
    f.Find("hover")->SetMouseOver(true);
    // Several updates pass between the opening delay and the close time. The message is expected
    // once, so a failed opening is not tried again at every update.
    for (double t = 0.5; t < 1.9; t += 0.2)
        f.At(t);
    EXPECT_EQ(nullptr, gui.GetTooltipDialog());
    EXPECT_EQ(1, log.Count("GuiSystem::OpenTooltip: no tooltip HUD 'tooltip'"));
    // Past the close time of 2 the tooltip's stack is gone as well, although no dialog was ever on
    // it.
    f.At(2.5);
    EXPECT_EQ(nullptr, gui.GetTooltipStack());
}

TEST(GuiSystemStacksTest, ElementsOfADialogReachTheirDialog)
{
    StackScope scope(kTemplates);
    GuiStack stack(scope.gui.gui, "ids");
    TiXmlDocument document;
    document.Parse("<dialog id='list'><layout><e id='row#'/><e id='row#'/><e id='fixed'/></layout></dialog>");
    // The dialog is loaded straight from a parsed document, not from the registered templates, and
    // without an owner, since it is itself the top.
    GuiElement* list = scope.gui.gui->Load(document.RootElement(), &stack, nullptr);
    ASSERT_NE(nullptr, list);
    // "#" ids are numbered per dialog as they are read.
    EXPECT_NE(nullptr, list->FindElementById("row0", false));
    EXPECT_NE(nullptr, list->FindElementById("row1", false));
    EXPECT_NE(nullptr, list->FindElementById("fixed", false));
    EXPECT_EQ(list, list->FindElementById("row1", false)->GetOwner());
    delete list;
}

// An ad with fixed values that are easy to follow: a size of 0.5 by 2, and corners from (0.25, 0)
// to (0.75, 0.5), which is half the picture in each direction. SetSize is ignored, so the size
// stays the same.
class HalfAd : public GuiAdAccess {
public:
    int32_t GetSlotId() const override { return 7; }
    void GetSize(float& width, float& height) const override
    {
        width = 0.5f;
        height = 2.0f;
    }
    void SetSize(float, float) override {}
    void GetCorner(int32_t index, float& x, float& y) const override
    {
        x = index == 0 ? 0.25f : 0.75f;
        y = index == 0 ? 0.0f : 0.5f;
    }
    String GetImageFile() const override { return "banner.png"; }
};

TEST(GuiSystemStacksTest, AnElementWithAGuiAdRegistersItsSlotWhenLaidOut)
{
    StackScope scope(kTemplates);
    GuiStack stack(scope.gui.gui, "ads");
    TiXmlDocument document;
    document.Parse("<dialog id='d'><layout direction='layered'><e id='banner' width='0.4' height='0.3'/>"
                   "<e id='plain'/></layout></dialog>");
    std::unique_ptr<GuiElement> dialogElement(scope.gui.gui->Load(document.RootElement(), &stack, nullptr));
    GuiDialog* dialog = dynamic_cast<GuiDialog*>(dialogElement.get());
    ASSERT_NE(nullptr, dialog);
    HalfAd ad;
    GuiElement* banner = dialog->FindElementById("banner", false);
    banner->SetGuiAd(&ad);
    // The size is read from the element after loading, so the expected slot follows what the
    // layout made of it.
    const float width = banner->GetWidth();
    const float height = banner->GetHeight();
    // The event is handed to single elements, which stands in for a full layout pass and shows
    // which element adds a slot.
    GuiEventLayoutComplete complete;
    // This element has no ad, so the event leaves the dialog's list of slots empty.
    dialog->FindElementById("plain", false)->OnGuiEvent(&complete);
    EXPECT_EQ(0, dialog->GetGuiAdSlots().GetQuantity());
    banner->OnGuiEvent(&complete);
    ASSERT_EQ(1, dialog->GetGuiAdSlots().GetQuantity());
    const GuiAdSlot& slot = dialog->GetGuiAdSlots()[0];
    EXPECT_EQ(7, slot.slotId);
    EXPECT_EQ(String("banner"), slot.elementId);
    // Element size, ad size and the span between the corners are multiplied, and the width is also
    // divided by the 4/3 screen ratio. For an element of 0.4 by 0.3 that is 0.4 * 0.5 * 0.5 /
    // (4/3) = 0.075 wide and 0.3 * 2 * 0.5 = 0.3 high.
    EXPECT_FLOAT_EQ(width * 0.5f * 0.5f / (4.0f / 3.0f), slot.width);
    EXPECT_FLOAT_EQ(height * 2.0f * 0.5f, slot.height);
}

TEST(GuiSystemStacksTest, TheTooltipsTextElementShowsTheElementsTooltip)
{
    // The tooltip HUD's "text" is a text element here.
    std::string templates(kTemplates);
    // The exact string has to occur in kTemplates, because the replacement looks it up there; a
    // change to that template needs the same change here.
    const std::string plain = "<e id='text' width='0.2' height='0.05'/>";
    templates.replace(templates.find(plain), plain.size(), "<p id='text' width='0.2' height='0.05'/>");
    TooltipFixture f(templates.c_str());
    ASSERT_NE(nullptr, f.dialog);
    GuiSystem& gui = *f.scope.gui.gui;
    ASSERT_NE(nullptr, gui.GetFontManager());
    // The text element needs a font, so the font manager is given a folder of installed fonts to
    // search before the tooltip opens.
    Ptr<FileIO> fontFiles(new FileIO());
    fontFiles->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
    gui.GetFontManager()->SetFileAccess(fontFiles.Get());
    GuiElement* hover = f.Find("hover");
    ASSERT_NE(nullptr, hover);
    // The text is set on the menu's stack alone, so the check below can tell which stack the
    // tooltip asks for it.
    f.stack.SetTokenText("hover_tip", L"Starts the race");
    hover->SetMouseOver(true);
    f.At(0.5);
    ASSERT_NE(nullptr, gui.GetTooltipDialog());
    GuiText* text = dynamic_cast<GuiText*>(gui.GetTooltipDialog()->FindElementById("text", false));
    ASSERT_NE(nullptr, text);
    // The tooltip stack has no texts of its own: the key itself is shown.
    EXPECT_EQ(L"hover_tip", text->GetText());
    f.At(2.001);
    EXPECT_EQ(nullptr, gui.GetTooltipDialog());
}

} // namespace GuiSystemStacksTestLocal
