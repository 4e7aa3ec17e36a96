#pragma once
// The HUD mode's nine states: each decides on activation which HUD dialogs
// show (HudMode::SetVisibleHuds) and, frame by frame, what the split card, the
// focus card and the time read-out say about the focused racer and its
// opponent. Timed states return to the racing state when they run out.
#include "modestates/HudModeBase.h"

#include <cstdint>

namespace Ro3 {

class Avatar;
class HudMode;

// Writes the HUD mode's cards; every state reaches its mode through it.
class HudStateBase : public ModeStateBase {
public:
    HudMode* GetHudMode() const;
};

class StateHudHidden : public Hud::StateHudHidden {
    RO3_DECLARE_RTTI
public:
    // Every HUD hidden.
    void OnActivation(StateMachineState* previous) override;
};

// Before the run: the reference times of the racer and its opponent from the
// ranking rows; the start key moves on to the started state.
class StateHudStarting : public HudStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    int32_t GetStartKey() const { return mStartKey; }

private:
    int32_t mStartKey = 0;
};

// The first 3 s after the start: both running times.
class StateHudStarted : public HudStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    double GetRemaining() const { return mRemaining; }

private:
    double mRemaining = 0.0;
};

// Normal racing: race time, speed, map, jump, online time-out.
class StateHudRacing : public Hud::StateHudRacing {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
};

// A checkpoint lies ahead: the opponent's time there, or the growing gap once
// the opponent has passed it.
class StateHudPreCheckpoint : public HudStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
};

// The racer passed a checkpoint before its opponent: the lead grows until the
// opponent arrives (then the freeze state) or the time runs out (5 s by default).
class StateHudCheckpointCount : public HudStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    virtual void SetDuration(double seconds) { mRemaining = seconds; }
    double GetRemaining() const { return mRemaining; }

private:
    double mRemaining = -1.0;
};

// Both passed (or no opponent): the split times and the final gap, 4 s by default.
class StateHudCheckpointFreeze : public HudStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    virtual void SetDuration(double seconds) { mRemaining = seconds; }
    virtual void SetOpponent(Avatar* opponent) { mOpponent = opponent; }
    double GetRemaining() const { return mRemaining; }
    Avatar* GetOpponent() const { return mOpponent; }

private:
    double mRemaining = -1.0;
    Avatar* mOpponent = nullptr;
};

// A newly followed racer: its card for 3 s.
class StateHudFocus : public HudStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    double GetRemaining() const { return mRemaining; }

private:
    double mRemaining = 0.0;
};

// The racer's run ended: final times and the gap.
class StateHudFinished : public HudStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
};

// Whether the opponent has passed checkpoint index by the racer's time: a
// simulated opponent by its own checkpoint mark, a recorded one by its
// recorded checkpoint times: one before the racer's time (a run without that
// checkpoint never has).
bool HudOpponentPassed(HudMode& mode, Avatar* opponent, int32_t index, int32_t racerTime);

} // namespace Ro3
