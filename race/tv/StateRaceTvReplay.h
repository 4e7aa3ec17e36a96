#pragma once
// The TV mode's replay of the fetched run(s) while the capture writes images:
// the game's replay (which starts the racers' physics, so the replayed racer
// skis its run), except that the job ends when the followed racer (the
// mode's focus avatar) stops, not when the replay's end timers run out.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "race/states/StateRaceReplay.h"

namespace Ro3 {

class RaceDataBase;

class StateRaceTvReplay : public StateRaceReplay {
    RO3_DECLARE_RTTI
public:
    // The mode's ghost list becomes these runs (a null one is left out).
    virtual void SetRaceDataPair(RaceDataBase* first, RaceDataBase* second);

    // The replay of the ghost list; the first racer is followed when none is.
    void OnActivation(StateMachineState* previous) override;
    // The followed racer's stop starts the next job; the rest is the replay's.
    bool HandleEvent(Event* event) override;

private:
    Array<Ptr<RaceDataBase>> mRuns;
};

} // namespace Ro3
