#pragma once
// One state of a state machine: a screen of a mode. It is active while it is
// the top of its machine's stack, suspended (still updated and drawn, but not
// offered events first) while others stand above it. Update and ReplaceTokens
// pass the call on to the state directly above, so an override that does not
// call the base ends the chain there.
#include "core/objects/Object.h"

#include <string>

namespace Ro3 {

class Event;
class StateManager;

class StateMachineState : public Object {
    RO3_DECLARE_RTTI
public:
    StateMachineState();
    ~StateMachineState() override;

    // States have nothing to copy.
    void CopyFrom(const RttiObject& other) override;

    virtual void SetStateManager(StateManager* manager);
    // Logs "OnActivation:   <type>" on "statechange"; previous may be null.
    virtual void OnActivation(StateMachineState* previous);
    // Logs "OnDeactivation: <type>" on "statechange"; next may be null.
    virtual void OnDeactivation(StateMachineState* next);
    // Another state was pushed over this one.
    virtual void OnSuspend(StateMachineState* pushed);
    // The state above this one was popped.
    virtual void OnResume(StateMachineState* popped);
    virtual void DrawGui();
    virtual bool HandleEvent(Event* event);
    // An event the state takes before its open modal box does (whose keys it
    // would otherwise hold); true when taken. Nothing by default.
    virtual bool HandleEventBeforeBox(Event* /*event*/) { return false; }
    virtual void Update(double frameTime);
    virtual void ReplaceTokens(std::wstring& text);

    StateManager* GetStateManager() const { return mStateManager; }

protected:
    StateManager* mStateManager;
};

} // namespace Ro3
