/*
 * Gives a state its own GUI stack for as long as it is active: activation creates and registers
 * it, deactivation destroys it. Input goes straight to that stack, and element actions that reach
 * this base class are passed on to the mode that owns the state manager.
 */
#include "app/modes/ModeState.h"

#include "app/modes/Event.h"
#include "app/modes/GuiInputRouting.h"
#include "app/modes/Mode.h"
#include "app/modes/ModeGuiStack.h"
#include "app/modes/ModeHost.h"
#include "app/modes/StateManager.h"
#include "core/system/LogCategories.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ModeState, "Ro3.ModeState", StateMachineState);

ModeState::ModeState() : mGuiStack(nullptr) {}

ModeState::~ModeState()
{
    if (mGuiStack == nullptr)
        return;
    // Inside this destructor the object is a ModeState, whatever it was built as.
    LogError("ModeState %s destructed without calling OnDeactivation before. (forgot Parent::OnDeactivation in "
             "derived class?)",
             ModeState::TYPE.GetName());
    // Destroy has to come before the delete because it closes the dialogs and unregisters the
    // stack from the GUI system.
    mGuiStack->Destroy();
    delete mGuiStack;
    mGuiStack = nullptr;
}

void ModeState::OnActivation(StateMachineState* /*previous*/)
{
    LogInfoTo(gLogStatechange, "OnActivation:   %s", GetType().GetName());
    if (mGuiStack == nullptr) {
        ModeHost* host = GetModeHost();
        // The name can stay empty because the host names the stack after the type of the owner
        // passed here.
        if (host != nullptr)
            mGuiStack = host->CreateGuiStack(String(), this);
        if (mGuiStack == nullptr)
            LogError("ModeState::OnActivation: no GUI stack for %s", GetType().GetName());
    }
    if (mGuiStack != nullptr) {
        mGuiStack->SetListener(this);
        mGuiStack->Register();
    }
}

void ModeState::OnDeactivation(StateMachineState* /*next*/)
{
    if (mGuiStack != nullptr) {
        mGuiStack->Destroy();
        delete mGuiStack;
        mGuiStack = nullptr;
    }
    LogInfoTo(gLogStatechange, "OnDeactivation: %s", GetType().GetName());
}

void ModeState::DrawGui()
{
    if (mGuiStack != nullptr)
        mGuiStack->Draw();
}

bool ModeState::HandleEvent(Event* event)
{
    if (event == nullptr)
        return false;
    // True also offers scroll-button events, which Mode withholds from its own stack.
    return OfferInputToGuiStack(mGuiStack, *event, true);
}

ModeGuiStack* ModeState::GetGuiStack() const { return mGuiStack; }

void ModeState::OnElementAction(GuiElement* element)
{
    // The action is dropped when the state has no manager or when the manager's owner is not a
    // Mode.
    if (mStateManager == nullptr)
        return;
    if (Mode* mode = dynamic_cast<Mode*>(mStateManager->GetOwner()))
        mode->OnElementAction(element);
}

} // namespace Ro3
