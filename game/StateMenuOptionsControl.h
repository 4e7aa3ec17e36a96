#pragma once
// The game's key page: the engine's key capture with each of the nine
// action buttons ("key_left", "key_right", "key_accel", "key_break",
// "key_jump", "key_camera", "key_ghost", "key_rewind", "key_restart")
// showing the name of the key bound to its action, and the waiting box
// placed in the middle of the screen.
#include "menu/OptionsStates.h"

#include <string>

namespace Ro3 {

class StateMenuOptionsControl : public Menu::StateOptionsControl {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    // The key of the action's first binding by name ("Mouse 1", "Joystick 3"
    // for the other devices); for other elements their current text.
    virtual std::wstring GetKeyText(const String& elementId);
    void RefreshKeyTexts() override;

    // The action of a button id, or -1.
    static int32_t ActionOf(const String& elementId);
};

} // namespace Ro3
