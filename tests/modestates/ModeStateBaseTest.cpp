/*
 * Checks how ModeStateBase manages its dialogs and its place in the state stack: when a dialog
 * gets the one named background under it, how the two are closed, how the main dialog is replaced,
 * how texts reach a dialog, and where unhandled actions go. TwoStates supplies a recording mode
 * with a lower state entered and an upper one ready to be pushed. Most checks compare the ids of a
 * state's open dialogs from bottom to top. The Scope, which carries the dialog definitions, has to
 * exist before the states that open them.
 */
#include "modestates/ModeStateBase.h"

#include "modestates/ModeStatesTestSupport.h"
#include "support/LogCapture.h"
#include "gui/text/GuiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ModeStateBaseTestLocal {

using namespace Ro3;
using namespace Ro3ModeStatesTest;

const char* kGui = "<gui>"
                   "<dialog id='screen' width='0.5'><button id='go'/></dialog>"
                   "<dialog id='plain' width='0.5'><button id='ok'/></dialog>"
                   "<dialog id='second' width='0.5'><button id='yes'/></dialog>"
                   "<dialog id='background' width='1'/>"
                   "<dialog id='texts' width='0.5'><p id='shown'/><p id='other'/></dialog>"
                   "</gui>";

class LowerState : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // Notes the element and then calls the base method, which hands the action further down.
    // Without that call the action would end here and never reach the mode.
    void OnElementAction(GuiElement* element) override
    {
        reached.push_back(element->GetId().GetText());
        ModeStateBase::OnElementAction(element);
    }
    std::vector<std::string> reached;
};
RO3_IMPLEMENT_RTTI(LowerState, "Test.ModeStateBaseLower", ModeStateBase);

// Adds no handling of its own, so an action given to it follows the base class's path straight
// away.
class UpperState : public ModeStateBase {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(UpperState, "Test.ModeStateBaseUpper", ModeStateBase);

class OtherMode : public RecordingMode {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(OtherMode, "Test.ModeStateBaseOtherMode", Mode);

// A mode with a lower and an upper state; the lower one is entered.
struct TwoStates {
    TwoStates()
    {
        lower = new LowerState();
        upper = new UpperState();
        mode.RegisterState(lower);
        mode.RegisterState(upper);
        // The mode is activated directly and not through an application, so the destructor ends it
        // the same way with OnDeactivation().
        mode.OnActivation(lower);
    }
    ~TwoStates() { mode.OnDeactivation(); }

    RecordingMode mode;
    LowerState* lower = nullptr;
    UpperState* upper = nullptr;
};

TEST(ModeStateBase, BackgroundGoesUnderTheFirstDialogOnlyWhenADialogIsVisibleBelow)
{
    // One row is one situation. A background needs both a dialog in the state below and the flag,
    // so the rows take away one condition at a time.
    struct Case {
        const char* name;
        bool dialogBelow;
        bool backgroundFlag;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing below", false, true, {"plain"}},
        {"a dialog below", true, true, {"background", "plain"}},
        {"a dialog below, no flag", true, false, {"plain"}},
    };
    for (const Case& c : cases) {
        Scope scope(kGui);
        TwoStates states;
        if (c.dialogBelow) {
            ASSERT_NE(states.lower->OpenDialog("screen", 0, -1, false, false), nullptr);
        }
        // Pushing leaves the lower state on the stack with its dialog still open, which is what
        // the upper state then finds below it.
        states.mode.PushState(states.upper);
        // The second argument is the focus mode, here 0, and the fourth is the flag that allows a
        // background. It is the first dialog of the upper state, so what lies below decides.
        EXPECT_NE(states.upper->OpenDialog("plain", 0, -1, c.backgroundFlag, false), nullptr) << c.name;
        EXPECT_EQ(DialogIds(states.upper->GetOpenDialogs()), c.expected) << c.name;
    }
}

TEST(ModeStateBase, ADialogOfAnEarlierModeCountsAsVisibleBelow)
{
    Scope scope(kGui);
    OtherMode earlier;
    LowerState* shown = new LowerState();
    earlier.RegisterState(shown);
    scope.application.OpenMode(&earlier, shown);
    TwoStates later;
    scope.application.OpenMode(&later.mode, later.upper);
    // The earlier mode is open but shows no dialog yet, so the flag alone brings no background.
    EXPECT_NE(later.upper->OpenDialog("plain", 0, -1, true, false), nullptr);
    EXPECT_EQ(DialogIds(later.upper->GetOpenDialogs()), std::vector<std::string>{"plain"});
    // Closing everything makes the next dialog the first one of this state again; otherwise the
    // rule for later dialogs would apply and focus mode 0 would give no background.
    later.upper->CloseAllDialogs();

    // The dialog is opened in a state of the other mode, so the search for something visible below
    // must go past the upper state's own mode.
    ASSERT_NE(shown->OpenDialog("screen", 0, -1, false, false), nullptr);
    EXPECT_NE(later.upper->OpenDialog("plain", 0, -1, true, false), nullptr);
    EXPECT_EQ(DialogIds(later.upper->GetOpenDialogs()), (std::vector<std::string>{"background", "plain"}));
    // Both modes are local objects, so the application closes them before they go out of scope.
    scope.application.CloseAllModes();
}

TEST(ModeStateBase, LaterDialogsGetABackgroundOnlyWithFocusModeOne)
{
    Scope scope(kGui);
    TwoStates states;
    // First dialog of the lowest state: there is nothing below it, so it gets no background
    // although the flag is set. The second one gets none because its focus mode is 0.
    states.lower->OpenDialog("plain", 0, -1, true, false);
    states.lower->OpenDialog("second", 0, -1, true, false);
    EXPECT_EQ(DialogIds(states.lower->GetOpenDialogs()), (std::vector<std::string>{"plain", "second"}));
    // Focus mode 1 on a later dialog puts the background directly under it, above the dialogs that
    // were already open.
    states.lower->OpenDialog("screen", 1, -1, true, false);
    EXPECT_EQ(DialogIds(states.lower->GetOpenDialogs()),
              (std::vector<std::string>{"plain", "second", "background", "screen"}));
    // A background that is asked for itself gets none under it.
    states.lower->OpenDialog("background", 1, -1, true, false);
    // Four dialogs were open and one is added, giving five; with a background of its own it would
    // be six.
    EXPECT_EQ(states.lower->GetOpenDialogs().size(), 5u);
}

TEST(ModeStateBase, TheBackgroundKeepsNoFocusAndOnlyFocusModeOneAsksForIt)
{
    // Both the background and one dialog keep the focus by their own setting.
    const char* modalGui = "<gui>"
                           "<dialog id='plain' width='0.5'><button id='ok'/></dialog>"
                           "<dialog id='keeper' width='0.5' modal='yes'><button id='yes'/></dialog>"
                           "<dialog id='screen' width='0.5'><button id='go'/></dialog>"
                           "<dialog id='background' width='1' modal='yes'/>"
                           "</gui>";
    Scope scope(modalGui);
    TwoStates states;
    states.lower->OpenDialog("plain", 0, -1, true, false);
    // Focus mode -1 keeps the dialog's own setting, even one that keeps the
    // focus: no background for it.
    GuiDialog* keeper = states.lower->OpenDialog("keeper", -1, -1, true, false);
    ASSERT_NE(keeper, nullptr);
    EXPECT_TRUE(keeper->IsModal());
    EXPECT_EQ(DialogIds(states.lower->GetOpenDialogs()), (std::vector<std::string>{"plain", "keeper"}));
    // This dialog has no modal setting in its definition, so it is focus mode 1 that makes it keep
    // the focus.
    GuiDialog* screen = states.lower->OpenDialog("screen", 1, -1, true, false);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->IsModal());
    ASSERT_EQ(DialogIds(states.lower->GetOpenDialogs()),
              (std::vector<std::string>{"plain", "keeper", "background", "screen"}));
    // The background lets the focus move on, whatever its own setting says.
    EXPECT_FALSE(states.lower->GetOpenDialogs()[2]->IsModal());
}

TEST(ModeStateBase, ClosingADialogTakesItsBackgroundButNotTheOtherWayRound)
{
    Scope scope(kGui);
    TwoStates states;
    states.lower->OpenDialog("plain", 0, -1, false, false);
    GuiDialog* screen = states.lower->OpenDialog("screen", 1, -1, true, false);
    ASSERT_EQ(DialogIds(states.lower->GetOpenDialogs()), (std::vector<std::string>{"plain", "background", "screen"}));
    // The background opened for this dialog goes with it, so both ids disappear and the dialog
    // opened earlier stays.
    states.lower->CloseDialog(screen, -1);
    EXPECT_EQ(DialogIds(states.lower->GetOpenDialogs()), std::vector<std::string>{"plain"});

    states.lower->OpenDialog("screen", 1, -1, true, false);
    // Closing the background by its name removes just that one; the dialog it was opened for
    // remains.
    states.lower->CloseDialogByName("background", -1);
    EXPECT_EQ(DialogIds(states.lower->GetOpenDialogs()), (std::vector<std::string>{"plain", "screen"}));

    // A null dialog is accepted and changes nothing: the two open dialogs are still there.
    states.lower->CloseDialog(nullptr, -1);
    EXPECT_EQ(states.lower->GetOpenDialogs().size(), 2u);
}

TEST(ModeStateBase, AFailedOpenTakesBackTheBackgroundItOpened)
{
    Scope scope(kGui);
    TwoStates states;
    states.lower->OpenDialog("plain", 0, -1, false, false);
    // Focus mode 1 with the flag over an open dialog calls for a background. Since the dialog
    // itself cannot be opened, the result is null and the list must be as it was before the call.
    EXPECT_EQ(states.lower->OpenDialog("missing", 1, -1, true, false), nullptr);
    EXPECT_EQ(DialogIds(states.lower->GetOpenDialogs()), std::vector<std::string>{"plain"});
}

TEST(ModeStateBase, TheMainDialogIsReplacedAndForgottenWhenClosed)
{
    Scope scope(kGui);
    TwoStates states;
    GuiDialog* first = states.lower->OpenMainDialog("plain", 0, -1, false);
    ASSERT_NE(first, nullptr);
    // Opening a new main dialog closes the earlier one, so the first pointer must not be used
    // after this line.
    GuiDialog* second = states.lower->OpenMainDialog("second", 0, -1, false);
    EXPECT_EQ(states.lower->GetMainDialog(), second);
    EXPECT_EQ(DialogIds(states.lower->GetOpenDialogs()), std::vector<std::string>{"second"});
    // The dialog that is open is the second one, not the one named here, so it is closed. The
    // state must drop its main dialog pointer too, or it would point to a closed dialog.
    states.lower->CloseDialogsExcept("plain");
    EXPECT_EQ(states.lower->GetMainDialog(), nullptr);
    EXPECT_TRUE(states.lower->GetOpenDialogs().empty());
    EXPECT_EQ(states.lower->OpenMainDialog("missing", 0, -1, false), nullptr);
    EXPECT_EQ(states.lower->GetMainDialog(), nullptr);
}

TEST(ModeStateBase, SetPreviousStateTakesOnlyStates)
{
    Scope scope(kGui);
    TwoStates states;
    states.mode.PushState(states.upper);
    EXPECT_EQ(states.upper->GetPreviousState(), states.lower);

    // Capture begins after the push, so the counts below cover just the calls made here.
    LogCapture log;
    Ptr<Event> notAState(new Event());
    states.upper->SetPreviousState(notAState.Get());
    EXPECT_EQ(states.upper->GetPreviousState(), nullptr);
    EXPECT_EQ(log.Count("ModeStateBase::SetPreviousState() bad state"), 1);

    // A real state is set first so that the null which follows has something to clear.
    states.upper->SetPreviousState(states.lower);
    // Null is a valid way to clear the previous state, so the count of messages stays at 1; an
    // object of the wrong type also clears it but is logged.
    states.upper->SetPreviousState(nullptr);
    EXPECT_EQ(states.upper->GetPreviousState(), nullptr);
    EXPECT_EQ(log.Count("ModeStateBase::SetPreviousState() bad state"), 1);
}

TEST(ModeStateBase, TokenTextsReachTheNextDialogOnly)
{
    Scope scope(kGui, "<strings><group><s id='shown'></s></group></strings>");
    TwoStates states;
    // The text is stored in the state before any dialog is open and is applied to the element with
    // this id when the next one opens.
    states.lower->SetTextInt("shown", -5);
    GuiDialog* dialog = states.lower->OpenMainDialog("texts", 0, -1, false);
    auto* shown = dynamic_cast<GuiText*>(FindElement(dialog, "shown"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetText(), L"-5");
    // The main dialog clears the tokens: the next one shows none.
    dialog = states.lower->OpenMainDialog("texts", 0, -1, false);
    EXPECT_EQ(dynamic_cast<GuiText*>(FindElement(dialog, "shown"))->GetText(), L"");
}

TEST(ModeStateBase, PlainTextsAreShownAsTheyStand)
{
    Scope scope(kGui);
    TwoStates states;
    const std::wstring fromServer = L"<b>bold</b> <red>x</red>";
    // Both elements get the same string, one through each method, so any difference in what they
    // show comes from how the text is treated.
    states.lower->SetText("other", fromServer);
    states.lower->SetPlainText("shown", fromServer);
    GuiDialog* dialog = states.lower->OpenMainDialog("texts", 0, -1, false);
    // Markup in a token text is read; in a plain one it stays text.
    EXPECT_EQ(dynamic_cast<GuiText*>(FindElement(dialog, "other"))->GetText(), L"bold x");
    EXPECT_EQ(dynamic_cast<GuiText*>(FindElement(dialog, "shown"))->GetText(), fromServer);
    // This call works on a dialog that is already open and takes effect at once. It returns true
    // when the element is found and false when the dialog has none with that id.
    EXPECT_TRUE(SetPlainElementText(dialog, "other", L"<i>y</i>"));
    EXPECT_EQ(dynamic_cast<GuiText*>(FindElement(dialog, "other"))->GetText(), L"<i>y</i>");
    EXPECT_FALSE(SetPlainElementText(dialog, "absent", L"z"));
}

TEST(ModeStateBase, UnhandledElementsGoDownTheStackToTheMode)
{
    Scope scope(kGui);
    TwoStates states;
    states.mode.PushState(states.upper);
    GuiDialog* dialog = states.upper->OpenDialog("plain", 0, -1, false, false);
    // The action is given to the top state by hand. It passes through the lower state, which notes
    // it, and ends in the mode, so the same id shows up in both lists.
    states.upper->OnElementAction(FindElement(dialog, "ok"));
    EXPECT_EQ(states.lower->reached, std::vector<std::string>{"ok"});
    EXPECT_EQ(states.mode.actions, std::vector<std::string>{"ok"});
}

TEST(ModeStateBase, ActivationAndDeactivationCloseTheDialogs)
{
    Scope scope(kGui);
    TwoStates states;
    states.lower->OpenDialog("plain", 0, -1, false, false);
    // Unlike a push, a change leaves the lower state, which closes its dialogs, and the entered
    // state still remembers where it came from.
    states.mode.ChangeState(states.upper);
    EXPECT_TRUE(states.lower->GetOpenDialogs().empty());
    EXPECT_EQ(states.upper->GetPreviousState(), states.lower);
}

} // namespace ModeStateBaseTestLocal
