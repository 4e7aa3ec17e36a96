#pragma once
// The online race while the player's skier runs: the player's controls are
// polled every frame (steering, camera, other racers, restart), a race other
// than a training race ends disqualified when its server game's deadline
// passes (a private tournament goes to its ranking), and the end of the
// player's run decides the next state: disqualified when the run did not
// finish, the result of a training race, or the sending of any other run to
// the server. Each ended run of the player's goes into the player statistics.
#include "race/states/StateRacing.h"

#include <cstdint>

namespace Ro3 {

class Avatar;
class RaceLiveMode;

class StateRaceLiveRacing : public StateRacing {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool OnCheckpointEvent(Event* event) override;
    bool OnFinishedEvent(Event* event) override;
    bool OnStoppedEvent(Event* event) override;

    virtual int32_t GetDeadline() { return mDeadline; }

    RaceLiveMode* GetMode() const;
    Avatar* GetOpponent() const { return mOpponent; }
    int32_t GetStoppedCount() const { return mStoppedCount; }
    // The followed racer's race time at its last checkpoint, milliseconds.
    int32_t GetLastCheckpointTime() const { return mLastCheckpointTime; }

private:
    Avatar* mOpponent = nullptr;
    int32_t mDeadline = 0;
    int32_t mStoppedCount = 0;
    int32_t mLastCheckpointTime = 0;
    bool mSkipBackDown = false;
};

} // namespace Ro3
