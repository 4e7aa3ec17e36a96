#pragma once
// What the application asks of the menu mode: showing pushed server news and
// switching to its bad-connection state. The menu mode implements it besides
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
};

} // namespace Ro3
