#pragma once
// The credits page: the "credits" dialog runs its animation and the page goes
// back to the main menu when it has finished, on "back", or when a key (not a
// mouse button) is released.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class MenuNavigation;

namespace Menu {

class StateCredits : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    bool HandleEvent(Event* event) override;
    void Update(double frameTime) override;
    // The owning mode as the menu, or null.
    virtual MenuNavigation* GetMenu() const;

private:
    void GoToMain();
};

} // namespace Menu
} // namespace Ro3
