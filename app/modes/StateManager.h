#pragma once
// The states of one machine: a registry with one state per type record, which
// keeps every registered state alive, and the stack of active states (index 0
// the bottom, the last entry the top, the active state).
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/objects/Ptr.h"
#include "core/objects/Rtti.h"

#include <cstdint>

namespace Ro3 {

class StateMachine;
class StateMachineState;

class StateManager {
public:
    explicit StateManager(StateMachine* owner);
    // Releases the stack and the registry; states that live on forget this manager.
    virtual ~StateManager();
    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;

    // On an empty stack the state becomes the only entry; otherwise it replaces
    // the top. A state that already lies lower on the stack is refused with an
    // error and the stack stays as it is: one state twice on the stack would
    // pass its updates round in a circle. Changing to the top state itself
    // deactivates and re-activates it. Returns the state, or null when refused.
    virtual StateMachineState* ChangeState(StateMachineState* state);
    // ChangeState with the registered state of the type; null and an error when
    // the type is not registered.
    virtual StateMachineState* ChangeStateByType(const Rtti& type);

    // Gives the state this manager and registers it under its type record; a
    // type already registered keeps its first state.
    void RegisterState(StateMachineState* state);
    // The registered state of the type; null and an error when there is none.
    StateMachineState* GetState(const Rtti& type);
    // The registered state of the type or null, without logging.
    StateMachineState* FindState(const Rtti& type);

    // Over the top, which is suspended; a state already on the stack is refused.
    void PushState(StateMachineState* state);
    // Deactivates and removes the top; the state beneath resumes.
    void PopState();
    // Like PopState, but the state beneath is not told; returns the popped state.
    Ptr<StateMachineState> PopStateQuiet();

    // The entry right above the state (by identity), or null for the top or an absent state.
    StateMachineState* GetStateAbove(const StateMachineState* state) const;
    // Searching from the top down to index 1 for the first entry of the state's
    // type: the entry right beneath it, or null.
    StateMachineState* GetStateBelow(const StateMachineState* state) const;
    // True when the state lies on the stack below the top.
    bool LiesBelowTop(const StateMachineState* state) const;
    bool IsOnStack(const StateMachineState* state) const;

    int32_t GetStateCount() const { return mStack.GetQuantity(); }
    // Null when the index is outside the stack.
    StateMachineState* GetStateAt(int32_t index) const;
    StateMachineState* GetTopState() const;
    StateMachineState* GetBottomState() const;
    StateMachine* GetOwner() const { return mOwner; }

    // Logs "state [i]: <type>" at info level for every entry from the top down.
    void Dump() const;

private:
    StateMachine* mOwner;
    Array<Ptr<StateMachineState>> mStack;
    HashTable<const Rtti*, Ptr<StateMachineState>> mRegistry;
};

} // namespace Ro3
