/*
 * Reaches the TV mode through the state manager's owner, so the states need no mode pointer of
 * their own.
 */
#include "race/tv/StateRaceTvMode.h"

#include "app/modes/StateManager.h"
#include "race/tv/RaceTvMode.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceTvMode, "StateRaceTvMode", ModeStateBase);

RaceTvMode* StateRaceTvMode::GetTvMode() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceTvMode*>(manager->GetOwner()) : nullptr;
}

} // namespace Ro3
