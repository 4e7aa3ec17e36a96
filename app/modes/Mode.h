#pragma once
// A mode of the application (splash, loading, menu, chat, race ...): a state
// machine with its own GUI dialog stack, which exists from the mode's first
// activation until its deactivation. Events that name a target object go to the
// registered state of that object's type; others go down the stack and then,
// for mouse and key input, to the mode's GUI stack. Derived modes call the base
// operations from their overrides.
#include "app/modes/GuiListener.h"
#include "app/modes/StateMachine.h"

namespace Ro3 {

class ModeGuiStack;
class ModeState;

class Mode : public StateMachine, public GuiListener {
    RO3_DECLARE_RTTI
public:
    Mode();
    // Logs an error when the GUI stack still exists (a derived OnDeactivation
    // forgot to call the base), then destroys it.
    ~Mode() override;

    void Initialize() override;
    void Update(double frameTime) override;
    // The mode's GUI stack first, then the states from the bottom up, so state
    // dialogs lie over the mode's and upper states over lower ones.
    void Draw() override;
    bool HandleEvent(Event* event) override;
    // Creates the GUI stack (once), registers it, then changes to the initial state.
    void OnActivation(StateMachineState* initialState) override;
    // Pops every state, then destroys and deletes the GUI stack.
    void OnDeactivation() override;
    // The race mode builds its scene here.
    virtual void SetupScene();
    virtual void SecondSceneHook();
    virtual ModeGuiStack* GetGuiStack() const;

    // The registered state of the type when it is a mode state, else null (after
    // the manager's error when the type is not registered).
    ModeState* GetModeState(const Rtti& type);

    // Shows the help box of a state that has one; ChangeState and PushState
    // call it (through OnStateEntered) with the state they activated. The base
    // has no help boxes.
    virtual void ShowStateHelp(StateMachineState* state);
    // Enters the mode's first state once its scene is loaded; the base has none.
    virtual void Start();
    void OnStateEntered(StateMachineState* state) override;

    // Modes that react to GUI elements override this; the base does nothing.
    void OnElementAction(GuiElement* element) override;

private:
    ModeGuiStack* mGuiStack;
};

} // namespace Ro3
