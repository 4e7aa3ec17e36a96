/*
 * Defines the type record of StateVideoMenu, with ModeState as its parent.
 */
#include "race/states/RaceStates.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateVideoMenu, "Ro3::Race.StateVideoMenu", ModeState);

} // namespace Ro3
