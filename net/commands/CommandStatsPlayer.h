#pragma once
// "stats_player": the player statistics the application sends along with a
// session's request; the session clears them once the server accepted them.
#include "net/protocol/ProtocolCommand.h"

namespace Ro3 {

class CommandStatsPlayer : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandStatsPlayer(const String& data, const String& installationId, const String& edition);
};

} // namespace Ro3
