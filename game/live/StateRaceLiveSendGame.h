#pragma once
// Sends the player's finished online run: "sendgame" (or, in a private
// tournament, "setprivatetournamentbesttime") with the run's statistics, the
// record as text and its time, in one batch with what the next run needs. A
// broadcast client's qualifying run first ends its TV broadcast in the same
// batch: the last block of key events, the final block (duration 0, the
// run's finish state) and "tvconnectionstop".
#include "race/menus/StateSendGame.h"

namespace Ro3 {

class LiveRunStatistics;
class RaceLiveMode;

class StateRaceLiveSendGame : public StateSendGame {
    RO3_DECLARE_RTTI
public:
    void Send() override;
    ProtocolCommand* CreateCommandSendGame() override;
    ProtocolCommand* CreateCommandSendPrivateGame() override;
    int32_t GetMyPrivateTournamentTime() override;

    virtual void GetRunStatistics(LiveRunStatistics& statistics);
    RaceLiveMode* GetLiveMode() const;
};

} // namespace Ro3
