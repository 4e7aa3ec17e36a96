#pragma once
// One "getplayerstats" request of the player-statistics page: the list asked
// for (sort mode 2 the history of matches, 1 the best game), how many lines,
// and the server's change mark of the copy the profile holds.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

struct PlayerStatsRequest {
    int32_t sortMode = 0;
    int32_t maxRanks = 0;
    String lastChange;
};

} // namespace Ro3
