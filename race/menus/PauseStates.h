#pragma once
// The pause screen and the countdown back into the race. An offline race is
// frozen while paused and stays frozen through the 3-second countdown; an
// online race runs on behind the pause screen and resumes at once.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class RaceModeBase;

class StatePaused : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StatePaused();

    void OnActivation(StateMachineState* previous) override;
    // Every way out but the countdown unfreezes the race at once.
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    virtual void OpenPauseDialog(const String& name);
    virtual void OnResume();

    bool IsResuming() const { return mResuming; }

private:
    bool mResuming;
};

class StateResume : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateResume();

    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;

    virtual RaceModeBase* GetMode() const;
    virtual double GetCountdown() const { return 3.0; }
    virtual void OnCountdownDone();

    double GetTimeLeft() const { return mCountdown; }

private:
    void ShowCountdown(int32_t value);

    double mCountdown;
};

} // namespace Ro3
