#pragma once
// The menu's lookup of tournaments, as the track carousel needs it: whether a
// tournament of that kind (2 for most race types, 3 for race type 4) runs on
// the track. The menu mode supplies it.
#include <cstdint>

namespace Ro3 {

class TournamentFinder {
public:
    virtual ~TournamentFinder() = default;
    virtual bool FindTournament(int32_t trackId, int32_t kind) = 0;
};

} // namespace Ro3
