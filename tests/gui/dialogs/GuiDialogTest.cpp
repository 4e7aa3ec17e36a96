/*
 * Checks what a dialog does with its elements: moving the focus by arrow keys and tab, pressing
 * the focus, okay and back buttons, finding elements and texts by id, numbering ids, linking
 * overlapping buttons, and telling which dialogs it lies over. Many tests parse a small template
 * into a DialogFixture and own the dialog through a unique_ptr. Layout has to be complete before
 * the focus is checked, since that is when the dialog picks its first focus button. Key events go
 * in through OnInputEvent, and button actions come out through the listener of the dialog's stack.
 */
#include "gui/dialogs/GuiDialog.h"

#include "core/system/LogCategories.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/dialogs/GuiHUD.h"
#include "gui/events/GuiEventObtainFocus.h"
#include "gui/events/GuiEventReleaseFocus.h"
#include "gui/events/GuiEventScrollButtonPressed.h"
#include "gui/text/GuiTextTestSupport.h"
#include "scene/GeometryNode.h"
#include "scene/Node.h"
#include "support/LogCapture.h"
#include "app/modes/GuiListener.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace GuiDialogTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

namespace {

// These numbers have to match the key codes the dialog acts on; with a wrong one OnInputEvent
// would not move the focus or press the expected button.
constexpr int32_t KEY_RIGHT = 12;
constexpr int32_t KEY_UP = 13;
constexpr int32_t KEY_DOWN = 15;
constexpr int32_t KEY_ESC = 16;
constexpr int32_t KEY_RETURN = 17;
constexpr int32_t KEY_TAB = 18;

// A button subclass with a type record of its own, as a text input is.
class InputButton : public GuiButton {
    // The record is the point of the class: without it an InputButton would report GuiButton's
    // type, and the dialog could not tell it from a plain button.
    RO3_DECLARE_RTTI
public:
    InputButton(GuiDialog* owner, TiXmlElement* xml) : GuiButton(owner, xml) {}
};

// With GuiButton as its base the subclass still passes IsDerived(GuiButton::TYPE), but fails an
// exact type test.
RO3_IMPLEMENT_RTTI(InputButton, "Test.GuiDialogInputButton", GuiButton);

// Buttons placed freely in a layered dialog: b0 at (0.2, 0.5), b1 at
// (0.5, 0.52), b2 at (0.4, 0.7), b3 level with b0 at (0.6, 0.5).
const char* kGrid = "<dialog id='grid' direction='layered' halign='left' valign='top'>"
                    "<button id='b0' x='0.2' y='0.5' width='0.05' height='0.05'/>"
                    "<button id='b1' x='0.5' y='0.52' width='0.05' height='0.05'/>"
                    "<button id='b2' x='0.4' y='0.7' width='0.05' height='0.05'/>"
                    "<button id='b3' x='0.6' y='0.5' width='0.05' height='0.05'/>"
                    "</dialog>";

} // namespace

TEST(GuiDialog, FocusDistancePrefersTheSameRowSidewaysAndStraightLinesUpAndDown)
{
    GuiScope scope;
    DialogFixture fixture(kGrid);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    GuiElement* b0 = fixture.Find("b0");
    struct Case {
        const char* to;
        int32_t direction;
        float distance;
    };
    // The largest float stands for no candidate that way: b1 is not left of b0, b3 is exactly
    // level and so neither above nor below, and the tab order has no distance. EXPECT_NEAR accepts
    // it because two equal values differ by 0.
    const float none = 3.4028235e38f;
    const Case cases[] = {
        {"b1", GuiDialog::RIGHT, 0.3f + 0.2f}, {"b2", GuiDialog::RIGHT, 0.2f + 2.0f},  {"b3", GuiDialog::RIGHT, 0.4f},
        {"b1", GuiDialog::LEFT, none},         {"b2", GuiDialog::DOWN, 0.04f + 0.04f}, {"b3", GuiDialog::DOWN, none},
        {"b3", GuiDialog::UP, none},           {"b1", GuiDialog::NEXT, none},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(dialog->FocusDistance(b0, fixture.Find(c.to), c.direction), c.distance, 1e-4f)
            << c.to << " " << c.direction;
    EXPECT_EQ(dialog->FocusDistance(nullptr, b0, GuiDialog::RIGHT), 0.0f);
}

TEST(GuiDialog, ArrowKeysMoveTheFocusToTheNearestButtonThatWay)
{
    GuiScope scope;
    DialogFixture fixture(kGrid);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    // The first button takes the focus at layout completion.
    ASSERT_EQ(dialog->GetFocusButton(), fixture.Find("b0"));
    // Right from b0 with b3 out of the way: 0.3 + 10 x 0.02 = 0.5 (b1) beats 0.2 + 10 x 0.2 = 2.2 (b2).
    fixture.Find<GuiButton>("b3")->SetDisabled(true);
    // The temporary Ptr keeps the event alive until the end of the full expression, long enough
    // for the dispatch. True tells that the dialog used the key.
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_RIGHT, true).Get()));
    EXPECT_EQ(dialog->GetFocusButton(), fixture.Find("b1"));
    // Down from b0 by squared distance: b2 (0.08) before b1 (0.0904).
    dialog->SetFocusButton(fixture.Find("b0"));
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_DOWN, true).Get()));
    EXPECT_EQ(dialog->GetFocusButton(), fixture.Find("b2"));
    // Up from b2: b1 (0.0424) before b0 (0.08).
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_UP, true).Get()));
    EXPECT_EQ(dialog->GetFocusButton(), fixture.Find("b1"));
    // b3 lies level with b0 (dy = 0): never chosen up or down from it; right it is nearest.
    fixture.Find<GuiButton>("b3")->SetDisabled(false);
    dialog->SetFocusButton(fixture.Find("b0"));
    EXPECT_EQ(dialog->FindFocusCandidate(GuiDialog::UP, fixture.Find("b0"), nullptr), nullptr);
    EXPECT_EQ(dialog->FindFocusCandidate(GuiDialog::DOWN, fixture.Find("b0"), nullptr), fixture.Find("b2"));
    float distance = 0.0f;
    EXPECT_EQ(dialog->FindFocusCandidate(GuiDialog::RIGHT, fixture.Find("b0"), &distance), fixture.Find("b3"));
    EXPECT_NEAR(distance, 0.4f, 1e-5f);
}

TEST(GuiDialog, TabAndShiftTabWrapRoundTheEnabledVisibleButtons)
{
    GuiScope scope;
    DialogFixture fixture(kGrid);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    // This takes b1 out of the ring, which is now b0, b2, b3 in document order.
    fixture.Find<GuiButton>("b1")->SetDisabled(true);
    struct Case {
        const char* from;
        int32_t direction;
        const char* to;
    };
    // The steps from b3 to b0 and from b0 back to b3 are the two wraps. The last case starts at b1
    // itself: a disabled button is no candidate, but it still marks a place to go on from.
    const Case cases[] = {
        {"b0", GuiDialog::NEXT, "b2"},     {"b3", GuiDialog::NEXT, "b0"}, {"b0", GuiDialog::PREVIOUS, "b3"},
        {"b2", GuiDialog::PREVIOUS, "b0"}, {"b1", GuiDialog::NEXT, "b2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog->FindFocusCandidate(c.direction, fixture.Find(c.from), nullptr), fixture.Find(c.to))
            << c.from << " " << c.direction;
    // From outside the list: the first (next) or last (previous) candidate.
    EXPECT_EQ(dialog->FindFocusCandidate(GuiDialog::NEXT, nullptr, nullptr), fixture.Find("b0"));
    EXPECT_EQ(dialog->FindFocusCandidate(GuiDialog::PREVIOUS, nullptr, nullptr), fixture.Find("b3"));
    dialog->SetFocusButton(fixture.Find("b3"));
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_TAB, true).Get()));
    EXPECT_EQ(dialog->GetFocusButton(), fixture.Find("b0"));
    // With a shift key held, tab goes back (and wraps from the first to the last).
    auto* keys = new Ro3Test::TestKeyStateTable();
    // The table is keyed by device and device key, so the key number has to go through the
    // system's mapping first; 1.0 marks the key as held.
    keys->keys[{0, scope.system.KeyToDeviceKey(0, 33)}] = 1.0f;
    scope.system.SetKeyStateTable(keys);
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_TAB, true).Get()));
    EXPECT_EQ(dialog->GetFocusButton(), fixture.Find("b3"));
}

TEST(GuiDialog, AModalDialogKeepsTheFocusEvenWithoutACandidate)
{
    // Both dialogs open on one stack: from "only", right, the one candidate
    // is "far" in the other dialog.
    StackScope scope("<gui><dialog id='other' direction='layered' halign='left' valign='top'>"
                     "<button id='far' x='0.9' y='0.5' width='0.05' height='0.05'/></dialog>"
                     "<dialog id='modal' modal='yes' direction='layered' halign='left' valign='top'>"
                     "<button id='only' x='0.2' y='0.5' width='0.05' height='0.05'/></dialog></gui>");
    GuiStack stack(scope.gui.gui, "test");
    stack.Register();
    GuiDialog* other = stack.OpenDialog("other", -1, 0, "", false);
    GuiDialog* modal = stack.OpenDialog("modal", -1, 0, "", false);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(modal->IsModal());
    GuiElement* only = modal->FindElementById("only", false);
    GuiElement* far = other->FindElementById("far", false);
    ASSERT_NE(only, nullptr);
    ASSERT_NE(far, nullptr);

    // Without the modal flag the focus would leave for the other dialog.
    modal->SetModal(false);
    modal->SetFocusButton(only);
    // The button far lies 0.7 to the right in another dialog. MoveFocus returns the button that
    // got the focus, and the dialog of that button now holds it.
    EXPECT_EQ(modal->MoveFocus(GuiDialog::RIGHT, only), far);
    EXPECT_EQ(other->GetFocusButton(), far);

    modal->SetModal(true);
    // The first half left the focus in the other dialog. It has to be taken away and given back to
    // the modal one before the same move is tried again, or the null check on the other dialog's
    // focus button would fail for a reason that has nothing to do with modality.
    other->RemoveFocus();
    stack.SetFocusDialog(modal);
    modal->SetFocusButton(only);
    EXPECT_EQ(modal->MoveFocus(GuiDialog::RIGHT, only), nullptr);
    EXPECT_EQ(modal->GetFocusButton(), only);
    EXPECT_EQ(other->GetFocusButton(), nullptr);
    EXPECT_EQ(stack.GetFocusDialog(), modal);
}

TEST(GuiDialog, ButtonEventsReachButtonsOfTheDialogAndOfItsLayouts)
{
    GuiScope scope;
    GuiStack stack(scope.gui, "test");
    // "top" hangs below the dialog itself, "inner" below two layouts, which
    // are no buttons. Buttons that notify on hover report each focus event.
    DialogFixture fixture("<dialog id='d' allowKeyFocus='0'><button id='top' height='0.1' notifyhover='both'/>"
                          "<layout><tr><button id='inner' height='0.1' notifyhover='both'/></tr></layout></dialog>",
                          &stack);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    std::vector<GuiElement*> actions;
    struct Listener : GuiListener {
        std::vector<GuiElement*>* actions;
        void OnElementAction(GuiElement* element) override { actions->push_back(element); }
    } listener;
    listener.actions = &actions;
    stack.SetListener(&listener);
    // Expected in document order, each button once: the event goes down through the layout and its
    // row, and neither of those is reported.
    const std::vector<GuiElement*> both = {fixture.Find("top"), fixture.Find("inner")};
    GuiEventObtainFocus obtain;
    fixture.dialog->OnGuiEvent(&obtain);
    EXPECT_EQ(actions, both);
    actions.clear();
    GuiEventReleaseFocus release;
    fixture.dialog->OnGuiEvent(&release);
    EXPECT_EQ(actions, both);
}

TEST(GuiDialog, ReturnPressesAPlainFocusButtonAndEscTheBackButton)
{
    GuiScope scope;
    GuiStack stack(scope.gui, "test");
    DialogFixture fixture("<dialog id='form' okay='ok' back='cancel'>"
                          "<button id='plain' height='0.1'/><button id='ok' height='0.1'/>"
                          "<button id='cancel' height='0.1'/></dialog>",
                          &stack);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    std::vector<GuiElement*> actions;
    struct Listener : GuiListener {
        std::vector<GuiElement*>* actions;
        void OnElementAction(GuiElement* element) override { actions->push_back(element); }
    } listener;
    listener.actions = &actions;
    stack.SetListener(&listener);
    ASSERT_EQ(dialog->GetOkayButton(), fixture.Find("ok"));
    ASSERT_EQ(dialog->GetBackButton(), fixture.Find("cancel"));
    // A plain button with the focus: return presses and releases that button.
    dialog->SetFocusButton(fixture.Find("plain"));
    // The press returns false although it selects the button, while the release returns true;
    // after both, exactly one action has reached the listener. The okay button exists but stays
    // out of it, because the focus is on a plain GuiButton.
    EXPECT_FALSE(dialog->OnInputEvent(MakeKeyboardKey(KEY_RETURN, true).Get()));
    EXPECT_TRUE(fixture.Find<GuiButton>("plain")->IsSelected());
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_RETURN, false).Get()));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], fixture.Find("plain"));
    // Esc presses the back button whatever has the focus.
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_ESC, true).Get()));
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_ESC, false).Get()));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1], fixture.Find("cancel"));
}

TEST(GuiDialog, ReturnOnAButtonSubclassPressesTheOkayButton)
{
    GuiScope scope;
    GuiStack stack(scope.gui, "test");
    TiXmlDocument document;
    document.Parse("<dialog id='form' okay='ok'><button id='ok' height='0.1'/></dialog>");
    // Built step by step because InputButton is known only to this test. The order is the
    // loader's: attributes read, scene node built, children added, then width scaled and layout
    // completed.
    auto* dialog = new GuiDialog(&stack, document.RootElement());
    std::unique_ptr<GuiDialog> owner(dialog);
    dialog->ReleaseAttributeReader();
    dialog->BuildSceneNode();
    TiXmlElement inputXml("input");
    inputXml.SetAttribute("id", "name");
    inputXml.SetAttribute("height", "0.1");
    auto* input = new InputButton(dialog, &inputXml);
    input->ReleaseAttributeReader();
    input->BuildSceneNode();
    dialog->AddChild(input);
    auto* ok = new GuiButton(dialog, document.RootElement()->FirstChildElement());
    ok->ReleaseAttributeReader();
    ok->BuildSceneNode();
    dialog->AddChild(ok);
    dialog->ScaleWidth(1.0f);
    GuiEventLayoutComplete complete;
    // Sent once both buttons are in, because completion is when the dialog looks through its
    // buttons for the one to focus.
    dialog->OnGuiEvent(&complete);
    std::vector<GuiElement*> actions;
    struct Listener : GuiListener {
        std::vector<GuiElement*>* actions;
        void OnElementAction(GuiElement* element) override { actions->push_back(element); }
    } listener;
    listener.actions = &actions;
    stack.SetListener(&listener);
    dialog->SetFocusButton(input);
    // The same key pressed the focus button itself when that was a plain GuiButton; here it goes
    // to ok, and the press already returns true. What differs is the exact type of the focus
    // button.
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_RETURN, true).Get()));
    EXPECT_TRUE(ok->IsSelected());
    EXPECT_FALSE(input->IsSelected());
    EXPECT_TRUE(dialog->OnInputEvent(MakeKeyboardKey(KEY_RETURN, false).Get()));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], ok);
}

TEST(GuiDialog, AHudTakesNoFocusButtonAndNoInput)
{
    GuiScope scope;
    DialogFixture fixture("<hud id='h'><button id='b' height='0.1'/></hud>");
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    EXPECT_TRUE(fixture.dialog->IsDerived(GuiHUD::TYPE));
    // The button is known as the default, but the HUD does not give it the focus at layout
    // completion as a plain dialog would.
    EXPECT_EQ(fixture.dialog->GetFocusButton(), nullptr);
    EXPECT_EQ(fixture.dialog->GetDefaultFocusButton(), fixture.Find("b"));
    Ptr<MouseEvent> mouse(new MouseEvent(0.5f, 0.5f));
    EXPECT_FALSE(fixture.dialog->OnInputEvent(MakeKey(1, 19, true, mouse.Get()).Get()));
    EXPECT_EQ(fixture.dialog->GetSceneNode()->GetName(), String("<hud id=\"h\">"));
    // GUI events do pass through a HUD's input.
    TiXmlDocument document;
    document.Parse("<hud id='fresh'/>");
    GuiHUD fresh(nullptr, document.RootElement());
    fresh.ReleaseAttributeReader();
    fresh.BuildSceneNode();
    ASSERT_FALSE(fresh.IsLayoutComplete());
    GuiEventLayoutComplete complete;
    // False says that no input was used, yet the event was handled, as the change of the flag
    // shows.
    EXPECT_FALSE(fresh.OnInputEvent(&complete));
    EXPECT_TRUE(fresh.IsLayoutComplete());
}

TEST(GuiDialog, AnimationKeywordsAreReadIgnoringCase)
{
    GuiScope scope("<gui animationIn='rollin' animationOut='nothing'/>");
    struct Case {
        const char* xml;
        int32_t in;
        int32_t out;
    };
    // Dialog b has no attributes of its own and takes both from the gui element, where rollin
    // gives 1 and the word nothing gives -1, unlike none, which is 0. The other two dialogs
    // override both, in mixed case.
    const Case cases[] = {
        {"<dialog id='a' animationIn='POPIN' animationOut='tooltip'/>", 8, 10},
        {"<dialog id='b'/>", 1, -1},
        {"<dialog id='c' animationIn='FlipInLeft' animationOut='none'/>", 6, 0},
    };
    for (const Case& c : cases) {
        DialogFixture fixture(c.xml);
        std::unique_ptr<GuiDialog> owner(fixture.dialog);
        EXPECT_EQ(fixture.dialog->GetAnimationIn(), c.in) << c.xml;
        EXPECT_EQ(fixture.dialog->GetAnimationOut(), c.out) << c.xml;
    }
}

TEST(GuiDialog, NumbersHashIdsPerDialog)
{
    GuiScope scope;
    DialogFixture first("<dialog id='one'/>");
    DialogFixture second("<dialog id='two'/>");
    std::unique_ptr<GuiDialog> owner1(first.dialog);
    std::unique_ptr<GuiDialog> owner2(second.dialog);
    struct Case {
        GuiDialog* dialog;
        const char* written;
        const char* numbered;
    };
    // Each dialog keeps a count for each written id: row#x# in between does not disturb item#,
    // which goes on with item2, and the second dialog begins again at 0. Two signs in one id get
    // the same number, as in row1x1.
    const Case cases[] = {
        {first.dialog, "item#", "item0"},    {first.dialog, "item#", "item1"},  {first.dialog, "row#x#", "row0x0"},
        {first.dialog, "item#", "item2"},    {second.dialog, "item#", "item0"}, {second.dialog, "row#x#", "row0x0"},
        {second.dialog, "row#x#", "row1x1"},
    };
    for (const Case& c : cases) {
        String id(c.written);
        EXPECT_TRUE(c.dialog->MakeUniqueId(id)) << c.written;
        EXPECT_EQ(id, String(c.numbered)) << c.written;
    }
    String plain("plain");
    // An id without # is left as it is and the result is false, so asking twice would give the
    // same id twice.
    EXPECT_FALSE(first.dialog->MakeUniqueId(plain));
    EXPECT_EQ(plain, String("plain"));
}

TEST(GuiDialog, GetTextTriesTheDialogKeysThenDecodesTheKey)
{
    GuiScope scope;
    GuiStack stack(scope.gui, "test");
    DialogFixture fixture("<dialog id='menu'/>", &stack);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    // One entry of each form: title as it stands, sub with the dialog's id in front, and ok with
    // the word dialog in front.
    stack.SetTokenText("title", L"Title");
    stack.SetTokenText("menu_sub", L"Sub");
    stack.SetTokenText("dialog_ok", L"OK");
    struct Case {
        const char* key;
        const wchar_t* text;
        bool found;
    };
    // The last two keys have no entry, so the key itself becomes the text, read as UTF-8: the
    // bytes C3 A9 make one character, and FF, which cannot occur in UTF-8, turns into a question
    // mark. The result is then false, but the output is filled all the same, so a caller must not
    // take false for an empty text.
    const Case cases[] = {
        {"title", L"Title", true},   {"sub", L"Sub", true}, {"ok", L"OK", true}, {"caf\xC3\xA9", L"caf\u00E9", false},
        {"bad\xFF", L"bad?", false},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_EQ(fixture.dialog->GetText(out, c.key), c.found) << c.key;
        EXPECT_EQ(out, c.text) << c.key;
    }
}

TEST(GuiDialog, LaterButtonsOverlappingEarlierOnesAreLinkedToThem)
{
    GuiScope scope;
    DialogFixture fixture("<dialog id='d' direction='layered' halign='left' valign='top'>"
                          "<button id='under' x='0.1' y='0.1' width='0.3' height='0.1'/>"
                          "<button id='over' x='0.3' y='0.15' width='0.2' height='0.1'/>"
                          "<button id='touching' x='0.4995' y='0.15' width='0.2' height='0.1'/>"
                          "</dialog>");
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    // The first button spans x 0.1 to 0.4 and y 0.1 to 0.2, and the second starts at 0.3 and 0.15,
    // so they share 0.1 by 0.05. The third begins at 0.4995, just before the second ends at 0.5,
    // and is clear of the first.
    auto* under = fixture.Find<GuiButton>("under");
    auto* over = fixture.Find<GuiButton>("over");
    auto* touching = fixture.Find<GuiButton>("touching");
    // The link goes both ways: the later button knows which one it covers, and the earlier one
    // lists those lying on it.
    EXPECT_EQ(over->GetCoveredButton(), under);
    ASSERT_EQ(under->GetLinkedElements().GetQuantity(), 1);
    EXPECT_EQ(under->GetLinkedElements()[0], over);
    // Touching by 0.0005 is no overlap.
    EXPECT_EQ(touching->GetCoveredButton(), nullptr);
    EXPECT_FALSE(over->HasLinkedElements());
}

TEST(GuiDialog, UnknownOkayAndBackButtonsAreLoggedOnce)
{
    GuiScope scope;
    // Capturing has to begin before the fixture, since the messages are written while the dialog
    // is built and laid out.
    LogCapture log(gLogGui);
    DialogFixture fixture("<dialog id='d' okay='nope'><button id='b' height='0.1'/></dialog>");
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    EXPECT_EQ(log.Count("unknown okay button \"nope\" in dialog \"d\""), 1);
    // The template has no back attribute, so the name looked for is the default, back.
    EXPECT_EQ(log.Count("unknown back button \"back\" in dialog \"d\""), 1);
    EXPECT_TRUE(fixture.dialog->IsLayoutComplete());
}

TEST(GuiDialog, ElementOperationsByIdChangeOnlyTheElementFound)
{
    GuiScope scope;
    DialogFixture fixture("<dialog id='d'><button id='b' height='0.1'/><e id='e' height='0.1'/></dialog>");
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    dialog->SetElementUserId("e", "user");
    EXPECT_EQ(fixture.Find("e")->GetUserId(), String("user"));
    // Any element passes GuiElement::TYPE, so e is found here, while the tooltip call further down
    // asks for a button and passes it by.
    dialog->SetElementHidden("e", true, GuiElement::TYPE);
    EXPECT_FALSE(fixture.Find("e")->IsVisible());
    dialog->SetButtonSelected("b", true);
    EXPECT_TRUE(fixture.Find<GuiButton>("b")->IsSelected());
    dialog->SetElementTooltip("b", "tip", GuiButton::TYPE);
    EXPECT_EQ(fixture.Find("b")->GetTooltip(), String("tip"));
    // A type that does not fit finds nothing.
    dialog->SetElementTooltip("e", "tip", GuiButton::TYPE);
    EXPECT_TRUE(fixture.Find("e")->GetTooltip().IsEmpty());
    // There is no result to check: the call only has to return when the id finds nothing.
    dialog->SetButtonSelected("missing", true);
}

TEST(GuiDialog, WrappingTheSceneNodeKeepsItsNameAndChildrenInOrder)
{
    GuiScope scope;
    DialogFixture fixture("<dialog id='w'><e id='a' width='0.2'/><e id='b' width='0.2'/></dialog>");
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    // Held here: the dialog lets go of its old node.
    Ptr<Node> before(dialog->GetSceneNode());
    ASSERT_EQ(before->GetName(), String("<dialog id=\"w\">"));
    Spatial* first = before->GetChild(0);
    ASSERT_NE(first, nullptr);
    dialog->WrapSceneNode();
    Node* after = dialog->GetSceneNode();
    ASSERT_NE(after, before);
    EXPECT_TRUE(after->IsDerived(GeometryNode::TYPE));
    EXPECT_EQ(after->GetName(), String("<dialog id=\"w\">"));
    EXPECT_EQ(after->GetChild(0), first);
    EXPECT_EQ(after->GetChild(0), fixture.Find("a")->GetSceneNode());
    EXPECT_EQ(after->GetChild(1), fixture.Find("b")->GetSceneNode());
    // The children have moved to the new node, so the old one is left empty.
    EXPECT_EQ(before->GetUsedQuantity(), 0);
}

TEST(GuiDialog, SetElementTextGivesTheTextElementOfTheIdItsText)
{
    Ro3TextTest::TextScope texts;
    TiXmlDocument document;
    document.Parse("<dialog id='hud'><layout><p id='score' text='0'/><button id='ok' height='0.1'/>"
                   "<layout id='panel' height='0.1'/></layout></dialog>");
    std::unique_ptr<GuiElement> built(texts.scope.gui->Load(document.RootElement(), nullptr, nullptr));
    GuiDialog* dialog = dynamic_cast<GuiDialog*>(built.get());
    ASSERT_NE(dialog, nullptr);
    dialog->ScaleWidth(1.0f);
    GuiText* score = dynamic_cast<GuiText*>(dialog->FindElementById("score", false));
    GuiText* ok = dynamic_cast<GuiText*>(dialog->FindElementById("ok", false));
    ASSERT_NE(score, nullptr);
    ASSERT_NE(ok, nullptr);

    dialog->SetElementText("score", L"12");
    EXPECT_EQ(score->GetText(), L"12");
    ASSERT_EQ(score->GetRuns().size(), 1u);
    // The same text again leaves the built runs as they are.
    Node* built12 = score->GetRuns()[0].node.Get();
    ASSERT_NE(built12, nullptr);
    dialog->SetElementText("score", L"12");
    EXPECT_EQ(score->GetRuns()[0].node.Get(), built12);
    // A button's caption is a text too.
    dialog->SetElementText("ok", L"Go <b>now</b>");
    EXPECT_EQ(ok->GetText(), L"Go now");
    // An id without a text element changes nothing and is reported.
    LogCapture log(gLogGui);
    // The id panel belongs to a layout and nosuch to nothing at all; both end in the same message,
    // which makes two.
    dialog->SetElementText("panel", L"x");
    dialog->SetElementText("nosuch", L"x");
    EXPECT_EQ(log.Count("GuiDialog::SetElementText: no text element"), 2);
    EXPECT_EQ(score->GetText(), L"12");
}

TEST(GuiDialog, FormatNumberShowsTheValueWithLeadingZerosAndTheSuffix)
{
    Ro3TextTest::TextScope texts;
    TiXmlDocument document;
    document.Parse("<dialog id='hud'><layout><p id='time' text='0'/><button id='ok' height='0.1'/></layout></dialog>");
    std::unique_ptr<GuiElement> built(texts.scope.gui->Load(document.RootElement(), nullptr, nullptr));
    GuiDialog* dialog = dynamic_cast<GuiDialog*>(built.get());
    ASSERT_NE(dialog, nullptr);
    dialog->ScaleWidth(1.0f);
    GuiText* time = dynamic_cast<GuiText*>(dialog->FindElementById("time", false));
    ASSERT_NE(time, nullptr);
    struct Case {
        int32_t value;
        int32_t digits;
        const char* suffix;
        const wchar_t* text;
    };
    // The digits are a least width in which a minus sign counts too: -5 with 3 gives -05. A longer
    // number keeps all its digits, and a width of 0 or less adds no zeros. At the limit of 31
    // characters it is the zeros that are reduced, so the 1 still comes last, whereas an overlong
    // suffix loses its end.
    const Case cases[] = {
        {7, 3, "", L"007"},
        {-5, 3, " s", L"-05 s"},
        {12345, 2, "", L"12345"},
        {3, 0, "rd", L"3rd"},
        {3, -4, "", L"3"},
        // Never more than 31 characters.
        {1, 40, "", L"0000000000000000000000000000001"},
        {42, 1, " points and a suffix far too long to show", L"42 points and a suffix far too "},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(dialog->FormatNumber("time", c.value, c.digits, GuiText::TYPE, c.suffix)) << c.value;
        EXPECT_EQ(time->GetText(), c.text) << c.value;
    }
    // The type decides which elements are looked at.
    EXPECT_FALSE(dialog->FormatNumber("time", 1, 1, GuiButton::TYPE, ""));
    // A button's caption takes the number when the type asks for buttons; the paragraph above has
    // the right id but is no button, so the answer there is false.
    EXPECT_TRUE(dialog->FormatNumber("ok", 2, 2, GuiButton::TYPE, ""));
    EXPECT_EQ(dynamic_cast<GuiText*>(dialog->FindElementById("ok", false))->GetText(), L"02");
}

} // namespace GuiDialogTestLocal

// A dialog's template may say which dialogs it is meant to lie over (a
// notice over the HUD) or under (a backdrop under every page), and a modal
// box lies over the screen it interrupts; the screen checks let such pairs
// cover each other, and no other pair.
TEST(GuiDialog, ItsTemplateSaysWhichDialogsItLiesOverOrUnder)
{
    Ro3GuiTest::GuiScope scope;
    TiXmlDocument document;
    document.Parse("<dialogs><dialog id='box' liesOver='page_# menu'/><dialog id='page_2'/>"
                   "<dialog id='backdrop' liesUnder='*'/><dialog id='hud'/><dialog id='menu'/>"
                   "<dialog id='question' modal='yes'/><dialog id='error' modal='yes'/>"
                   "<dialog id='pane_roster' liesOver='*'/><dialog id='pane_chat' liesOver='*'/></dialogs>");
    // Keyed by id, so of two dialogs with the same id only the later would remain. Declared after
    // the document, the map deletes its dialogs first.
    std::map<std::string, std::unique_ptr<Ro3::GuiDialog>> dialogs;
    // Listening starts before the dialogs are built, so that a complaint about liesOver or
    // liesUnder while the attributes are read is caught.
    LogCapture log;
    for (TiXmlElement* xml = document.RootElement()->FirstChildElement(); xml != nullptr;
         xml = xml->NextSiblingElement()) {
        // Neither a stack nor a layout is needed here, as the answers come from the attributes
        // alone.
        auto* dialog = new Ro3::GuiDialog(nullptr, xml);
        dialog->ReleaseAttributeReader();
        dialogs[xml->Attribute("id")].reset(dialog);
    }
    // Both lists are attributes of the template, read like every other.
    EXPECT_FALSE(log.Contains("undefined Attribute"));
    struct Case {
        const char* upper;
        const char* lower;
        bool liesOver;
        bool onPurpose;
    };
    // A list holds ids separated by blanks; # takes the place of a number, so page_# covers
    // page_2, and * covers every dialog. The order may come from either side: box lies over
    // backdrop because backdrop says it lies under all. In this table onPurpose holds when exactly
    // one dialog of the pair lies over the other, whichever way round they are asked.
    const Case cases[] = {
        {"box", "page_2", true, true},    {"page_2", "box", false, true},   {"box", "menu", true, true},
        {"box", "hud", false, false},     {"hud", "backdrop", true, true},  {"backdrop", "hud", false, true},
        {"hud", "menu", false, false},    {"page_2", "menu", false, false}, {"box", "backdrop", true, true},
        // A modal box lies over what it interrupts, not over another box.
        {"question", "menu", true, true}, {"menu", "question", false, true}, {"question", "error", false, false},
        // Two panes that each lie over every dialog leave open which of them
        // is on top: their cover is no purpose of either.
        {"pane_chat", "pane_roster", true, false}, {"pane_roster", "pane_chat", true, false},
        {"pane_chat", "menu", true, true},
    };
    for (const Case& c : cases) {
        // For an unknown id operator[] would add an empty entry and the call would go through a
        // null pointer, so the table may name only dialogs from the document above.
        EXPECT_EQ(dialogs[c.upper]->LiesOver(*dialogs[c.lower]), c.liesOver) << c.upper << " over " << c.lower;
        EXPECT_EQ(dialogs[c.upper]->OverlapsOnPurpose(*dialogs[c.lower]), c.onPurpose) << c.upper << " / " << c.lower;
    }
}
