#pragma once
// The online race's start house: the player's skier is made (named by the
// profile's nick, in the profile's look) and waits until the player pushes
// off with the start key (control 2). The race never starts by itself: a race
// other than a training race that waits past its server game's deadline is
// disqualified with the time-out title, a private tournament goes to its
// ranking instead. A start key held in the first second waits while textures
// are still being prepared, so the run does not begin behind a stalled frame.
#include "race/states/StateStarting.h"

#include <cstdint>

namespace Ro3 {

class RaceLiveMode;

class StateRaceLiveStarting : public StateStarting {
    RO3_DECLARE_RTTI
public:
    // Seconds after activation from which the start key starts the race even
    // while textures are still being prepared.
    static constexpr double kTextureWaitSeconds = 1.0;

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    // The player's skier of the active profile.
    void CreateRacers() override;

    // The latest whole second of application time the race may start.
    virtual int32_t GetDeadline() { return mDeadline; }
    // The edition's sponsor suit and helmet the player's skier wears are
    // seen once at each start: the GUI ads "skier_ads_<edition>_<dress style>"
    // and "helmet_ads_<edition>_<helmet style>" that the player's ad profile
    // knows each book one instant visibility. The styles are corrected as the
    // skier model corrects them, so the count names what is worn.
    virtual void CountSkierAds();

    RaceLiveMode* GetMode() const;
    double GetTimeSinceActivation() const { return mTimeSinceActivation; }

protected:
    // Pushes off: a private tournament's start counted, physics started, the
    // controls read afresh, on to the racing state.
    virtual void PushOff();

private:
    int32_t mDeadline = 0;
    int32_t mStartKey = -1;
    double mTimeSinceActivation = 0.0;
};

} // namespace Ro3
