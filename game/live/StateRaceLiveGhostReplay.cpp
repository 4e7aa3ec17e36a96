/*
 * Edits the list of racers while a replay is running and restarts the replay to match. AddGhost
 * and OnRemove note the current frame, bring the mode's race data up to date, change it and open
 * the wait box. The restart itself happens later in Update, when the box's animation is done.
 * Until then mWaitDialog marks a restart as pending, and mSavedFrame holds the frame to return to.
 * Refresh redraws the rows afterwards.
 */
#include "game/live/StateRaceLiveGhostReplay.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "game/RaceLiveMode.h"
#include "game/live/StateRaceLiveGhostVideoMenu.h"
#include "game/live/StateRaceLiveReplay.h"
#include "gui/dialogs/GuiDialog.h"
#include "net/records/PlayerInfo.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveGhostReplay, "StateRaceLiveGhostReplay", StateGhostReplay);

namespace {

std::wstring LiveGhostReplayNick(RaceDataBase* record)
{
    auto* player = record != nullptr ? dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()) : nullptr;
    return player != nullptr ? player->GetNick() : std::wstring();
}

} // namespace

void StateRaceLiveGhostReplay::OnActivation(StateMachineState* previous)
{
    // State left from an earlier visit is cleared before the base class activates, so that Update
    // finds no pending restart.
    mWaitDialog = nullptr;
    mSavedFrame = 0;
    StateGhostReplay::OnActivation(previous);
}

void StateRaceLiveGhostReplay::OnDeactivation(StateMachineState* next)
{
    // Leaving while the box is open closes it and drops the pending restart.
    if (mWaitDialog != nullptr)
        CloseDialog(mWaitDialog, -1);
    mWaitDialog = nullptr;
    StateGhostReplay::OnDeactivation(next);
}

int32_t StateRaceLiveGhostReplay::GetCurrentFrame()
{
    auto* mode = dynamic_cast<RaceMode*>(GetMode());
    Avatar* first = mode != nullptr && mode->GetAvatarQuantity() > 0 ? mode->GetAvatar(0) : nullptr;
    return first != nullptr ? first->GetFrame() : -1;
}

void StateRaceLiveGhostReplay::OpenWaitBox()
{
    SetTextKey(String("monolog_message"), String("message_pleasewait"));
    // A further change while the box is open reuses it, so one restart covers both changes.
    if (mWaitDialog == nullptr)
        mWaitDialog = OpenDialog(String("monolog"), -1, -1, false, false);
}

void StateRaceLiveGhostReplay::Update(double frameTime)
{
    StateGhostReplay::Update(frameTime);
    if (mWaitDialog == nullptr)
        return;
    Application* application = GetSystemApplication();
    // Nothing is restarted until the animator reports its end; the box is therefore visible before
    // the restart begins.
    if (!mWaitDialog->AdvanceAnimator(application != nullptr ? application->GetTime() : 0.0))
        return;
    RaceModeBase* mode = GetMode();
    auto* replay = mode != nullptr ? dynamic_cast<StateRaceLiveReplay*>(mode->GetStateReplay()) : nullptr;
    if (replay != nullptr) {
        // The pause state is read before Restart, so that JumpToFrame receives the state the
        // viewer had chosen, whatever the restart does to it.
        const bool paused = mode->IsPaused();
        replay->Restart();
        replay->JumpToFrame(mSavedFrame, paused);
    }
    // The box is closed even when there was no replay state to restart, otherwise it would stay
    // open and this step would repeat in each update.
    CloseDialog(mWaitDialog, -1);
    mWaitDialog = nullptr;
    Refresh();
}

void StateRaceLiveGhostReplay::Refresh()
{
    auto* mode = dynamic_cast<RaceMode*>(GetMode());
    GuiDialog* dialog = GetMainDialog();
    auto* replay = mode != nullptr ? dynamic_cast<StateRaceLiveReplay*>(mode->GetStateReplay()) : nullptr;
    if (mode != nullptr && dialog != nullptr) {
        for (int32_t i = 0; i < kGhostRows; ++i) {
            const std::string n = std::to_string(i);
            const bool shown = i < GetGhostCount();
            RaceMenuSetHidden(dialog, ("ghostentry" + n).c_str(), !shown);
            if (!shown)
                continue;
            // The row number doubles as the avatar index, so list and racers must have the same
            // order.
            Avatar* racer = mode->GetAvatar(i);
            RaceData* record = racer != nullptr ? racer->GetRecordedRaceData() : nullptr;
            StateRaceLiveGhostVideoMenu::ShowGhostRow(dialog, i, record, mode);
            dialog->SetButtonSelected(String(("focus" + n).c_str()), racer != nullptr && racer == mode->GetFocusAvatar());
            // The replayed run's own racers stay; added ghosts can go.
            const bool ownRacer = replay != nullptr && record != nullptr &&
                                  replay->FindRacerEntry(LiveGhostReplayNick(record), record->GetDataType(),
                                                         record->GetFinalTime());
            // A racer counts as the run's own when nick, data type and final time all match an
            // entry of the replay. Without a replay state or a record the button remains visible.
            RaceMenuSetHidden(dialog, ("remove" + n).c_str(), ownRacer);
        }
    }
    StateGhostReplay::Refresh();
}

bool StateRaceLiveGhostReplay::AddGhost(RaceDataBase* record)
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return false;
    // The frame has to be taken before the list changes, while the first racer still stands where
    // the viewer was.
    mSavedFrame = GetCurrentFrame();
    mode->FillRaceDataFromAvatars(false);
    // A refused ghost opens no box, so no restart follows and the replay runs on.
    if (!StateGhostReplay::AddGhost(record))
        return false;
    OpenWaitBox();
    return true;
}

void StateRaceLiveGhostReplay::OnRemove(int32_t index)
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr || index < 0 || index >= GetGhostCount())
        return;
    mSavedFrame = GetCurrentFrame();
    // The race data is refilled from the avatars first, so that the index of the clicked row also
    // names the right record for removal.
    mode->FillRaceDataFromAvatars(false);
    mode->RemoveRaceDataAt(index);
    OpenWaitBox();
}

void StateRaceLiveGhostReplay::OnFocus(int32_t index)
{
    auto* mode = dynamic_cast<RaceMode*>(GetMode());
    Avatar* racer = mode != nullptr ? mode->GetAvatar(index) : nullptr;
    if (racer == nullptr)
        return;
    // The focus is set before the camera choice is restored, so that the restored camera applies
    // to the new racer.
    mode->SetFocusAvatar(racer);
    mode->RestoreCameraChoice();
}

bool StateRaceLiveGhostReplay::IsGhostPresent(RaceDataBase* record)
{
    auto* mode = dynamic_cast<RaceMode*>(GetMode());
    if (record == nullptr || mode == nullptr)
        return false;
    // All three values must match: the same player with the same data type but another final time
    // is a different ghost and can still be added. Records without a PlayerInfo compare by an
    // empty nick.
    const std::wstring nick = LiveGhostReplayNick(record);
    for (int32_t i = 0; i < mode->GetAvatarQuantity(); ++i) {
        Avatar* racer = mode->GetAvatar(i);
        RaceData* replayed = racer != nullptr ? racer->GetRecordedRaceData() : nullptr;
        if (replayed != nullptr && LiveGhostReplayNick(replayed) == nick &&
            replayed->GetDataType() == record->GetDataType() && replayed->GetFinalTime() == record->GetFinalTime())
            return true;
    }
    return false;
}

} // namespace Ro3
