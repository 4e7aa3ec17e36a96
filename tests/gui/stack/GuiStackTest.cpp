/*
 * Tests a stack of GUI dialogs from opening to deletion. OpenDialog builds a dialog from a
 * template and leaves it hidden behind a texture-loading animator; UpdateAnimators shows it once
 * nothing is pending, puts it into a layer and starts its opening animation. Input, focus, marks,
 * ad counts and drawing then depend on which dialogs are shown, and closing hands a dialog with a
 * closing animation over to the GUI system. The tests therefore open, advance the animators and
 * then act, in that order. Listeners, a renderer and an ad manager that record calls make the
 * effects visible.
 */
#include "gui/stack/GuiStack.h"

#include "app/modes/GuiListener.h"
#include "app/modes/Mode.h"
#include "core/system/LogCategories.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/stack/ChatGuiEventHandler.h"
#include "gui/stack/GuiLayer.h"
#include "render/NullRenderer.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace GuiStackTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

namespace {

// The root's animations apply to a dialog that names none of its own, while 'closer' overrides the
// closing one with 'none'. 'left' and 'right' sit at opposite edges so that a focus move between
// them has a clear direction.
const char* kGui = "<gui animationIn='rollin' animationOut='popout'>"
                   "<dialog id='plain' width='0.5'><button id='ok' height='0.1'/></dialog>"
                   "<dialog id='second' width='0.5'><button id='yes' height='0.1'/></dialog>"
                   "<dialog id='modal' modal='yes' width='0.5'><button id='m' height='0.1'/></dialog>"
                   "<dialog id='model' width='0.5'><render id='view' height='0.2'/></dialog>"
                   "<dialog id='closer' width='0.5' animationOut='none'>"
                   "<button id='close' notifyhover='out'/><button id='other'/></dialog>"
                   "<dialog id='buttons' width='0.5'><button id='list_scrolldown' height='0.1'/>"
                   "<button id='XMPP_ACTION_2' height='0.1'/><button id='plainbutton' height='0.1'/></dialog>"
                   "<dialog id='placed' width='0.4' height='0.2'/>"
                   "<hud id='gui_debug' width='0.3'/>"
                   "<dialog id='left' width='0.3' halign='left' valign='top' border='0.1'>"
                   "<button id='l'/></dialog>"
                   "<dialog id='right' width='0.3' halign='right' valign='top' border='0.1'>"
                   "<button id='r'/></dialog>"
                   "<dialog id='profile_listitem' width='0.5'><button id='name'/></dialog>"
                   "<dialog id='box' modal='yes' okay='okay' back='cancel' width='0.5'>"
                   "<button id='okay' height='0.1'/><button id='cancel' height='0.1'/></dialog>"
                   "</gui>";

struct RecordingListener : GuiListener {
    // Keeps ids and not element pointers, since an action may close the dialog that owns the
    // element.
    void OnElementAction(GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

// Both a mode and a chat handler, so the stack can find the handler through the application's chat
// mode.
class ChatMode : public Mode, public ChatGuiEventHandler {
public:
    void OnGuiElementAction(GuiElement* element) override { elements.push_back(element->GetId().GetText()); }
    std::vector<std::string> elements;
};

// Shows every dialog whose textures are there (the texture manager has nothing pending).
void ShowLoaded(GuiStack& stack, double time)
{
    // One update is enough: the loading animator ends as soon as nothing is pending. With textures
    // pending the dialog stays hidden, which some tests use on purpose.
    stack.UpdateAnimators(time);
}

Ptr<KeyEvent> Click(float x, float y, bool pressed)
{
    Ptr<MouseEvent> mouse(new MouseEvent(x, y));
    // The key event carries the mouse event, which is where the stack gets the position of the
    // click.
    return MakeKey(1, 19, pressed, mouse.Get());
}

// Counts the scenes begun.
class CountingRenderer : public NullRenderer {
public:
    CountingRenderer() : NullRenderer(nullptr, nullptr) {}
    bool BeginScene(Camera* camera, ShaderDef* shaderOverride = nullptr) override
    {
        // Counted before forwarding, so a scene counts whatever NullRenderer returns.
        ++scenes;
        return NullRenderer::BeginScene(camera, shaderOverride);
    }
    int scenes = 0;
};

} // namespace

TEST(GuiStack, DrawsEachLayerThenItsRenderObjectsUnlessTheGuiIsHidden)
{
    StackScope scope(kGui);
    CountingRenderer renderer;
    scope.gui.system.renderer = &renderer;
    scope.gui.gui->CreateCamera();
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* model = stack.OpenDialog("model", -1, 0, "", false);
    stack.OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // The first dialog holds a render object, so the second needs a layer above it. The scene
    // counts below rest on these two layers.
    ASSERT_EQ(stack.GetLayerCount(), 2);
    auto* view = dynamic_cast<RenderElement*>(model->FindElementById("view", false));
    ASSERT_NE(view, nullptr);
    stack.Draw();
    // One scene for each of the two layers, and one draw of the render object in the first.
    EXPECT_EQ(renderer.scenes, 2);
    EXPECT_EQ(view->draws, 1);
    // A hidden dialog's render objects are not drawn; its layer still is.
    stack.HideDialog(model);
    stack.Draw();
    // Both layers begin a scene again, 2 + 2 = 4, while the render object stays at one draw.
    EXPECT_EQ(renderer.scenes, 4);
    EXPECT_EQ(view->draws, 1);
    stack.UnhideDialog(model);
    // Nothing at all while the GUI is hidden.
    scope.gui.gui->SetGuiHidden(true);
    stack.Draw();
    EXPECT_EQ(renderer.scenes, 4);
    EXPECT_EQ(view->draws, 1);
    scope.gui.gui->SetGuiHidden(false);
    stack.CloseAll();
    // The renderer is destroyed before the scope, so its address is taken out of the system first.
    scope.gui.system.renderer = nullptr;
}

TEST(GuiStack, OpenTakesTheTemplateAnimationUnlessGivenOne)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    struct Case {
        int32_t animation;
        const Rtti* wrapped;
        bool pixelExact;
    };
    const Case cases[] = {
        {-1, &GuiRollInAnimator::TYPE, false}, // the root's animationIn
        {8, &GuiPopInAnimator::TYPE, true},    // pop-in keeps whole pixels
        {2, nullptr, true},                    // a close kind opens without animation
        {0, nullptr, true},
    };
    for (const Case& c : cases) {
        GuiDialog* dialog = stack.OpenDialog("plain", -1, c.animation, "", false);
        ASSERT_NE(dialog, nullptr);
        // Every opened dialog starts with the loading animator, even without an animation. The
        // opening animation is wrapped inside and takes over when the textures are there.
        auto* loader = dynamic_cast<GuiLoadTexturesAnimator*>(dialog->GetAnimator());
        ASSERT_NE(loader, nullptr) << c.animation;
        if (c.wrapped == nullptr)
            EXPECT_EQ(loader->GetWrapped(), nullptr) << c.animation;
        else
            EXPECT_TRUE(loader->GetWrapped()->IsExactly(*c.wrapped)) << c.animation;
        // Roll-in gives up whole-pixel placement; the other three cases keep it.
        EXPECT_EQ(dialog->IsPixelExact(), c.pixelExact) << c.animation;
        EXPECT_TRUE(dialog->IsHidden());
        EXPECT_TRUE(dialog->IsLoading());
        // Closing with kind 0 keeps the cases apart: each one opens its dialog on an empty stack.
        stack.CloseDialog(dialog, 0);
    }
    EXPECT_EQ(stack.OpenDialog("missing", -1, -1, "", false), nullptr);
}

TEST(GuiStack, AnOpenAnimationRunsFromTheShowingAndEndsOnWholePixels)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    // Textures are pending from the start, so the time spent loading can be told apart from the
    // time spent animating.
    TexturesPending pending(true);
    GuiDialog* dialog = stack.OpenDialog("plain", -1, 1, "", false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsPixelExact());
    // Must not start the roll-in. If it did, the animation would already be over at 2.0, when the
    // dialog is first shown.
    stack.UpdateAnimators(1.0);
    EXPECT_TRUE(dialog->IsHidden());
    pending.Set(false);
    stack.UpdateAnimators(2.0);
    EXPECT_FALSE(dialog->IsHidden());
    ASSERT_NE(dialog->GetAnimator(), nullptr);
    EXPECT_TRUE(dialog->GetAnimator()->IsExactly(GuiRollInAnimator::TYPE));
    // The animation counts from the showing at 2.0. After exactly half a second it still runs, and
    // at 2.51 it is over and the dialog goes back to whole pixels.
    stack.UpdateAnimators(2.5);
    EXPECT_TRUE(dialog->HasAnimator());
    EXPECT_FALSE(dialog->IsPixelExact());
    stack.UpdateAnimators(2.51);
    EXPECT_FALSE(dialog->HasAnimator());
    EXPECT_TRUE(dialog->IsPixelExact());
}

TEST(GuiStack, ADialogKeptHiddenStaysHiddenAfterLoadingUntilUnhidden)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* dialog = stack.OpenDialog("plain", -1, 0, "", false);
    // Set while the dialog is still loading, so the end of loading must respect it and not show
    // the dialog.
    dialog->KeepHidden();
    stack.UpdateAnimators(1.0);
    EXPECT_FALSE(dialog->IsLoading());
    EXPECT_TRUE(dialog->IsHidden());
    EXPECT_TRUE(dialog->IsHiddenIdle());
    dialog->Unhide();
    EXPECT_FALSE(dialog->IsHidden());
    dialog->Hide();
    EXPECT_TRUE(dialog->IsHidden());
    // A star at the end of a name is not a pattern: "pl*" finds nothing although "plain" is open.
    // A lone star finds the dialog, even a hidden one.
    EXPECT_EQ(stack.FindDialog("pl*"), nullptr);
    EXPECT_EQ(stack.FindDialog("plain"), dialog);
    EXPECT_EQ(stack.FindDialog("*"), dialog);
}

TEST(GuiStack, ALoadingModalDialogSwallowsInputWhileNothingIsDrawn)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* below = stack.OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    ASSERT_FALSE(below->IsHidden());
    // Turned on after the lower dialog is shown, so the modal one alone stays in its loading
    // state.
    pending.Set(true);
    GuiDialog* modal = stack.OpenDialog("modal", -1, 0, "", false);
    ShowLoaded(stack, 2.0);
    ASSERT_TRUE(modal->IsLoading());
    ASSERT_TRUE(modal->IsHidden());
    // The pointer over the button below and a click on it: swallowed.
    auto* ok = dynamic_cast<GuiButton*>(below->FindElementById("ok", false));
    ASSERT_NE(ok, nullptr);
    Ptr<MouseEvent> move(new MouseEvent(0.5f, 0.5f));
    // True means that the event was consumed, so the caller must not pass it on, although nothing
    // on the screen reacted.
    EXPECT_TRUE(stack.HandleInputEvent(move.Get()));
    EXPECT_TRUE(stack.HandleInputEvent(Click(0.5f, 0.5f, true).Get()));
    EXPECT_FALSE(ok->IsMouseOver());
    EXPECT_FALSE(ok->IsSelected());
    // Without the modal dialog the same events reach the button.
    stack.CloseDialog(modal, 0);
    // The move is sent again because the first one was swallowed and the button never learned that
    // the pointer is over it.
    stack.HandleInputEvent(move.Get());
    EXPECT_TRUE(stack.HandleInputEvent(Click(0.5f, 0.5f, true).Get()));
    EXPECT_TRUE(ok->IsSelected());
    // A plain dialog that is still loading gets nothing and blocks nothing:
    // the release reaches the button below (which lost the focus to the new
    // dialog, so it deselects without acting).
    GuiDialog* loading = stack.OpenDialog("second", -1, 0, "", false);
    EXPECT_TRUE(loading->IsLoading());
    EXPECT_FALSE(stack.HandleInputEvent(Click(0.5f, 0.5f, false).Get()));
    EXPECT_FALSE(ok->IsSelected());
}

// A shown modal box takes the keyboard's keys before anything else, also
// with a plain dialog shown over it that took the focus: it answers Return
// with its okay and Escape with its back button. A modal page not shown (a
// form's first page under its second) holds no keys, and without a modal
// box the stack leaves the key to its owner.
TEST(GuiStack, AShownModalBoxTakesTheKeysEvenAfterAnotherDialogTookTheFocus)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    RecordingListener listener;
    stack.SetListener(&listener);
    TexturesPending pending(false);
    constexpr int32_t kReturn = 17;
    constexpr int32_t kEsc = 16;
    stack.OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // The dialog shown is not modal, so the key is left to the caller.
    EXPECT_FALSE(stack.HandleModalKeyEvent(MakeKeyboardKey(kReturn, true).Get()));
    GuiDialog* box = stack.OpenDialog("box", -1, 0, "", false);
    ShowLoaded(stack, 2.0);
    GuiDialog* above = stack.OpenDialog("second", -1, 0, "", false);
    ShowLoaded(stack, 3.0);
    // Moves the focus away from the box as far as possible. The keys must reach it because it is
    // modal and shown, not because it has a focus button.
    above->SetFocusButton(above->FindElementById("yes", false));
    box->RemoveFocus();
    ASSERT_EQ(box->GetFocusButton(), nullptr);
    // Each press and each release is consumed, but a pair gives one action: four events leave two
    // entries in the listener.
    for (const auto& [key, pressed] : {std::pair{kReturn, true}, std::pair{kReturn, false}, std::pair{kEsc, true},
                                       std::pair{kEsc, false}})
        EXPECT_TRUE(stack.HandleModalKeyEvent(MakeKeyboardKey(key, pressed).Get()));
    EXPECT_EQ(listener.actions, (std::vector<std::string>{"okay", "cancel"}));
    // The box not shown: the page below takes the keys again.
    box->SetVisible(false);
    EXPECT_FALSE(stack.HandleModalKeyEvent(MakeKeyboardKey(kReturn, true).Get()));
    box->SetVisible(true);
    stack.CloseDialog(box, 0);
    // With the box closed no modal dialog is left, so Escape is not taken either.
    EXPECT_FALSE(stack.HandleModalKeyEvent(MakeKeyboardKey(kEsc, true).Get()));
}

TEST(GuiStack, PlainDialogsShareALayerUntilOneHoldsARenderObject)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    stack.OpenDialog("plain", -1, 0, "", false);
    stack.OpenDialog("second", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    EXPECT_EQ(stack.GetLayerCount(), 1);
    GuiDialog* model = stack.OpenDialog("model", -1, 0, "", false);
    ShowLoaded(stack, 2.0);
    // A render object is drawn after the dialogs of its layer, so the dialog that brings it can
    // still join the layer below. The next dialog cannot, or the object would be drawn over it.
    EXPECT_EQ(stack.GetLayerCount(), 1);
    EXPECT_EQ(stack.GetLayer(0)->renderObjects.GetQuantity(), 1);
    GuiDialog* after = stack.OpenDialog("second", -1, 0, "", false);
    ShowLoaded(stack, 3.0);
    ASSERT_EQ(stack.GetLayerCount(), 2);
    // The later dialog hangs under the second layer's node, which is drawn after the first layer's
    // render object.
    EXPECT_EQ(after->GetSceneNode()->GetParent(), stack.GetLayer(1)->node.Get());
    EXPECT_EQ(model->GetSceneNode()->GetParent(), stack.GetLayer(0)->node.Get());
    // Layers scale GUI units to pixels: (pixel aspect x height, height, 1).
    const Vector3f& scale = stack.GetLayer(0)->node->GetLocal().GetScale();
    EXPECT_FLOAT_EQ(scale.y, 768.0f);
    // At 1024 by 768 the pixel aspect is (4/3) / (4/3) = 1, so x gets the same scale as y, 768.
    EXPECT_FLOAT_EQ(scale.x, 768.0f * (1024.0f / 768.0f) / (4.0f / 3.0f));
}

TEST(GuiStack, HidingAndShowingListsARenderObjectOnce)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* model = stack.OpenDialog("model", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // Several rounds, because an object added again on showing without being removed on hiding
    // would pile up with each one.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(stack.HideDialog(model));
        EXPECT_TRUE(model->IsHidden());
        EXPECT_EQ(stack.GetLayer(0)->renderObjects.GetQuantity(), 0);
        EXPECT_TRUE(stack.UnhideDialog(model));
        // Looks in the last layer, since a dialog that is shown again goes to the top and not back
        // to its former place.
        EXPECT_EQ(stack.GetLayer(stack.GetLayerCount() - 1)->renderObjects.GetQuantity(), 1);
    }
    // Sums over all layers, so a stale entry left in a lower layer would be found as well.
    int listed = 0;
    for (int32_t i = 0; i < stack.GetLayerCount(); ++i)
        listed += stack.GetLayer(i)->renderObjects.GetQuantity();
    EXPECT_EQ(listed, 1);
    // The dialog is already shown, so there is nothing to do and the call says so.
    EXPECT_FALSE(stack.UnhideDialog(model));
}

TEST(GuiStack, ScrollAndChatButtonsGoTheirWaysAndAlwaysReachTheListener)
{
    StackScope scope(kGui);
    ChatMode chat;
    scope.application.chatMode = &chat;
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    RecordingListener listener;
    stack.SetListener(&listener);
    TexturesPending pending(false);
    GuiDialog* dialog = stack.OpenDialog("buttons", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // One button for each route: a scroll button, a chat button and one that has no special
    // meaning.
    for (const char* id : {"list_scrolldown", "XMPP_ACTION_2", "plainbutton"})
        stack.OnElementAction(dialog->FindElementById(id, false));
    // The scroll button alone sends an event to the application, and the chat handler likewise
    // gets just its own button. The listener and the click count see all three.
    EXPECT_EQ(scope.application.handledEvents, std::vector<std::string>{"Ro3.GuiEventScrollButtonPressed"});
    EXPECT_EQ(chat.elements, std::vector<std::string>{"XMPP_ACTION_2"});
    EXPECT_EQ(listener.actions, (std::vector<std::string>{"list_scrolldown", "XMPP_ACTION_2", "plainbutton"}));
    EXPECT_EQ(scope.application.buttonClicks, 3);
}

TEST(GuiStack, CloseTakesTheTemplateAnimationAndTheTooltipKindWaitsThreeSeconds)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* dialog = stack.OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // -1 asks for the template's animation, here the root's 'popout'.
    EXPECT_TRUE(stack.CloseDialog(dialog, -1));
    EXPECT_TRUE(dialog->IsClosed());
    // A closed dialog has left the stack but lives on until its animation ends, so the pointer can
    // still be used here.
    ASSERT_NE(dialog->GetAnimator(), nullptr);
    EXPECT_TRUE(dialog->GetAnimator()->IsExactly(GuiPopOutAnimator::TYPE));
    EXPECT_EQ(stack.GetDialogCount(), 0);
    // A dialog that is already closing and a null pointer are both refused without effect.
    EXPECT_FALSE(stack.CloseDialog(dialog, -1));
    EXPECT_FALSE(stack.CloseDialog(nullptr, -1));

    // The waiting animator measures from the application's time, so the clock is set to the same
    // value as the animators.
    scope.application.time = 10.0;
    GuiDialog* tip = stack.OpenDialog("second", -1, 0, "", false);
    ShowLoaded(stack, 10.0);
    stack.CloseDialog(tip, 10);
    ASSERT_NE(tip->GetAnimator(), nullptr);
    EXPECT_TRUE(tip->GetAnimator()->IsExactly(GuiWaitAnimator::TYPE));
    // Waiting from 10.0 it is not finished at exactly 13.0; the wait has to be exceeded.
    EXPECT_FALSE(tip->AdvanceAnimator(13.0));
    EXPECT_TRUE(tip->AdvanceAnimator(13.01));
    // Still drawn by the GUI system meanwhile: its node left the layer for the scene root.
    EXPECT_EQ(tip->GetSceneNode()->GetParent(), scope.gui.gui->GetSceneRoot());
}

TEST(GuiStack, ClosingTheFocusDialogGivesTheFocusBackToTheLastOneInTheHistory)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* first = stack.OpenDialog("plain", -1, 0, "", false);
    GuiDialog* second = stack.OpenDialog("second", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // The dialog opened last takes the focus and the one before it stays in the history, without a
    // focus button.
    ASSERT_EQ(stack.GetFocusDialog(), second);
    ASSERT_EQ(stack.GetHistory().GetQuantity(), 2);
    EXPECT_EQ(first->GetFocusButton(), nullptr);
    stack.CloseDialog(second, 0);
    EXPECT_EQ(stack.GetFocusDialog(), first);
    // The focus button is found again as well, so the keyboard works in the first dialog without
    // another move.
    EXPECT_EQ(first->GetFocusButton(), first->FindElementById("ok", false));
    EXPECT_EQ(stack.GetHistory().GetQuantity(), 1);
}

TEST(GuiStack, TokenTextsFollowAliasesAndAnAliasCycleEnds)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    // The alias "points" leads to the text of "score", while "a" and "b" lead to each other and
    // have no text at the end.
    stack.SetTokenText("score", L"12");
    stack.SetTokenAlias("points", "score");
    stack.SetTokenAlias("a", "b");
    stack.SetTokenAlias("b", "a");
    stack.SetNumberText("count", -7);
    struct Case {
        const char* key;
        const wchar_t* text;
        bool found;
    };
    // A key without a text gives itself and false. In the cycle "a" leads to "b", the way back to
    // "a" is not followed, and the text is the last key reached, "b".
    const Case cases[] = {
        {"points", L"12", true}, {"score", L"12", true},         {"count", L"-7", true},
        {"a", L"b", false},      {"nothing", L"nothing", false},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_EQ(stack.GetText(out, c.key), c.found) << c.key;
        EXPECT_EQ(out, c.text) << c.key;
    }
    std::wstring composed;
    stack.GetComposedText(composed, "x", "y\xE4\xFF");
    // The two parts are joined with an underscore. No text exists for that key, so the key itself
    // comes back: byte E4 becomes U+00E4 and byte FF becomes a question mark.
    EXPECT_EQ(composed, L"x_y\u00E4?");
    // Opening with cleared tokens empties both tables after the dialog is built.
    stack.OpenDialog("plain", -1, 0, "", true);
    std::wstring out;
    // "points" was found before the opening. Now its alias and the text it led to are both gone.
    EXPECT_FALSE(stack.GetText(out, "points"));
}

TEST(GuiStack, RightPlacementEndsTheBorderInsideTheVisibleWidth)
{
    StackScope scope(kGui);
    scope.gui.system.ratio = 16.0f / 9.0f;
    GuiStack stack(scope.gui.gui, "menu");
    GuiDialog* dialog = stack.OpenDialog("placed", -1, 0, "", false);
    ASSERT_NE(dialog, nullptr);
    // Uses the size that the dialog really has, so the expected positions do not depend on how the
    // template's width and height are turned into units.
    const float w = dialog->GetWidth();
    const float h = dialog->GetHeight();
    struct Case {
        int32_t halign;
        int32_t valign;
        float x;
        float y;
    };
    // The visible width is the ratio in units of the height, centred on 0.5: from (1 - 1.778) / 2
    // = -0.389 to 1.389. With a border of 0.05 and a width of 0.4, right placement gives x = 1.389
    // - 0.05 - 0.4 = 0.939, and left placement gives -0.339.
    const float ratio = 16.0f / 9.0f;
    const Case cases[] = {
        {2, 2, (1.0f + ratio) / 2.0f - 0.05f - w, 1.0f - 0.05f - h},
        {0, 0, (1.0f - ratio) / 2.0f + 0.05f, 0.05f},
        {1, 1, (1.0f - w) / 2.0f, (1.0f - h) / 2.0f},
    };
    for (const Case& c : cases) {
        stack.PlaceDialog(dialog, c.halign, c.valign, 0.05f);
        EXPECT_NEAR(dialog->GetX(), c.x, 1e-3f) << c.halign;
        EXPECT_NEAR(dialog->GetY(), c.y, 1e-3f) << c.valign;
    }
}

TEST(GuiStack, AnElementClosingDialogsDuringTheInputWalkEndsItSafely)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    // Two copies of one template lie exactly on top of each other, so the pointer is over both
    // close buttons and the walk would reach the lower one next.
    GuiDialog* below = stack.OpenDialog("closer", -1, 0, "", false);
    GuiDialog* top = stack.OpenDialog("closer", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // The listener closes both dialogs when a close button acts.
    struct Closer : GuiListener {
        GuiStack* stack;
        std::vector<GuiDialog*> closed;
        void OnElementAction(GuiElement* element) override
        {
            if (element->GetId() != String("close"))
                return;
            // Walks over a copy, because CloseDialog takes entries out of the stack's own list
            // during the loop.
            for (GuiDialog* dialog :
                 std::vector<GuiDialog*>(stack->GetOpenDialogs().begin(), stack->GetOpenDialogs().end())) {
                stack->CloseDialog(dialog, -1);
                closed.push_back(dialog);
            }
        }
    } closer;
    closer.stack = &stack;
    stack.SetListener(&closer);
    // The pointer entering the close button notifies (notifyhover "out");
    // hover tracking consumes nothing, so the walk goes on below.
    Ptr<MouseEvent> enter(new MouseEvent(0.5f, 0.25f));
    EXPECT_FALSE(stack.HandleInputEvent(enter.Get()));
    // Both dialogs were closed in one call, so the action ran once. A second notification would
    // have found nothing left to close.
    EXPECT_EQ(closer.closed.size(), 2u);
    EXPECT_EQ(stack.GetDialogCount(), 0);
    EXPECT_TRUE(below->IsClosed());
    // The walk skipped the dialog closed under it.
    EXPECT_TRUE(top->FindElementById("close", false)->IsMouseOver());
    EXPECT_FALSE(below->FindElementById("close", false)->IsMouseOver());
    // Both are the GUI system's now; its update deletes them (animation none).
    scope.gui.gui->Update();

    // A close button whose release closes its own dialog.
    struct SelfCloser : GuiListener {
        void OnElementAction(GuiElement* element) override
        {
            // Closes the dialog from inside its own button's action, so the stack is still
            // handling the event when its dialog leaves.
            if (element->GetId() == String("other"))
                element->GetOwner()->Close(-1);
        }
    } selfCloser;
    stack.SetListener(&selfCloser);
    GuiDialog* own = stack.OpenDialog("closer", -1, 0, "", false);
    ShowLoaded(stack, 2.0);
    // The key goes to the focus button, so the button whose action closes the dialog is chosen
    // explicitly.
    own->SetFocusButton(own->FindElementById("other", false));
    // The press is not consumed and does not act. The release acts, and it must still be reported
    // as consumed although the dialog has gone from the stack.
    EXPECT_FALSE(stack.HandleInputEvent(MakeKeyboardKey(17, true).Get()));
    EXPECT_TRUE(stack.HandleInputEvent(MakeKeyboardKey(17, false).Get()));
    EXPECT_TRUE(own->IsClosed());
    EXPECT_EQ(stack.GetDialogCount(), 0);
    // Later input finds no dialog and acts on nothing.
    EXPECT_FALSE(stack.HandleInputEvent(MakeKeyboardKey(17, false).Get()));
    scope.gui.gui->Update();
}

TEST(GuiStack, ADeletedDialogIsNoLongerTheMarkedDialog)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* dialog = stack.OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(stack, 1.0);
    // Marking the button makes its dialog the marked one of the stack, a pointer the stack must
    // drop together with the dialog.
    dialog->SetMark(dialog->FindElementById("ok", false));
    ASSERT_EQ(stack.GetMarkedDialog(), dialog);
    // Kind 0 has no closing animation to keep the dialog alive. After this line the test compares
    // the stack's pointers with null and does not touch the dialog.
    stack.CloseDialog(dialog, 0);
    EXPECT_EQ(stack.GetMarkedDialog(), nullptr);
    EXPECT_EQ(stack.GetFocusDialog(), nullptr);
}

// The GUI system records the stack whose marked dialog changed last; a mark
// that moves within the stack's marked dialog records nothing, and a stack that
// goes is no longer the recorded one.
TEST(GuiStack, ChangingADialogsMarkRecordsItsStackInTheGuiSystem)
{
    StackScope scope(kGui);
    GuiSystem* gui = scope.gui.gui;
    GuiStack first(gui, "first");
    GuiStack second(gui, "second");
    first.Register();
    second.Register();
    TexturesPending pending(false);
    GuiDialog* a = first.OpenDialog("plain", -1, 0, "", false);
    GuiDialog* b = second.OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(first, 1.0);
    ShowLoaded(second, 1.0);
    // Opening and showing dialogs sets a focus but no mark, so nothing is recorded yet.
    EXPECT_EQ(gui->GetRecordedStack(), nullptr);

    a->SetMark(a->FindElementById("ok", false));
    EXPECT_EQ(gui->GetRecordedStack(), &first);
    b->SetMark(b->FindElementById("ok", false));
    EXPECT_EQ(gui->GetRecordedStack(), &second);
    // The first stack's marked dialog stays the same dialog, so nothing is
    // recorded, whether the mark stays or moves within that dialog.
    a->SetMark(a->FindElementById("ok", false));
    EXPECT_EQ(gui->GetRecordedStack(), &second);
    a->SetMark(nullptr);
    EXPECT_EQ(gui->GetRecordedStack(), &second);
    // Another dialog of the first stack taking a mark records that stack again.
    GuiDialog* c = first.OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(first, 2.0);
    c->SetMark(c->FindElementById("ok", false));
    // The marked dialog of the first stack changes from the older one to this one, which is what
    // counts as a change.
    EXPECT_EQ(gui->GetRecordedStack(), &first);

    first.Destroy();
    // The record is cleared and does not fall back to the second stack, although that one still
    // has a marked dialog.
    EXPECT_EQ(gui->GetRecordedStack(), nullptr);
    second.Destroy();
}

TEST(GuiStack, AdSlotsCountWhileTheirDialogIsShown)
{
    StackScope scope(kGui);
    RecordingAdManager ads;
    scope.application.adManager = &ads;
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* dialog = stack.OpenDialog("plain", -1, 0, "", false);
    // Added while the dialog is still hidden, so the count begins with the showing below.
    dialog->AddGuiAdSlot(GuiAdSlot(4, "ok", 0.2f, 0.1f));
    ShowLoaded(stack, 1.0);
    stack.HideDialog(dialog);
    stack.UnhideDialog(dialog);
    Array<GuiAdSlot> slots;
    stack.CollectGuiAdSlots(slots);
    // Collecting again into the same array must not add the slot twice.
    stack.CollectGuiAdSlots(slots);
    EXPECT_EQ(slots.GetQuantity(), 1);
    stack.CloseDialog(dialog, 0);
    // Showing begins, hiding stops, showing again begins and closing stops, so each begin has its
    // stop.
    EXPECT_EQ(ads.log, (std::vector<std::string>{"begin 4", "stop 4", "begin 4", "stop 4"}));
}

TEST(GuiStack, DestroyClosesEverythingAndUnregisters)
{
    StackScope scope(kGui);
    auto* stack = new GuiStack(scope.gui.gui, "menu");
    stack->Register();
    TexturesPending pending(false);
    GuiDialog* dialog = stack->OpenDialog("plain", -1, 0, "", false);
    ShowLoaded(*stack, 1.0);
    delete stack;
    // The dialog outlives its stack: its closing animation belongs to the GUI system now, and the
    // update below can still work on it.
    EXPECT_TRUE(dialog->IsClosed());
    scope.gui.gui->Update();
}

TEST(GuiStack, FocusMovesOnToAnotherStackWhenNoDialogHereHasACandidate)
{
    StackScope scope(kGui);
    GuiStack first(scope.gui.gui, "first");
    GuiStack second(scope.gui.gui, "second");
    first.Register();
    second.Register();
    TexturesPending pending(false);
    GuiDialog* left = first.OpenDialog("left", -1, 0, "", false);
    GuiDialog* right = second.OpenDialog("right", -1, 0, "", false);
    // Both dialogs must be shown before the key is sent, since a hidden one offers no button to
    // move to.
    first.UpdateAnimators(1.0);
    second.UpdateAnimators(1.0);
    GuiElement* l = left->FindElementById("l", false);
    GuiElement* r = right->FindElementById("r", false);
    left->SetFocusButton(l);
    ASSERT_EQ(scope.gui.gui->GetFocusStack(), &first);
    // Right from the left dialog's only button: nothing in its stack, the other stack's button.
    EXPECT_TRUE(first.HandleInputEvent(MakeKeyboardKey(12, true).Get()));
    EXPECT_EQ(right->GetFocusButton(), r);
    EXPECT_EQ(scope.gui.gui->GetFocusStack(), &second);
    // The focus moves and is not copied: the old dialog loses its focus button when the other
    // stack takes over.
    EXPECT_EQ(left->GetFocusButton(), nullptr);
    // A dry run finds it without moving anything.
    left->SetFocusButton(l);
    // With the last argument true the target is returned and nothing changes, so a caller can ask
    // whether a move is possible.
    EXPECT_EQ(first.MoveFocus(GuiDialog::RIGHT, l, true), r);
    EXPECT_EQ(left->GetFocusButton(), l);
}

TEST(GuiStack, CollectsTheElementsOfShownDialogsOnly)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    stack.Register();
    TexturesPending pending(false);
    GuiDialog* shown = stack.OpenDialog("plain", -1, 0, "", false);
    stack.UpdateAnimators(1.0);
    // Set after the first dialog is shown, so the two opened next remain loading and therefore
    // hidden.
    pending.Set(true);
    stack.OpenDialog("second", -1, 0, "", false);
    GuiDialog* hidden = stack.OpenDialog("buttons", -1, 0, "", false);
    hidden->KeepHidden();
    Array<GuiElement*> buttons;
    stack.CollectElements(GuiButton::TYPE, buttons);
    // The hidden dialogs bring four more buttons, and none of them may appear in the result.
    ASSERT_EQ(buttons.GetQuantity(), 1);
    EXPECT_EQ(buttons[0], shown->FindElementById("ok", false));
}

TEST(GuiStack, ListItemsAndReplacedDialogIdsComeFromTheTemplates)
{
    StackScope scope(kGui);
    GuiStack stack(scope.gui.gui, "menu");
    // The caller owns the item, so it is held in a unique_ptr; the stack will not delete it.
    std::unique_ptr<GuiElement> item(stack.CreateListItem());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetId(), String("profile_listitem"));
    // Built, not opened: the stack does not list it.
    EXPECT_NE(item->FindElementById("name", false), nullptr);
    EXPECT_EQ(stack.GetDialogCount(), 0);
    // No template is called "start", so the opening below can succeed through the replacement and
    // in no other way.
    stack.AddDialogIdReplacement("start", "second");
    GuiDialog* replaced = stack.OpenDialog("start", -1, 0, "", false);
    ASSERT_NE(replaced, nullptr);
    // The dialog carries the id of the template it was built from, not the id that was asked for.
    // Code that searches for it by id has to use the replaced one.
    EXPECT_EQ(replaced->GetId(), String("second"));
    stack.RemoveDialogIdReplacement("start");
    // Without the replacement the id leads to no template again, so the opening gives null.
    EXPECT_EQ(stack.OpenDialog("start", -1, 0, "", false), nullptr);
}

} // namespace GuiStackTestLocal
