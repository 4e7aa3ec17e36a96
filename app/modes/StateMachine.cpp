#include "app/modes/StateMachine.h"

#include "app/modes/GuiInputRouting.h"
#include "app/modes/ModeState.h"
#include "app/modes/StateMachineState.h"
#include "app/modes/StateManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMachine, "Ro3.StateMachine", RttiObject);

StateMachine::StateMachine() : mStateManager(new StateManager(this)) {}

StateMachine::~StateMachine() { delete mStateManager; }

void StateMachine::CopyFrom(const RttiObject& /*other*/) {}

void StateMachine::Initialize() {}

void StateMachine::Update(double frameTime)
{
    Ptr<StateMachineState> bottom = GetBottomState();
    if (bottom)
        bottom->Update(frameTime);
}

void StateMachine::Draw()
{
    for (Ptr<StateMachineState> state = GetBottomState(); state; state = GetStateAbove(state))
        state->DrawGui();
}

bool StateMachine::HandleEvent(Event* event)
{
    // The walk goes to the next lower entry of the same type, which with two
    // states of one type on the stack could lead back up; it never takes more
    // steps than the stack has entries.
    int32_t offers = GetStateCount();
    for (Ptr<StateMachineState> state = GetTopState(); state && offers > 0; state = mStateManager->GetStateBelow(state)) {
        --offers;
        // A state's open box takes the keys before the state's own key
        // handling, which would otherwise act behind the box (restart a
        // replay, leave a page) while the box waits for its answer.
        auto* modeState = dynamic_cast<ModeState*>(state.Get());
        if (event != nullptr && state->HandleEventBeforeBox(event))
            return true;
        if (modeState != nullptr && event != nullptr && OfferKeyToModalDialog(modeState->GetGuiStack(), *event))
            return true;
        if (state->HandleEvent(event))
            return true;
    }
    return false;
}

void StateMachine::ReplaceTokens(std::wstring& text)
{
    Ptr<StateMachineState> bottom = GetBottomState();
    if (bottom)
        bottom->ReplaceTokens(text);
}

void StateMachine::RegisterState(StateMachineState* state)
{
    if (state != nullptr)
        mStateManager->RegisterState(state);
}

void StateMachine::AttachState(StateMachineState* state)
{
    if (state != nullptr)
        state->SetStateManager(mStateManager);
}

int32_t StateMachine::GetStateCount() const { return mStateManager->GetStateCount(); }

StateMachineState* StateMachine::GetStateBelow(StateMachineState* state) const
{
    return mStateManager->GetStateBelow(state);
}

StateMachineState* StateMachine::GetBottomState() const { return mStateManager->GetBottomState(); }

StateMachineState* StateMachine::GetStateAbove(StateMachineState* state) const
{
    return mStateManager->GetStateAbove(state);
}

bool StateMachine::IsActiveState(const StateMachineState* state) const
{
    const StateMachineState* top = GetTopState();
    return state != nullptr && top != nullptr && top->IsExactly(state->GetType());
}

bool StateMachine::IsActiveType(const Rtti& type) const
{
    const StateMachineState* top = GetTopState();
    return top != nullptr && top->IsExactly(type);
}

bool StateMachine::HasStateOfType(const StateMachineState* state) const
{
    if (state == nullptr)
        return false;
    for (int32_t i = GetStateCount() - 1; i >= 0; --i) {
        const StateMachineState* entry = GetStateAt(i);
        if (entry != nullptr && entry->IsDerived(state->GetType()))
            return true;
    }
    return false;
}

StateMachineState* StateMachine::GetTopState() const { return mStateManager->GetTopState(); }

void StateMachine::Dump() const { mStateManager->Dump(); }

void StateMachine::ChangeState(StateMachineState* state)
{
    if (state == nullptr)
        return;
    // A change the manager refuses (the state lies lower on the stack) leaves
    // the stack as it is and calls neither hook.
    if (mStateManager->LiesBelowTop(state)) {
        mStateManager->ChangeState(state);
        return;
    }
    Ptr<StateMachineState> held = state;
    if (StateMachineState* top = GetTopState())
        OnStateLeaving(top);
    if (mStateManager->ChangeState(state) != nullptr)
        OnStateEntered(state);
}

StateMachineState* StateMachine::ChangeStateByType(const Rtti& type)
{
    StateMachineState* state = mStateManager->GetState(type);
    ChangeState(state);
    return state;
}

void StateMachine::PopToState(StateMachineState* state)
{
    Dump();
    Ptr<StateMachineState> lastPopped;
    while (!IsActiveState(state) && GetStateCount() > 0)
        lastPopped = PopStateQuiet();
    Dump();
    if (state != nullptr && GetTopState() == state) {
        Ptr<StateMachineState> held = state;
        state->OnDeactivation(state);
        state->OnActivation(lastPopped);
    }
}

void StateMachine::PushState(StateMachineState* state)
{
    if (state == nullptr)
        return;
    // A push the manager refuses (the state is already on the stack) calls no hook.
    if (mStateManager->GetStateCount() > 0 && mStateManager->IsOnStack(state)) {
        mStateManager->PushState(state);
        return;
    }
    Ptr<StateMachineState> held = state;
    mStateManager->PushState(state);
    OnStateEntered(state);
}

void StateMachine::PopState()
{
    if (StateMachineState* top = GetTopState()) {
        Ptr<StateMachineState> held = top;
        OnStateLeaving(top);
    }
    mStateManager->PopState();
}

Ptr<StateMachineState> StateMachine::PopStateQuiet() { return mStateManager->PopStateQuiet(); }

StateMachineState* StateMachine::GetStateAt(int32_t index) const { return mStateManager->GetStateAt(index); }

void StateMachine::IdleHook() {}

void StateMachine::OnActivation(StateMachineState* initialState)
{
    if (initialState != nullptr)
        ChangeState(initialState);
}

void StateMachine::OnDeactivation()
{
    while (GetStateCount() > 0 && GetBottomState() != nullptr)
        mStateManager->PopState();
}

void StateMachine::OnStateEntered(StateMachineState* /*state*/) {}

void StateMachine::OnStateLeaving(StateMachineState* /*state*/) {}

} // namespace Ro3
