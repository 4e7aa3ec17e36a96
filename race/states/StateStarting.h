#pragma once
// The race state before the run: the ghosts and racers are set up, an
// optional countdown runs (its "race_starting" dialog lights a lamp image ten
// times a second), and Escape leaves an offline race for the start menu or
// toggles the give-up box of an online one. The engine's countdown is 0 s,
// so it leaves the start to the states built on it. It shows the race's HUD
// in its starting display.
#include "core/containers/Array.h"
#include "modestates/ModeStateHelp.h"

#include <cstdint>

namespace Ro3 {

class GuiElement;
class RaceModeBase;

class StateStarting : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    // The base name followed by the race type's suffix; empty for race types without help.
    String GetStateName() const override;

    // Asks the mode to go on with its racing state.
    virtual void StartRace();
    // The countdown set for this state (0 unless SetCountdownLength).
    virtual double GetCountdownLength();
    // The game's offline races count down 3 s before the run.
    void SetCountdownLength(double seconds) { mCountdownLength = seconds; }
    // Opens "race_starting" and hides its odd images.
    virtual void ShowCountdown();
    // A hook for the states that make their own racers.
    virtual void CreateRacers();
    virtual void OnEscape();

    RaceModeBase* GetRaceMode() const;
    double GetRemaining() const { return mRemaining; }
    int32_t GetTimeToBeat() const { return mTimeToBeat; }
    const Array<GuiElement*>& GetCountdownImages() const { return mCountdownImages; }

private:
    double mRemaining = 0.0;
    double mCountdownLength = 0.0;
    int32_t mTimeToBeat = 0;
    Array<GuiElement*> mCountdownImages{0, 1};
};

} // namespace Ro3
