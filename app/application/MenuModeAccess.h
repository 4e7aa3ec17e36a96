#pragma once
// What the application asks of the menu mode: showing pushed server news,
// switching to its bad-connection state and whether the pushed tournaments
// hold one of a kind on a track. The menu mode implements it besides
// being a mode.
#include <cstdint>

namespace Ro3 {

class Event;

class MenuModeAccess {
public:
    virtual ~MenuModeAccess() = default;
    virtual void ShowAccountBalance(Event* event) = 0;
    virtual void ShowTournamentInfo(Event* event) = 0;
    virtual void ShowMatchMakingInfo(Event* event) = 0;
    virtual void GoToBadConnection(int32_t errorCode, int32_t detail) = 0;
    // Kind: the tournament class (2, or 3 for race type 4).
    virtual bool FindTournament(int32_t trackId, int32_t kind) = 0;
};

} // namespace Ro3
