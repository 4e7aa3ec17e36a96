/*
 * Turns the stored requests into network commands, one apiece, and gathers the answers in a map
 * for the page to read. Tournament id, nick and requests must be set before Send runs.
 */
#include "menu/ranking/StateGetPlayerStats.h"

#include "net/commands/RaceCommands.h"

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateGetPlayerStats, "Ro3.Menu::StateGetPlayerStats", ModeStateNetworkStack);

StateGetPlayerStats::StateGetPlayerStats() : mTournamentId(-1) {}

void StateGetPlayerStats::Send()
{
    // Old answers go first, because ResponseOkay skips a sort mode that already has a result.
    mResults.clear();
    for (const PlayerStatsRequest& request : mRequests)
        AddCommand(new CommandGetPlayerStats(this, mTournamentId, mNick, request.lastChange, request.sortMode,
                                             request.maxRanks));
    ModeStateNetworkStack::Send();
}

void StateGetPlayerStats::ResponseOkay(ProtocolCommand* command)
{
    auto* answer = dynamic_cast<CommandGetPlayerStats*>(command);
    if (answer == nullptr || mResults.count(answer->GetSortMode()) != 0)
        return;
    Result& result = mResults[answer->GetSortMode()];
    result.ownRecord = answer->GetRankInfo();
    result.records = answer->GetMatches();
    result.lastChange = answer->GetLastChange();
}

} // namespace Menu
} // namespace Ro3
