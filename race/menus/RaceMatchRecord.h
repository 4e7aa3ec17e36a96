#pragma once
// The race mode's current online match as the lobby and the ready state read
// it: the match's timeout and when it arrived, the player's match statistics,
// the addresses the start-match push event brings, and the players by client id.
#include "core/objects/Object.h"
#include "core/text/String.h"

#include <cstdint>
#include <map>

namespace Ro3 {

class RaceMatchRecord : public Object {
    RO3_DECLARE_RTTI
public:
    struct Player {
        int32_t position = 0;
        int32_t state = 0;
        bool master = false;
    };

    // Null when no player has the id.
    Player* FindPlayer(int32_t clientId);
    void SetPlayer(int32_t clientId, const Player& player) { mPlayers[clientId] = player; }
    void RemovePlayer(int32_t clientId) { mPlayers.erase(clientId); }
    int32_t GetPlayerCount() const { return static_cast<int32_t>(mPlayers.size()); }

    int32_t timeoutMilliseconds = 0;
    double arrivalTime = 0.0;
    int32_t wins = 0;
    int32_t draws = 0;
    int32_t losses = 0;
    int32_t refusals = 0;
    String facilitatorAddress;
    uint16_t facilitatorPort = 0;
    String relayAddress;
    uint16_t relayPort = 0;

private:
    std::map<int32_t, Player> mPlayers;
};

} // namespace Ro3
