/*
 * Registers the match record's type and looks up its players by client id.
 */
#include "race/menus/RaceMatchRecord.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceMatchRecord, "Ro3::Race.RaceMatchRecord", Object);

RaceMatchRecord::Player* RaceMatchRecord::FindPlayer(int32_t clientId)
{
    auto found = mPlayers.find(clientId);
    // Points into the map, so it is valid until that player is removed.
    return found != mPlayers.end() ? &found->second : nullptr;
}

} // namespace Ro3
