#pragma once
// The online race's pause screen ("race_paused"): a training or other offline
// race stands still behind it, an online race runs on. "resume" or Escape
// counts back into the race (at once when the player's skier lies fallen),
// "restart" starts the run again, "replay" shows the replay, "game" goes back
// to the race's start menu and "menu" to the game's main menu; each way out
// but the countdown lets the race run again. A run left by "restart",
// "replay" or "game" goes into the player statistics.
//
// The engine's pause state has no screen of its own yet, so this one stands
// on the mode-state base and takes its place in the race's paused slot.
#include "modestates/ModeStateBase.h"

#include <cstdint>

namespace Ro3 {

class RaceLiveMode;

class StateRaceLivePaused : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    // Back into the race: the countdown, or racing at once for a fallen skier.
    virtual void OnResume();
    // The action of a pause-screen button; false (logged) for an unknown one.
    virtual bool Goto(const String& id);

    RaceLiveMode* GetMode() const;
    bool IsResuming() const { return mResuming; }

private:
    bool mResuming = false;
};

} // namespace Ro3
