/*
 * Replays the fetched runs for the capture and moves to the next job when the followed racer
 * stops. The runs are held here as well as in the mode's ghost list, because activation may have
 * to fill that list again. SetRaceDataPair therefore has to come before activation.
 */
#include "race/tv/StateRaceTvReplay.h"

#include "race/events/RaceEvents.h"
#include "race/records/RaceDataBase.h"
#include "race/tv/RaceTvMode.h"
#include "app/modes/StateManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceTvReplay, "StateRaceTvReplay", StateRaceReplay);

namespace {

RaceTvMode* ReplayTvMode(const StateMachineState* state)
{
    StateManager* manager = state->GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceTvMode*>(manager->GetOwner()) : nullptr;
}

} // namespace

void StateRaceTvReplay::SetRaceDataPair(RaceDataBase* first, RaceDataBase* second)
{
    mRuns.SetQuantity(0);
    for (RaceDataBase* run : {first, second}) {
        if (run != nullptr)
            mRuns.Append(Ptr<RaceDataBase>(run));
    }
    RaceTvMode* mode = ReplayTvMode(this);
    if (mode == nullptr)
        return;
    mode->ClearRaceData();
    for (int32_t i = 0; i < mRuns.GetQuantity(); ++i)
        mode->AddRaceData(mRuns[i].Get());
}

void StateRaceTvReplay::OnActivation(StateMachineState* previous)
{
    StateRaceReplay::OnActivation(previous);
    RaceTvMode* mode = ReplayTvMode(this);
    if (mode == nullptr)
        return;
    // The replay keeps only the first run when it comes from a state other
    // than the start menu; the job replays every run it fetched.
    if (mode->GetAvatarQuantity() < mRuns.GetQuantity()) {
        // With two runs but one avatar, 1 < 2 holds: the list is rebuilt from mRuns before
        // Restart, which needs both runs in place.
        mode->RemoveAvatars();
        mode->ClearRaceData();
        for (int32_t i = 0; i < mRuns.GetQuantity(); ++i)
            mode->AddRaceData(mRuns[i].Get());
        Restart();
    }
    if (mode->GetFocusAvatar() == nullptr)
        mode->SetFocusAvatar(mode->GetAvatar(0));
}

bool StateRaceTvReplay::HandleEvent(Event* event)
{
    auto* stopped = dynamic_cast<RaceStoppedEvent*>(event);
    if (stopped == nullptr)
        return StateRaceReplay::HandleEvent(event);
    RaceTvMode* mode = ReplayTvMode(this);
    if (mode != nullptr && stopped->GetRacer() != nullptr && stopped->GetRacer() == mode->GetFocusAvatar())
        mode->NextJob();
    // Every stop event ends here, even one from a racer that is not followed, so the base replay
    // never acts on it.
    return true;
}

} // namespace Ro3
