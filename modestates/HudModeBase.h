#pragma once
// The engine's base of the head-up display over a race: a mode that runs
// beside the race mode with its own GUI stack for the HUD dialogs, and two
// engine states, the racing display and the hidden display. The hidden flag
// only keeps the regular drawing from drawing the HUD (a race that records a
// video draws it itself, into the picture); the states keep running.
#include "app/modes/Mode.h"
#include "modestates/ModeStateBase.h"

namespace Ro3 {

namespace Hud {

// The display while a race runs; a derived HUD replaces it with its own.
class StateHudRacing : public ModeStateBase {
    RO3_DECLARE_RTTI
};

// No HUD shown.
class StateHudHidden : public ModeStateBase {
    RO3_DECLARE_RTTI
};

} // namespace Hud

class HudModeBase : public Mode {
    RO3_DECLARE_RTTI
public:
    HudModeBase();

    // The Mode part, then the hidden and the racing state registered, in this order.
    void Initialize() override;
    // DrawAlways unless hidden.
    void Draw() override;
    // A fresh opening (no initial state given) starts in the hidden state; a
    // re-opening with a state keeps it.
    void OnActivation(StateMachineState* initialState) override;
    void OnDeactivation() override;

    virtual void EmptyHook();
    // The GUI stack, then every state from the bottom up, whatever the hidden flag.
    virtual void DrawAlways();
    virtual void SetHidden(bool hidden);
    bool IsHidden() const { return mHidden; }
    // What the race mode calls while it records a video.
    void SetDrawSuppressed(bool suppressed) { SetHidden(suppressed); }

    virtual StateMachineState* CreateHudHidden();
    virtual StateMachineState* CreateHudRacing();
    virtual ModeState* GetHudHidden();
    virtual ModeState* GetHudRacing();
    virtual void GoToHudHidden();
    virtual void GoToHudRacing();

private:
    bool mHidden;
};

} // namespace Ro3
