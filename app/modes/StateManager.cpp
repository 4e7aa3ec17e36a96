/*
 * Keeps a machine's states in two containers: a registry looked up by type record, and a stack
 * whose last entry is the active state. Registering does not put a state on the stack, and a state
 * can stand there without being registered. Changes, pushes and pops wrap their edit of the stack
 * in hooks of the states involved: the leaving or covered state is told before the edit, the
 * entering or resumed one after it. Local pointers hold the states meanwhile, because the edit may
 * drop the stack's reference to them.
 */
#include "app/modes/StateManager.h"

#include "app/modes/StateMachineState.h"
#include "core/system/Log.h"

namespace Ro3 {

namespace {
constexpr int32_t kRegistryBuckets = 128;
} // namespace

StateManager::StateManager(StateMachine* owner) : mOwner(owner), mStack(0, 1), mRegistry(kRegistryBuckets) {}

StateManager::~StateManager()
{
    // A state that someone else still holds must not reach back into a deleted manager.
    for (const Ptr<StateMachineState>& state : mStack)
        if (state && state->GetStateManager() == this)
            state->SetStateManager(nullptr);
    // The key doubles as the cursor: GetFirst sets it and GetNext moves on from it.
    const Rtti* type = nullptr;
    for (Ptr<StateMachineState>* state = mRegistry.GetFirst(&type); state != nullptr;
         state = mRegistry.GetNext(&type))
        if (*state && (*state)->GetStateManager() == this)
            (*state)->SetStateManager(nullptr);
    // Emptied only after both loops, since dropping a reference may delete the state it points to.
    mStack.SetQuantity(0);
    mRegistry.RemoveAll();
}

void StateManager::RegisterState(StateMachineState* state)
{
    if (state == nullptr)
        return;
    // Held until the end, so that a refused state of count 0 is released only here.
    Ptr<StateMachineState> held = state;
    state->SetStateManager(this);
    mRegistry.Insert(&state->GetType(), held);
}

StateMachineState* StateManager::FindState(const Rtti& type)
{
    Ptr<StateMachineState>* state = mRegistry.Find(&type);
    return state != nullptr ? state->Get() : nullptr;
}

StateMachineState* StateManager::GetState(const Rtti& type)
{
    StateMachineState* state = FindState(type);
    if (state == nullptr)
        LogError("StateManager::GetState() type %s not found!", type.GetName());
    return state;
}

StateMachineState* StateManager::ChangeState(StateMachineState* state)
{
    if (state == nullptr) {
        LogError("StateManager::ChangeState: state is null");
        return nullptr;
    }
    // Keeps the state alive until the stack has its own reference.
    Ptr<StateMachineState> held = state;
    if (mStack.GetQuantity() == 0) {
        mStack.Append(held);
        state->OnActivation(nullptr);
        return state;
    }
    if (LiesBelowTop(state)) {
        LogError("StateManager::ChangeState, type %s already on stack", state->GetType().GetName());
        return nullptr;
    }
    // With A below B, changing to C runs B's OnDeactivation(C), puts C in B's place and runs C's
    // OnActivation(B); A is not told. The old top is held because the replacement drops the
    // stack's reference before the last hook uses it.
    Ptr<StateMachineState> old = GetTopState();
    old->OnDeactivation(state);
    // Asked again because the hook may have emptied the stack, which would make the index -1.
    if (mStack.GetQuantity() == 0)
        mStack.Append(held);
    else
        mStack[mStack.GetQuantity() - 1] = held;
    state->OnActivation(old);
    return state;
}

StateMachineState* StateManager::ChangeStateByType(const Rtti& type)
{
    StateMachineState* state = FindState(type);
    if (state == nullptr) {
        LogError("StateManager::ChangeState, type %s not registered", type.GetName());
        return nullptr;
    }
    return ChangeState(state);
}

void StateManager::PushState(StateMachineState* state)
{
    if (state == nullptr)
        return;
    // The first state has nothing to suspend, so it enters as a change and its OnActivation gets
    // null.
    if (mStack.GetQuantity() == 0) {
        ChangeState(state);
        return;
    }
    if (IsOnStack(state)) {
        LogError("StateManager::PushState() state %s already on stack", state->GetType().GetName());
        return;
    }
    Ptr<StateMachineState> held = state;
    Ptr<StateMachineState> top = GetTopState();
    top->OnSuspend(state);
    // During OnSuspend the old state is still the top; during OnActivation the new one already is.
    mStack.Append(held);
    state->OnActivation(top);
}

void StateManager::PopState()
{
    const int32_t count = mStack.GetQuantity();
    if (count == 0)
        return;
    // Held past the removal, as OnResume still receives it.
    Ptr<StateMachineState> top = mStack[count - 1];
    if (count == 1) {
        top->OnDeactivation(nullptr);
        mStack.RemoveAt(mStack.GetQuantity() - 1);
        return;
    }
    Ptr<StateMachineState> below = mStack[count - 2];
    top->OnDeactivation(below);
    mStack.RemoveAt(mStack.GetQuantity() - 1);
    below->OnResume(top);
}

Ptr<StateMachineState> StateManager::PopStateQuiet()
{
    const int32_t count = mStack.GetQuantity();
    if (count == 0)
        return nullptr;
    Ptr<StateMachineState> top = mStack[count - 1];
    top->OnDeactivation(count >= 2 ? mStack[count - 2].Get() : nullptr);
    mStack.RemoveAt(mStack.GetQuantity() - 1);
    return top;
}

StateMachineState* StateManager::GetStateAbove(const StateMachineState* state) const
{
    const int32_t count = mStack.GetQuantity();
    // For a stack A, B, C from the bottom up, A gives B and C gives null.
    for (int32_t i = 0; i < count; ++i) {
        if (mStack[i].Get() == state)
            return i + 1 < count ? mStack[i + 1].Get() : nullptr;
    }
    return nullptr;
}

StateMachineState* StateManager::GetStateBelow(const StateMachineState* state) const
{
    if (state == nullptr)
        return nullptr;
    // Matches by type, not identity: with X1, Y, X2 on the stack and both X of one type, asking
    // for X1 stops at X2 and gives Y. Index 0 is left out because nothing lies beneath it.
    for (int32_t i = mStack.GetQuantity() - 1; i >= 1; --i) {
        if (mStack[i]->IsExactly(state->GetType()))
            return mStack[i - 1].Get();
    }
    return nullptr;
}

bool StateManager::LiesBelowTop(const StateMachineState* state) const
{
    for (int32_t i = 0; i + 1 < mStack.GetQuantity(); ++i)
        if (mStack[i].Get() == state)
            return true;
    return false;
}

bool StateManager::IsOnStack(const StateMachineState* state) const
{
    for (const Ptr<StateMachineState>& entry : mStack)
        if (entry.Get() == state)
            return true;
    return false;
}

StateMachineState* StateManager::GetStateAt(int32_t index) const
{
    if (index < 0 || index >= mStack.GetQuantity())
        return nullptr;
    return mStack[index].Get();
}

StateMachineState* StateManager::GetTopState() const
{
    const int32_t count = mStack.GetQuantity();
    return count > 0 ? mStack[count - 1].Get() : nullptr;
}

StateMachineState* StateManager::GetBottomState() const
{
    return mStack.GetQuantity() > 0 ? mStack[0].Get() : nullptr;
}

void StateManager::Dump() const
{
    for (int32_t i = mStack.GetQuantity() - 1; i >= 0; --i)
        LogInfo("state [%d]: %s", i, mStack[i] ? mStack[i]->GetType().GetName() : "(none)");
}

} // namespace Ro3
