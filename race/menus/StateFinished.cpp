/*
 * Leads the player from the end of a run to the result dialog and carries out the choice made
 * there. Activation starts a delay; when it ends, ShowResult opens one box per call, and each
 * "okay" click calls it again until the result dialog is reached. Bonus code, messages and
 * remaining time come from the send-game state if that was the previous state. Clicks meet in
 * HandleClick, which may store one in mPendingEvent, push the leave-match state and let OnResume
 * repeat it.
 */
#include "race/menus/StateFinished.h"

#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "net/protocol/Protocol.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/MatchStates.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/menus/StateSendGame.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateFinished, "Ro3::Race.StateFinished", ModeStateHelp);

namespace {
constexpr int32_t kFinishedEscapeKey = 16;
constexpr int32_t kFinishedF5Key = 4;
} // namespace

StateFinished::StateFinished()
    : mResultDelay(0.0), mTimeLeft(0.0), mInternational(false), mMessageIndex(0), mBonusCodeShown(false),
      mHasMatchResult(false)
{
}

RaceModeBase* StateFinished::GetMode() const { return RaceMenuMode(this); }

// Without a mode the answer is true, so callers still have to check the mode themselves.
bool StateFinished::HasHelp() const
{
    RaceModeBase* mode = GetMode();
    return mode == nullptr || !mode->IsTrainingRace();
}

// The type check makes the static_cast valid. A run that came from another state yields null, and
// then there is neither bonus code nor message to show.
StateSendGame* StateFinished::GetSendGameState() const
{
    StateMachineState* previous = GetPreviousState();
    return previous != nullptr && previous->IsDerived(StateSendGame::TYPE) ? static_cast<StateSendGame*>(previous)
                                                                          : nullptr;
}

// The training test comes first, so a training race gets its own dialog whatever the race type
// says.
String StateFinished::GetResultDialogName() const
{
    RaceModeBase* mode = GetMode();
    if (mode != nullptr && mode->IsTrainingRace())
        return "race_result_train";
    if (mode != nullptr && mode->IsRaceType1())
        return "race_result_friendmatch";
    return "race_result";
}

void StateFinished::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    mPendingEvent = String();
    mMessageIndex = 0;
    mBonusCodeShown = false;
    mResultDelay = GetResultDelay();
    Profile* profile = RaceMenuProfile();
    mInternational = profile != nullptr && profile->GetRanking() == 1;
    mTimeLeft = 0.0;
    // HandleClick asks this flag and not the pointer, so the match result has to be set before
    // activation for a click to leave the match first.
    mHasMatchResult = static_cast<bool>(mMatchResult);
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    // Other race types keep 0 here, and Update leaves their time alone.
    if (StateSendGame* sent = GetSendGameState(); sent != nullptr && mode->IsRaceType8())
        mTimeLeft = sent->GetPrivateTournamentTimeLeft();
    if (mode->IsTrainingRace())
        OnTrainingFinished();
    // Update calls ShowResult only when a positive delay runs out, so an override of
    // GetResultDelay that returns 0 or less needs the call here.
    if (mResultDelay <= 0.0)
        ShowResult();
}

void StateFinished::OnDeactivation(StateMachineState* next)
{
    mMatchResult = nullptr;
    ModeStateHelp::OnDeactivation(next);
}

void StateFinished::OnResume(StateMachineState* popped)
{
    ModeStateHelp::OnResume(popped);
    if (popped != nullptr && popped->IsDerived(StateLeaveMatch::TYPE) && !mPendingEvent.IsEmpty()) {
        const String click = mPendingEvent;
        // Cleared first: the click may open the menu, which ends the race.
        mPendingEvent = String();
        // Passing true keeps HandleClick from pushing the leave-match state a second time for the
        // same click.
        HandleClick(click, true);
    }
}

void StateFinished::Update(double frameTime)
{
    ModeStateHelp::Update(frameTime);
    // With 0.010 s left and a frame of 0.016 s the delay falls to -0.006, is set to 0 and the
    // result is shown; later frames skip the block.
    if (mResultDelay > 0.0) {
        mResultDelay -= frameTime;
        if (mResultDelay <= 0.0) {
            mResultDelay = 0.0;
            ShowResult();
        }
    }
    RaceModeBase* mode = GetMode();
    if (mode == nullptr || !mode->IsRaceType8() || mTimeLeft < 0.0)
        return;
    // The time runs on while no result dialog is open; only the texts wait for one. The cast cuts
    // fractions, so 59.9 s is formatted as 59. The frame that takes the time below zero writes the
    // closing texts, and the check above ends the work for later frames.
    mTimeLeft -= frameTime;
    GuiDialog* dialog = FindDialog("race_result");
    if (dialog == nullptr)
        return;
    if (mTimeLeft >= 0.0) {
        RaceMenuSetText(dialog, "remaining", RaceModeBase::FormatHours(static_cast<int32_t>(mTimeLeft)));
    } else {
        RaceMenuSetText(dialog, "remaining_title", RaceMenuText("dialog_race_isover"));
        RaceMenuSetText(dialog, "remaining", std::wstring());
    }
}

// Made to be called repeatedly. With a bonus code and two messages the first three calls open
// boxes and the fourth opens the result dialog. Calls after that reopen the result dialog, which
// the ranking buttons use to refresh it. Training races skip the boxes.
void StateFinished::ShowResult()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->ReleaseHud();
    if (mode->IsTrainingRace()) {
        ShowTrainingResult();
        return;
    }
    if (!ShowNextMessage())
        ShowResultDialog();
}

bool StateFinished::ShowNextMessage()
{
    StateSendGame* sent = GetSendGameState();
    if (sent == nullptr)
        return false;
    if (!mBonusCodeShown) {
        // Set before the code is looked at, so an empty code is also tested just once per
        // activation.
        mBonusCodeShown = true;
        const std::wstring& code = sent->GetBonusCode();
        if (!code.empty()) {
            const std::wstring format = RaceMenuTextOrEmpty("message_bonuscode");
            // A missing format text falls back to the bare code, which is why the lookup here is
            // the one that returns empty and not the key.
            const std::wstring text = format.empty() ? code : RaceMenuReplaceAll(format, L"[bonuscode]", code);
            RaceMenuOpenBox(this, "ad_bonuscodebox", text, true);
            return true;
        }
    }
    const std::vector<std::wstring>& messages = sent->GetMessages();
    // With two messages the indexes 0 and 1 open a box; index 2 fails the test and the caller goes
    // on to the result dialog.
    if (mMessageIndex >= 0 && mMessageIndex < static_cast<int32_t>(messages.size())) {
        RaceMenuOpenBox(this, "messagebox", messages[mMessageIndex], true);
        ++mMessageIndex;
        return true;
    }
    return false;
}

// Works on the main dialog, so it has to come after OpenMainDialog.
void StateFinished::HideSaveInReplay()
{
    RaceModeBase* mode = GetMode();
    if (mode != nullptr && mode->IsReplay())
        RaceMenuSetHidden(GetMainDialog(), "saverace", true);
}

void StateFinished::ShowTrainingResult()
{
    OpenMainDialog(GetResultDialogName(), -1, -1, true);
    HideSaveInReplay();
}

void StateFinished::ShowAutoHelp()
{
    Profile* profile = RaceMenuProfile();
    Application* application = GetSystemApplication();
    if (profile == nullptr || application == nullptr || !HasHelp() || !profile->ShouldShowHelpBox(GetStateName()))
        return;
    std::wstring text;
    // The text itself is not used here: the lookup only tests that the string table has a help
    // text for this state, so that no box opens without one.
    if (!LookUpString(text, String("helpbox_") + GetStateName()))
        return;
    if (auto* common = dynamic_cast<CommonModeAccess*>(application->GetCommonMode()))
        common->ShowHelpBox(GetStateName());
}

void StateFinished::ShowResultDialog()
{
    if (HasHelp())
        ShowHelpButton();
    GuiDialog* dialog = OpenMainDialog(GetResultDialogName(), -1, -1, true);
    ShowAutoHelp();
    HideSaveInReplay();
    RaceModeBase* mode = GetMode();
    if (dialog == nullptr || mode == nullptr)
        return;
    dialog->SetButtonSelected(mInternational ? "international" : "national", true);
    // Race type 8 shows its remaining time in place of the choice between national and
    // international ranking; the other types get both time texts blanked.
    if (mode->IsRaceType8()) {
        RaceMenuSetHidden(dialog, "international", true);
        RaceMenuSetHidden(dialog, "national", true);
        RaceMenuSetText(dialog, "remaining", RaceModeBase::FormatHours(static_cast<int32_t>(mTimeLeft)));
        RaceMenuSetText(dialog, "remaining_title", RaceMenuText("dialog_time_remaining"));
    } else {
        RaceMenuSetText(dialog, "remaining", std::wstring());
        RaceMenuSetText(dialog, "remaining_title", std::wstring());
    }
    Protocol* protocol = RaceMenuProtocol();
    // Only a protocol that carries match records knows the match's date and id.
    if (protocol != nullptr && protocol->UsesNamedValues() && !mMatchResult) {
        RaceMenuSetDisabled(dialog, "replay", true);
        RaceMenuSetText(dialog, "matchid_value", L"n/a");
        RaceMenuSetHidden(dialog, "date", true);
    }
}

void StateFinished::OnReplay()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->OnLeaveRun();
    mode->ChangeToReplay(0);
}

void StateFinished::OnMenu()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->OnLeaveToMenu();
    mode->OpenMainMenu();
}

void StateFinished::OnRestart()
{
    if (RaceModeBase* mode = GetMode())
        mode->RestartRace();
}

// Called from OnActivation, so the training race is saved before a result is shown, even while the
// delay still runs.
void StateFinished::OnTrainingFinished()
{
    if (RaceModeBase* mode = GetMode())
        mode->SaveTrainingRace();
}

bool StateFinished::HandleEvent(Event* event)
{
    KeyEventFields key;
    if (RaceMenuReadKey(event, key) && key.device == 0 && key.state == 0) {
        if (key.key != kFinishedEscapeKey) {
            // The restart key is a binding of the player's profile: a device
            // code, so the event's key is translated by the platform first.
            System* system = GetSystem();
            const int32_t restart = GetRestartKey();
            const int32_t deviceKey = system != nullptr ? system->KeyToDeviceKey(key.device, key.key) : -1;
            // Device 0 is the only one to get here, so the sum is the plain device code: code 19
            // gives 19 + 256 * 0 = 19. GetRestartKey returns -1 unless overridden, and then no key
            // restarts.
            if (restart >= 0 && deviceKey >= 0 && deviceKey + 256 * key.device == restart) {
                OnRestart();
                return true;
            }
            if (RaceMenuIsDeveloper() && key.key == kFinishedF5Key) {
                ShowResult();
                return true;
            }
        } else if (mResultDelay > 0.0) {
            // Zeroed first, or Update would call ShowResult again when the delay ran out. With no
            // delay left, the key goes to the base class.
            mResultDelay = 0.0;
            ShowResult();
            return true;
        }
    }
    return ModeStateHelp::HandleEvent(event);
}

void StateFinished::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr) {
        ModeStateHelp::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    // These are the ids HandleClick knows. A new button has to be added in both places, or its
    // click goes to the base class or has no effect.
    if (id == "okay" || id == "replay" || id == "restart" || id == "menu" || id == "startmenu" || id == "game" ||
        id == "national" || id == "international" || id == "saverace")
        HandleClick(id, false);
    else
        ModeStateHelp::OnGuiEvent(element);
}

void StateFinished::HandleClick(const String& id, bool matchLeft)
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    // Only these three ids leave an online match first, and only on the player's own click, not on
    // the repeat from OnResume. The id is stored before the push because OnResume does nothing
    // when it finds none.
    if ((id == "restart" || id == "menu" || id == "replay") && !matchLeft && mPendingEvent.IsEmpty() &&
        mode->IsOnlineRace() && mHasMatchResult) {
        mPendingEvent = id;
        mode->PushLeaveMatch();
        return;
    }
    if (id == "okay") {
        ShowResult();
    } else if (id == "replay") {
        OnReplay();
    } else if (id == "restart") {
        OnRestart();
    } else if (id == "menu") {
        OnMenu();
    } else if (id == "startmenu" || id == "game") {
        mode->OnLeaveRun();
        mode->ChangeToStartMenu();
    } else if (id == "national" || id == "international") {
        mInternational = id == "international";
        Profile* profile = RaceMenuProfile();
        const int32_t wanted = mInternational ? 1 : 0;
        // Ranking 1 stands for international and 0 for national. A click on the ranking already
        // stored in the profile changes nothing there and does not reopen the dialog.
        if (profile != nullptr && profile->GetRanking() != wanted) {
            profile->SetRanking(wanted);
            ShowResult();
        }
    } else if (id == "saverace") {
        String text;
        RaceDataBase* run = mode->GetLiveRaceData();
        // Without live race data the save state is still pushed, with an empty text.
        if (run != nullptr)
            mode->SerializeRaceData(Ptr<RaceDataBase>(run), text);
        mode->PushSaveRace(text);
    }
}

} // namespace Ro3
