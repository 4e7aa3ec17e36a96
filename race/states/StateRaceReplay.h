#pragma once
// The game's layer under its replay states (the online replay, the TV replay
// and the money-race replays derive from it; it is never made on its own): a
// restart also starts the race clock again, follows the racer the profile
// chose for videos, shows the HUD from the start and restarts the physics;
// snapshots keep the race's jump read-out. While it runs the menu music
// plays in place of the race music.
#include "race/states/StateReplay.h"

#include <memory>

namespace Ro3 {

class RaceDataBase;
class RaceMode;

class StateRaceReplay : public StateReplay {
    RO3_DECLARE_RTTI
public:
    struct Snapshot {
        uint8_t landed = 0;
        double jumpLength = 0.0;
        int32_t jumpTime = 0;
    };

    // The replay's restart, then: race clock 0; the profile's video racer
    // (0 when beyond the racers) becomes the focus racer, with the camera
    // chosen for videos; the HUD again from its start; the physics restarted.
    void Restart() override;
    // The replay's activation, then the race music stops and the menu music plays.
    void OnActivation(StateMachineState* previous) override;
    // The menu music stops and the race music plays again, then the replay's deactivation.
    void OnDeactivation(StateMachineState* next) override;

    virtual std::unique_ptr<Snapshot> CreateSnapshot();
    virtual void RestoreSnapshot(const Snapshot& snapshot);
    // The mode's ghost list becomes the two records, in order (the TV replay).
    virtual void SetRaceDataPair(RaceDataBase* first, RaceDataBase* second);

    RaceMode* GetGameRaceMode() const;
};

} // namespace Ro3
