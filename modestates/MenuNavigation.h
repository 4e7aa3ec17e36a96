#pragma once
// What the states below the menu mode ask of it: going back to the main menu.
// The menu mode implements it beside being a mode.
namespace Ro3 {

class MenuNavigation {
public:
    virtual ~MenuNavigation() = default;
    virtual void GoToMain() = 0;
};

} // namespace Ro3
