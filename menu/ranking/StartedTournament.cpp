#include "menu/ranking/StartedTournament.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StartedTournament, "Ro3.StartedTournament", Object);

} // namespace Ro3
