/*
 * Passes the player statistics on unchanged in a request without an owner, together with the
 * installation id and edition, even when these are empty.
 */
#include "net/commands/CommandStatsPlayer.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandStatsPlayer, "Commands.CommandStatsPlayer", ProtocolCommand);

CommandStatsPlayer::CommandStatsPlayer(const String& data, const String& installationId, const String& edition)
    : ProtocolCommand(String("stats_player"))
{
    AddParam("data", data);
    AddParam("id_installation", installationId);
    AddParam("edition", edition);
}

} // namespace Ro3
