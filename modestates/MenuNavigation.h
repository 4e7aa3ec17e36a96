#pragma once
// What the states below the menu mode ask of it: going back to the main menu,
// and loading its background behind the start-up loading screen.
// The menu mode implements it beside being a mode.
namespace Ro3 {

class MenuNavigation {
public:
    virtual ~MenuNavigation() = default;
    virtual void GoToMain() = 0;
    virtual void LoadBackground() {}
};

} // namespace Ro3
