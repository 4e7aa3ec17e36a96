/*
 * Lets the base class resume first and then opens the main menu, but only when the state just
 * popped is a StateSetProperty.
 */
#include "game/live/StateRaceLiveGhostStartMenu.h"

#include "modestates/NetworkStates.h"
#include "race/base/RaceModeBase.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveGhostStartMenu, "StateRaceLiveGhostStartMenu", StateGhostStartMenu);

void StateRaceLiveGhostStartMenu::OnResume(StateMachineState* popped)
{
    StateGhostStartMenu::OnResume(popped);
    RaceModeBase* mode = GetMode();
    if (mode != nullptr && popped != nullptr && popped->IsDerived(StateSetProperty::TYPE))
        mode->OpenMainMenu();
}

} // namespace Ro3
