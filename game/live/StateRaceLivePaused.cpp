/*
 * Runs the pause screen of an online race and decides how the race is left or taken up again.
 * OnGuiEvent turns button ids into actions; "restart", "replay" and "game" go through Goto, which
 * for a broadcast run waits until HandleBroadcastEndAnswer has read the server's answer.
 * mEndPending marks that wait and mPendingAction keeps the button for it. In a training race Skip
 * moves mSnapshotIndex through the skier's history and restores the race from there.
 * OnDeactivation lets the race run again unless mResuming says that the countdown follows.
 */
#include "game/live/StateRaceLivePaused.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/application/SessionErrors.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/StateManager.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveBroadcastAnswer.h"
#include "game/live/LiveSessionRequest.h"
#include "gui/elements/GuiElement.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "profile/store/Profile.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceData.h"
#include "race/hud/HudMode.h"
#include "race/mode/RaceSkier.h"
#include "skier/avatar/Avatar.h"
#include "skier/skier/Skier.h"
#include "gui/dialogs/GuiDialog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLivePaused, "StateRaceLivePaused", ModeStateBase);

namespace {

Skier* LivePausedSkier(Avatar* avatar)
{
    auto* racer = dynamic_cast<RaceSkier*>(avatar);
    return racer != nullptr ? racer->GetSkier() : nullptr;
}

} // namespace

RaceLiveMode* StateRaceLivePaused::GetMode() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceLiveMode*>(manager->GetOwner()) : nullptr;
}

void StateRaceLivePaused::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    // Reset before the dialog opens, so nothing from an earlier pause, such as a waiting button or
    // a skip, reaches into this one.
    mResuming = false;
    mEndPending = false;
    mPendingAction = String();
    mSkipped = false;
    mSkipBackDown = false;
    OpenPauseDialog();
    RaceLiveMode* mode = GetMode();
    // The pause is where a private tournament's player sees the starts left.
    if (auto* hud = mode != nullptr ? dynamic_cast<HudMode*>(mode->GetHudMode()) : nullptr)
        hud->ShowStartsLeft(true);
    // An online race runs on behind the pause screen.
    if (mode != nullptr && mode->IsOfflineRace())
        mode->Pause();
}

// True only with a live mode, a training race and a skier for the player, so callers use mode and
// skier without testing them again.
bool StateRaceLivePaused::IsSkipRace()
{
    RaceLiveMode* mode = GetMode();
    return mode != nullptr && mode->IsTrainingRace() && LivePausedSkier(mode->GetPlayerAvatar()) != nullptr;
}

void StateRaceLivePaused::OpenPauseDialog()
{
    RaceLiveMode* mode = GetMode();
    if (IsSkipRace()) {
        Avatar* player = mode->GetPlayerAvatar();
        RaceData* own = player->GetRaceData();
        // Copy, frame and index are taken before any skip can change the run; the copy is null
        // when the player has no record.
        mRecordCopy = own != nullptr ? own->Clone() : Ptr<RaceData>();
        mPauseFrame = player->GetFrame();
        // Starts one past the newest snapshot, at the moment of the pause itself: with 5 snapshots
        // the index is 5, and the first skip back shows snapshot 4.
        mSnapshotIndex = LivePausedSkier(player)->GetHistoryCount();
        SetTextKey(String("race_paused_skipback_title"), String("race_paused_title"));
        if (OpenMainDialog(String("race_paused_skipback"), -1, -1, false) != nullptr) {
            UpdateSkipButtons();
            return;
        }
        // Without the skip dialog the plain pause screen below is opened instead, so the player
        // still has buttons to leave by.
        LogInfo("StateRaceLivePaused: dialog 'race_paused_skipback' missing");
    }
    if (OpenMainDialog(String("race_paused"), -1, -1, false) == nullptr)
        LogInfo("StateRaceLivePaused: dialog 'race_paused' missing");
}

void StateRaceLivePaused::UpdateSkipButtons()
{
    RaceLiveMode* mode = GetMode();
    GuiDialog* dialog = GetMainDialog();
    Skier* skier = mode != nullptr ? LivePausedSkier(mode->GetPlayerAvatar()) : nullptr;
    if (dialog == nullptr || skier == nullptr)
        return;
    const int32_t count = skier->GetHistoryCount();
    bool over = false;
    for (int32_t i = 0; i < mode->GetAvatarQuantity(); ++i) {
        Avatar* racer = mode->GetAvatar(i);
        RaceData* own = racer != nullptr ? racer->GetRaceData() : nullptr;
        if (own != nullptr && own->GetFinishState() != RaceData::RACING)
            over = true;
    }
    const SkipButtons buttons = GetSkipButtons(mSnapshotIndex, count, over);
    dialog->SetButtonDisabled(String("skipback"), buttons.backOff);
    dialog->SetButtonDisabled(String("skipforward"), buttons.forwardOff);
    const double seconds = mode->GetPlayerAvatar()->GetFrame() * RaceMode::SINGLE_STEP_SECONDS;
    // The player's frame count times the step length, in milliseconds and rounded up: 12340.2 ms
    // shows as 12341.
    RaceMenuSetText(dialog, "time", RaceModeBase::FormatTime(static_cast<int32_t>(std::ceil(seconds * 1000.0)), 3));
    GuiElement* focus = dialog->GetFocusButton();
    // Focus on "resume" is left alone. Otherwise it moves away from a button that has reached its
    // end of the history: to "skipforward" at snapshot 0, to "skipback" at the last one.
    if (focus == nullptr || focus->GetId() != "resume") {
        if (mSnapshotIndex < 1)
            dialog->FocusButtonById(String("skipforward"));
        else if (mSnapshotIndex >= count - 1)
            dialog->FocusButtonById(String("skipback"));
    }
}

// With 5 snapshots, index 0 turns back off, index 4 and the starting index 5 turn forward off, and
// 1 to 3 leave both on. With no snapshots index 0 turns both off, as 0 >= -1.
StateRaceLivePaused::SkipButtons StateRaceLivePaused::GetSkipButtons(int32_t index, int32_t count, bool over)
{
    return SkipButtons{index < 1 || over, index >= count - 1 || over};
}

void StateRaceLivePaused::Skip(bool back)
{
    RaceLiveMode* mode = GetMode();
    if (!IsSkipRace())
        return;
    Skier* skier = LivePausedSkier(mode->GetPlayerAvatar());
    const int32_t count = skier->GetHistoryCount();
    if (count <= 0)
        return;
    mSkipped = true;
    // From the starting index 5 of 5, back gives 4; from 0, back stays at 0. The control read in
    // Update does not go through the dialog's buttons, so the range has to be kept here.
    mSnapshotIndex = std::clamp(mSnapshotIndex + (back ? -1 : 1), 0, count - 1);
    mode->RestoreSnapshotOfRecord(mSnapshotIndex, mRecordCopy.Get());
    UpdateSkipButtons();
    mode->RestoreCameraChoice();
    mode->ResetAvatarTrails();
    mode->SetSingleSteps(1);
}

void StateRaceLivePaused::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    const bool down = mode->IsControlDown(RaceLiveMode::kControlSkipBack);
    // Acts on the press only: mSkipBackDown holds the state of the last frame, so a control held
    // for 30 frames steps back once.
    if (down && !mSkipBackDown && IsSkipRace())
        Skip(true);
    mSkipBackDown = down;
}

void StateRaceLivePaused::OnDeactivation(StateMachineState* next)
{
    RaceLiveMode* mode = GetMode();
    if (auto* hud = mode != nullptr ? dynamic_cast<HudMode*>(mode->GetHudMode()) : nullptr)
        hud->ShowStartsLeft(false);
    // OnResume sets mResuming before it changes to the countdown, which keeps Resume() from
    // running here. A fallen skier goes to racing without a countdown, so there the flag stays
    // false and the race is resumed at this point.
    if (mode != nullptr && !mResuming)
        mode->Resume();
    mRecordCopy = nullptr;
    ModeStateBase::OnDeactivation(next);
}

void StateRaceLivePaused::OnResume()
{
    RaceLiveMode* mode = GetMode();
    // A run whose broadcast is being ended goes nowhere but where it was left for.
    if (mode == nullptr || mEndPending)
        return;
    Avatar* player = mode->GetPlayerAvatar();
    if (player != nullptr && player->IsFallen()) {
        mResuming = false;
        mode->ChangeToRacing();
        return;
    }
    mResuming = true;
    mode->ChangeToResume();
}

void StateRaceLivePaused::OnRestart()
{
    if (RaceLiveMode* mode = GetMode())
        mode->RestartRace();
}

void StateRaceLivePaused::OnReplay()
{
    if (RaceLiveMode* mode = GetMode()) {
        mode->ReleaseHud();
        mode->ChangeToReplay(0);
    }
}

void StateRaceLivePaused::OnGame()
{
    if (RaceLiveMode* mode = GetMode()) {
        mode->ReleaseHud();
        mode->ChangeToStartMenu();
    }
}

// A known id gives true even when nothing was opened, as with "menu" when the application is no
// Game. A missing mode and an unknown or empty id give false, which HandleBroadcastEndAnswer shows
// as a network error.
bool StateRaceLivePaused::Goto(const String& id)
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return false;
    if (id == "restart") {
        OnRestart();
    } else if (id == "replay") {
        OnReplay();
    } else if (id == "game") {
        OnGame();
    } else if (id == "menu") {
        // The menu ends this race, so the game opens it after the frame.
        if (auto* game = dynamic_cast<Game*>(GetSystemApplication()))
            game->RequestMenu();
    } else {
        LogError("StateRaceLivePaused::Goto() to undefined: %s", id.GetText());
        return false;
    }
    return true;
}

void StateRaceLivePaused::OnGuiEvent(GuiElement* element)
{
    const String id = element != nullptr ? element->GetId() : String();
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    if (id == "restart" || id == "replay" || id == "game") {
        // While the end's answer is awaited further presses are dropped, so the run is not added
        // to the statistics again and the waiting button is not replaced.
        if (mEndPending)
            return;
        Avatar* player = mode->GetPlayerAvatar();
        mode->AddStatistics(player != nullptr ? player->GetRaceData() : nullptr);
        // The watchers of the broadcast learn that the run ended before the
        // race goes elsewhere.
        if (IsBroadcastRun() && SendBroadcastEnd(player)) {
            mPendingAction = id;
            return;
        }
        // Reached at once when the run is no broadcast or its end could not be sent: the button
        // then acts without waiting.
        Goto(id);
        return;
    }
    if (id == "cancel") {
        mPendingAction = String();
        Goto(String("menu"));
        return;
    }
    if (id == "retry") {
        // Sends again only for a button that waits and while no answer is due. The statistics were
        // added on the button's press and are not touched here.
        if (!mEndPending && !mPendingAction.IsEmpty() && !SendBroadcastEnd(mode->GetPlayerAvatar()))
            ShowBox(String("networkbox"), String("message_network_error"));
        return;
    }
    if (id == "menu") {
        Goto(id);
        return;
    }
    if (id == "resume") {
        // The run goes on from the snapshot shown: what was recorded after
        // it is cut from every racer still running.
        if (IsSkipRace() && !mEndPending) {
            for (int32_t i = 0; i < mode->GetAvatarQuantity(); ++i) {
                Avatar* racer = mode->GetAvatar(i);
                Skier* skier = LivePausedSkier(racer);
                if (skier != nullptr && RaceLiveMode::IsAvatarRunning(racer))
                    skier->TruncateAfterRewind();
            }
            // Ending on the frame of the pause does not count as a skip: with mPauseFrame 900,
            // resuming at frame 900 clears mSkipped, at 840 keeps it.
            if (mSkipped)
                mSkipped = mode->GetPlayerAvatar()->GetFrame() != mPauseFrame;
        }
        OnResume();
        return;
    }
    if (id == "skipback" || id == "skipforward") {
        Skip(id == "skipback");
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

bool StateRaceLivePaused::IsBroadcastRun()
{
    Application* application = GetSystemApplication();
    RaceLiveMode* mode = GetMode();
    return application != nullptr && application->IsBroadcastClient() && mode != nullptr && mode->IsRaceType2();
}

bool StateRaceLivePaused::SendBatch(CommandBatch* batch)
{
    return SendLiveSessionRequest(batch, this, "StateRaceLivePaused");
}

bool StateRaceLivePaused::SendBroadcastEnd(Avatar* avatar)
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr || !IsBroadcastRun())
        return false;
    RaceData* own = avatar != nullptr ? avatar->GetRaceData() : nullptr;
    int32_t state = own != nullptr ? own->GetFinishState() : RaceData::STOPPED;
    // The run is left unfinished: the watchers see it stop.
    if (state == RaceData::RACING)
        state = RaceData::STOPPED;
    Profile* profile = RaceMenuProfile();
    const std::wstring nick = profile != nullptr ? profile->GetNickname() : std::wstring();
    auto* batch = new CommandBatch();
    // The final block covers no range, so first and count are 0, and its text is the finish state
    // as a decimal number. It stands before the stop command, in the same batch.
    batch->Add(new CommandBroadcastSendData(this, mode->GetBroadcastId(), nick, 0, 0,
                                            String(std::to_string(state).c_str())));
    batch->Add(new CommandBroadcastStop(this, mode->GetBroadcastId(), nick));
    mEndPending = SendBatch(batch);
    return mEndPending;
}

void StateRaceLivePaused::ShowBox(const String& box, const String& message)
{
    CloseMainDialog();
    SetTextKey(box + "_message", message);
    OpenMainDialog(box, -1, -1, false);
}

bool StateRaceLivePaused::HandleBroadcastEndAnswer(SessionEvent* answer)
{
    mEndPending = false;
    LiveBroadcastAnswer reader(*this, GetMode());
    switch (reader.Read(*answer, {String("tvconnectionstop")}, true)) {
    case LiveBroadcastAnswer::SUCCEEDED: {
        // Copied out first, since Goto takes its id by reference and the member is emptied before
        // the call.
        const String action = mPendingAction;
        mPendingAction = String();
        if (!Goto(action))
            reader.ShowNetworkError();
        break;
    }
    // mPendingAction is kept here, so "retry" can send the end again for the same button.
    case LiveBroadcastAnswer::REFUSED:
        reader.ShowRefusal();
        break;
    default:
        break;
    }
    return true;
}

bool StateRaceLivePaused::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<SessionEvent*>(event);
    if (answer != nullptr && answer->GetUserData() == this && mEndPending)
        return HandleBroadcastEndAnswer(answer);
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) &&
        key.key == RaceLiveMode::kKeyEscape && key.state == 0) {
        OnResume();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

} // namespace Ro3
