#pragma once
// A state of a mode with its own GUI dialog stack, which exists while the
// state is on its machine's stack: each activation gets a fresh one. Element
// actions of the stack go on to the mode that owns the state; input goes to the
// stack with mouse positions rescaled as the mode does. Derived states that
// handle input themselves call HandleEvent of this base for the rest.
#include "app/modes/GuiListener.h"
#include "app/modes/StateMachineState.h"

namespace Ro3 {

class ModeGuiStack;

class ModeState : public StateMachineState, public GuiListener {
    RO3_DECLARE_RTTI
public:
    ModeState();
    // Logs an error when the GUI stack still exists (a derived OnDeactivation
    // forgot to call the base), then destroys it.
    ~ModeState() override;

    // Logs the activation, creates the GUI stack named after the state's type and registers it.
    void OnActivation(StateMachineState* previous) override;
    // Destroys and deletes the GUI stack, then logs the deactivation.
    void OnDeactivation(StateMachineState* next) override;
    void DrawGui() override;
    // Mouse, key and scroll-button events for the GUI stack; false for others.
    bool HandleEvent(Event* event) override;
    virtual ModeGuiStack* GetGuiStack() const;

    // Hands the element on to the mode that owns this state.
    void OnElementAction(GuiElement* element) override;

private:
    ModeGuiStack* mGuiStack;
};

} // namespace Ro3
