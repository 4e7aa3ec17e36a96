#include "app/modes/StateMachineState.h"

#include "app/modes/StateManager.h"
#include "core/objects/Ptr.h"
#include "core/system/LogCategories.h"

namespace Ro3 {

// States are objects, yet their record names the type root as its base.
RO3_IMPLEMENT_RTTI(StateMachineState, "Ro3.StateMachineState", RttiObject);

StateMachineState::StateMachineState() : mStateManager(nullptr) {}

StateMachineState::~StateMachineState() = default;

void StateMachineState::CopyFrom(const RttiObject& /*other*/) {}

void StateMachineState::SetStateManager(StateManager* manager) { mStateManager = manager; }

void StateMachineState::OnActivation(StateMachineState* /*previous*/)
{
    LogInfoTo(gLogStatechange, "OnActivation:   %s", GetType().GetName());
}

void StateMachineState::OnDeactivation(StateMachineState* /*next*/)
{
    LogInfoTo(gLogStatechange, "OnDeactivation: %s", GetType().GetName());
}

void StateMachineState::OnSuspend(StateMachineState* /*pushed*/) {}

void StateMachineState::OnResume(StateMachineState* /*popped*/) {}

void StateMachineState::DrawGui() {}

bool StateMachineState::HandleEvent(Event* /*event*/) { return false; }

void StateMachineState::Update(double frameTime)
{
    if (mStateManager == nullptr)
        return;
    // Held while it runs: the state above may leave the stack during its update.
    Ptr<StateMachineState> above = mStateManager->GetStateAbove(this);
    if (above)
        above->Update(frameTime);
}

void StateMachineState::ReplaceTokens(std::wstring& text)
{
    if (mStateManager == nullptr)
        return;
    Ptr<StateMachineState> above = mStateManager->GetStateAbove(this);
    if (above)
        above->ReplaceTokens(text);
}

} // namespace Ro3
