#pragma once
// The race state while racers run: the cursor is hidden and popups wait, a
// released Escape pauses, and the engine's race events go to three hooks.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class RaceModeBase;

class StateRacing : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;

    // Changes the mode to its paused state; true (the key is used up).
    virtual bool OnEscape();
    // Each true: the event is used up.
    virtual bool OnCheckpointEvent(Event* event);
    virtual bool OnFinishedEvent(Event* event);
    virtual bool OnStoppedEvent(Event* event);

    RaceModeBase* GetRaceMode() const;
};

} // namespace Ro3
