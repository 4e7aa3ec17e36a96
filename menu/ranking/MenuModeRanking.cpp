// The menu mode's ways to the ranking and player-statistics states, and the
// started tournaments those pages page through.
#include "menu/MenuModeBase.h"

#include "menu/ranking/StartedTournament.h"
#include "menu/ranking/StateGetPlayerStats.h"
#include "menu/ranking/StateGetRanking.h"
#include "menu/ranking/StateGetReplayData.h"
#include "menu/ranking/StatePlayerStats.h"
#include "menu/ranking/StateRanking.h"

namespace Ro3 {

// Sets the tournament on the page before entering it. If the cast fails, the page is still entered
// but gets no new id.
void MenuModeBase::GoToRanking(int32_t tournamentId)
{
    if (auto* page = dynamic_cast<Menu::StateRanking*>(GetRanking()))
        page->SetTournamentId(tournamentId);
    GoToRanking();
}

// All four query values are set together before the state is entered, so that none is left over
// from an earlier request.
void MenuModeBase::GoToGetRanking(int32_t maxQuantity, int32_t tournamentId, bool global, const std::wstring& nick)
{
    if (auto* fetch = dynamic_cast<Menu::StateGetRanking*>(GetGetRanking())) {
        fetch->SetMaxQuantity(maxQuantity);
        fetch->SetTournamentId(tournamentId);
        fetch->SetGlobal(global);
        fetch->SetNick(nick);
    }
    GoToGetRanking();
}

// Passes the whole list of requests to a single fetch state; each one carries its own sort mode,
// line count and change mark.
void MenuModeBase::GoToGetPlayerStats(int32_t tournamentId, const std::wstring& nick,
                                      const std::vector<PlayerStatsRequest>& requests)
{
    if (auto* fetch = dynamic_cast<Menu::StateGetPlayerStats*>(GetGetPlayerStats())) {
        fetch->SetTournamentId(tournamentId);
        fetch->SetNick(nick);
        fetch->SetRequests(requests);
    }
    GoToGetPlayerStats();
}

// Opens the page itself, whereas GoToGetPlayerStats enters the fetching state. Both take the
// tournament and nickname separately, so a caller using both must pass matching values.
void MenuModeBase::GoToPlayerStats(int32_t tournamentId, const std::wstring& nick)
{
    if (auto* page = dynamic_cast<Menu::StatePlayerStats*>(GetPlayerStats())) {
        page->SetTournamentId(tournamentId);
        page->SetNick(nick);
    }
    GoToPlayerStats();
}

void MenuModeBase::GoToGetReplayData(int32_t matchId)
{
    if (auto* fetch = dynamic_cast<Menu::StateGetReplayData*>(GetGetReplayData()))
        fetch->SetMatchId(matchId);
    GoToGetReplayData();
}

const std::vector<Ptr<StartedTournament>>& MenuModeBase::GetMatchTable() const { return mStartedTournaments; }

// Replaces the whole list rather than adding to it. References obtained from GetMatchTable then
// show the new content, and iterators or element references into the old one are no longer valid.
void MenuModeBase::SetStartedTournaments(const std::vector<Ptr<StartedTournament>>& tournaments)
{
    mStartedTournaments = tournaments;
}

// Searches in list order and returns the first match; null entries are skipped, and an unknown id
// gives null. The returned Ptr is a copy and doesn't depend on the list.
Ptr<StartedTournament> MenuModeBase::FindStartedTournament(int32_t id) const
{
    for (const Ptr<StartedTournament>& tournament : mStartedTournaments)
        if (tournament && tournament->GetId() == id)
            return tournament;
    return nullptr;
}

// The concrete classes made here must stay the ones the dynamic_casts above expect, or the
// parameters would no longer be handed over.
StateMachineState* MenuModeBase::CreateGetRanking() { return new Menu::StateGetRanking(); }
StateMachineState* MenuModeBase::CreateRanking() { return new Menu::StateRanking(); }
StateMachineState* MenuModeBase::CreateGetPlayerStats() { return new Menu::StateGetPlayerStats(); }
StateMachineState* MenuModeBase::CreatePlayerStats() { return new Menu::StatePlayerStats(); }
StateMachineState* MenuModeBase::CreateGetReplayData() { return new Menu::StateGetReplayData(); }

} // namespace Ro3
