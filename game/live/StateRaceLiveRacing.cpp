#include "game/live/StateRaceLiveRacing.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/RaceLiveMode.h"
#include "game/live/StateRaceLiveStarting.h"
#include "gui/stack/GuiStack.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveRacing, "StateRaceLiveRacing", StateRacing);

RaceLiveMode* StateRaceLiveRacing::GetMode() const { return dynamic_cast<RaceLiveMode*>(GetRaceMode()); }

void StateRaceLiveRacing::OnActivation(StateMachineState* previous)
{
    StateRacing::OnActivation(previous);
    RaceLiveMode* mode = GetMode();
    if (auto* starting = dynamic_cast<StateRaceLiveStarting*>(previous))
        mDeadline = starting->GetDeadline();
    mStoppedCount = 0;
    mSkipBackDown = false;
    mOpponent = nullptr;
    if (mode == nullptr)
        return;
    if (mode->GetAvatarQuantity() >= 2)
        mOpponent = mode->GetAvatar(1);
    // The run's frame and physics timings start with the run.
    mode->ClearTimings();
}

void StateRaceLiveRacing::OnDeactivation(StateMachineState* next)
{
    if (System* system = GetSystem())
        system->ShowCursor(true);
    StateRacing::OnDeactivation(next);
}

void StateRaceLiveRacing::Update(double frameTime)
{
    StateRacing::Update(frameTime);
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    if (!mode->IsTrainingRace()) {
        Application* application = GetSystemApplication();
        const double now = application != nullptr ? application->GetTime() : 0.0;
        if (static_cast<int64_t>(mDeadline) - static_cast<int64_t>(RaceModeBase::ToWholeSeconds(now)) < 0) {
            if (mode->IsRaceType8()) {
                mode->Pause();
                mode->ChangeToFinishPt();
            } else {
                if (GuiStack* stack = GetDialogStack())
                    stack->SetTokenAlias(String("race_disqualified_title"), String("message_passed_timeout"));
                mode->ChangeToDisqualified();
            }
            return;
        }
    }
    mode->PollControls();
    // A restart or a state change in the poll leaves this state.
    if (mode->GetTopState() != this)
        return;
    const bool skipBack = mode->IsControlDown(RaceLiveMode::kControlSkipBack);
    if (skipBack && !mSkipBackDown && mStoppedCount == 0 && mode->GetRaceType() == 0)
        LogInfo("StateRaceLiveRacing: skip back");
    mSkipBackDown = skipBack;
}

bool StateRaceLiveRacing::OnCheckpointEvent(Event* event)
{
    auto* checkpoint = dynamic_cast<RaceCheckpointEvent*>(event);
    RaceLiveMode* mode = GetMode();
    if (checkpoint != nullptr && mode != nullptr && checkpoint->GetRacer() != nullptr &&
        checkpoint->GetRacer() == mode->GetFocusAvatar())
        mLastCheckpointTime = checkpoint->GetRacer()->GetFinalTime();
    return true;
}

bool StateRaceLiveRacing::OnStoppedEvent(Event* /*event*/)
{
    ++mStoppedCount;
    return true;
}

bool StateRaceLiveRacing::OnFinishedEvent(Event* event)
{
    ++mStoppedCount;
    auto* stopped = dynamic_cast<RaceStoppedEvent*>(event);
    RaceLiveMode* mode = GetMode();
    if (stopped == nullptr || mode == nullptr || stopped->GetRacer() == nullptr ||
        stopped->GetRacer() != mode->GetFocusAvatar())
        return true;
    RaceData* record = stopped->GetRaceData();
    mode->AddStatistics(record);
    if (mode->IsTrainingRace())
        mode->SaveTrainingRace();
    if (record == nullptr || record->GetFinishState() != RaceData::FINISHED) {
        LogInfo("StateRaceLiveRacing: the player's run ended unfinished (state %d)",
                record != nullptr ? record->GetFinishState() : -1);
        mode->ChangeToDisqualified();
        return true;
    }
    LogInfo("StateRaceLiveRacing: the player finished in %d ms", record->GetFinalTime());
    mode->SetFocusAvatar(stopped->GetRacer());
    mode->RestoreCameraChoice();
    if (mode->IsTrainingRace())
        mode->ChangeToFinished();
    else
        mode->ChangeToSendGame();
    return true;
}

} // namespace Ro3
