#pragma once
// A machine of states, the base of every mode. Updates run through its stack
// from the bottom up, drawing from the bottom up, events from the top down.
// OnActivation and OnDeactivation are the entry and exit of the whole machine;
// OnStateEntered and OnStateLeaving are hooks around its state changes.
#include "core/objects/Ptr.h"
#include "core/objects/RttiObject.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class Event;
class StateMachineState;
class StateManager;

class StateMachine : public RttiObject {
    RO3_DECLARE_RTTI
public:
    StateMachine();
    ~StateMachine() override;
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Machines have nothing to copy.
    void CopyFrom(const RttiObject& other) override;
    // Modes create and register their states here.
    virtual void Initialize();
    // The bottom state's Update, which passes it up the stack.
    virtual void Update(double frameTime);
    // DrawGui of every state from the bottom up.
    virtual void Draw();
    // Offers the event to the top state, then to each lower one, until one takes it.
    virtual bool HandleEvent(Event* event);
    // The bottom state's ReplaceTokens, which passes it up the stack.
    virtual void ReplaceTokens(std::wstring& text);
    virtual void RegisterState(StateMachineState* state);
    // Gives the state this machine's manager without registering it.
    virtual void AttachState(StateMachineState* state);
    virtual int32_t GetStateCount() const;
    virtual StateMachineState* GetStateBelow(StateMachineState* state) const;
    virtual StateMachineState* GetBottomState() const;
    virtual StateMachineState* GetStateAbove(StateMachineState* state) const;
    // True when the top state has the state's type record.
    virtual bool IsActiveState(const StateMachineState* state) const;
    virtual bool IsActiveType(const Rtti& type) const;
    // True when some state on the stack derives from the state's type record.
    virtual bool HasStateOfType(const StateMachineState* state) const;
    virtual StateMachineState* GetTopState() const;
    virtual void Dump() const;
    virtual void ChangeState(StateMachineState* state);
    // The registered state of the type (null, after an error, when there is none), changed to.
    virtual StateMachineState* ChangeStateByType(const Rtti& type);
    // Pops quietly until the state's type is active; then the state is
    // deactivated and re-activated with the last popped state as its previous one.
    virtual void PopToState(StateMachineState* state);
    virtual void PushState(StateMachineState* state);
    virtual void PopState();
    virtual Ptr<StateMachineState> PopStateQuiet();
    // Null when the index is outside the stack.
    virtual StateMachineState* GetStateAt(int32_t index) const;
    virtual void IdleHook();
    // Entry of the machine: changes to the initial state when one is given.
    virtual void OnActivation(StateMachineState* initialState);
    // Exit of the machine: every state is popped and deactivated.
    virtual void OnDeactivation();
    virtual void OnStateEntered(StateMachineState* state);
    virtual void OnStateLeaving(StateMachineState* state);

    StateManager* GetStateManager() const { return mStateManager; }

private:
    StateManager* mStateManager;
};

} // namespace Ro3
