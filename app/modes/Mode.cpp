/*
 * Ties a state machine to one GUI stack that lives between activation and deactivation. Drawing
 * starts with that stack and continues with the states, while input takes the opposite way and
 * reaches the stack only if no state used it. Entering a state also triggers its help hook.
 */
#include "app/modes/Mode.h"

#include "app/modes/Event.h"
#include "app/modes/GuiInputRouting.h"
#include "app/modes/ModeGuiStack.h"
#include "app/modes/ModeHost.h"
#include "app/modes/ModeState.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Mode, "Ro3.Mode", StateMachine);

Mode::Mode() : mGuiStack(nullptr) {}

Mode::~Mode()
{
    if (mGuiStack == nullptr)
        return;
    LogError("Mode destructed without calling OnDeactivation before. (forgot Parent::OnDeactivation in derived "
             "class?)");
    mGuiStack->Destroy();
    delete mGuiStack;
    mGuiStack = nullptr;
}

void Mode::Initialize() {}

void Mode::Update(double frameTime) { StateMachine::Update(frameTime); }

void Mode::Draw()
{
    if (mGuiStack != nullptr)
        mGuiStack->Draw();
    StateMachine::Draw();
}

bool Mode::HandleEvent(Event* event)
{
    if (event == nullptr)
        return false;
    // A targeted event ends here: it counts as handled once the state is found, whatever that
    // state returns, and is not offered to the other states or the GUI stack.
    if (RttiObject* target = event->GetTargetObject()) {
        // Server answers reach the state that sent the commands, active or not.
        Ptr<StateMachineState> state = GetStateManager()->GetState(target->GetType());
        if (!state) {
            LogWarning("received networkevent for inactive state, now active '%s'", target->GetType().GetName());
            return false;
        }
        state->HandleEvent(event);
        return true;
    }
    if (StateMachine::HandleEvent(event))
        return true;
    // False keeps scroll-button events from the mode's own stack; ModeState passes true for its
    // stack.
    return OfferInputToGuiStack(mGuiStack, *event, false);
}

void Mode::OnActivation(StateMachineState* initialState)
{
    // A stack left from an earlier activation is reused. Without one the mode still runs, so other
    // code must accept a null stack.
    if (mGuiStack == nullptr) {
        ModeHost* host = GetModeHost();
        if (host != nullptr)
            mGuiStack = host->CreateGuiStack(GetType().GetName(), nullptr);
        if (mGuiStack == nullptr)
            LogError("Mode::OnActivation: no GUI stack for %s", GetType().GetName());
    }
    if (mGuiStack != nullptr) {
        mGuiStack->SetListener(this);
        mGuiStack->Register();
    }
    // Comes last so that the initial state finds the mode's stack registered when it is entered.
    StateMachine::OnActivation(initialState);
}

void Mode::OnDeactivation()
{
    // The states leave first, while the mode's stack still exists for them to use.
    StateMachine::OnDeactivation();
    if (mGuiStack == nullptr)
        return;
    mGuiStack->Destroy();
    delete mGuiStack;
    mGuiStack = nullptr;
}

void Mode::SetupScene() {}

void Mode::SecondSceneHook() {}

ModeGuiStack* Mode::GetGuiStack() const { return mGuiStack; }

ModeState* Mode::GetModeState(const Rtti& type)
{
    StateMachineState* state = GetStateManager()->GetState(type);
    // Both an unregistered type and a plain StateMachineState give null, so callers must check the
    // result.
    if (state == nullptr || !state->IsDerived(ModeState::TYPE))
        return nullptr;
    return dynamic_cast<ModeState*>(state);
}

void Mode::OnElementAction(GuiElement* /*element*/) {}

void Mode::ShowStateHelp(StateMachineState* /*state*/) {}

void Mode::Start() {}

void Mode::OnStateEntered(StateMachineState* state)
{
    StateMachine::OnStateEntered(state);
    ShowStateHelp(state);
}

} // namespace Ro3
