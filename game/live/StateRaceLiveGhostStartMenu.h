#pragma once
// The online race's single ghost menu over the start menu: the race menus'
// one, except that a saved property (the player's look sent to the server)
// leads back to the main menu.
#include "race/menus/GhostMenuStates.h"

namespace Ro3 {

class StateRaceLiveGhostStartMenu : public StateGhostStartMenu {
    RO3_DECLARE_RTTI
public:
    void OnResume(StateMachineState* popped) override;
};

} // namespace Ro3
