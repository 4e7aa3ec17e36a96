// The menu mode's tournament table: the tournaments of the live match-making
// the server pushes, with their match-making figures, and the searches the
// tournament page uses.
#include "menu/MenuModeBase.h"

#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/config/AppConfig.h"
#include "app/modes/Event.h"
#include "app/system/SystemApplication.h"
#include "net/protocol/PushEvents.h"
#include "net/records/TournamentInfo.h"

namespace Ro3 {

void MenuModeBase::ShowAccountBalance(Event*)
{
    // The balance push carries no account record over the game's protocol;
    // the login answer's record stays the one shown.
}

void MenuModeBase::ShowTournamentInfo(Event* event)
{
    if (auto* info = dynamic_cast<PushEventTournamentInfo*>(event))
        UpdateTournaments(*info);
}

void MenuModeBase::ShowMatchMakingInfo(Event* event)
{
    if (auto* info = dynamic_cast<PushEventMatchMakingInfo*>(event))
        UpdateMatchMakingInfo(*info);
}

// The error code shrinks to a yes or no flag and the second number is dropped. Because nullptr
// does not convert to int32_t, the call resolves to the other overload and not back to this one.
void MenuModeBase::GoToBadConnection(int32_t errorCode, int32_t)
{
    GoToBadConnection(errorCode != 0, nullptr);
}

void MenuModeBase::UpdateTournaments(const PushEventTournamentInfo& event)
{
    // Works on a separate table so that the old one stays readable while figures are carried over
    // from it.
    std::map<int32_t, Ptr<TournamentInfo>> table = event.GetTournaments();
    for (auto& [id, info] : table) {
        auto old = mTournaments.find(id);
        // The new record takes over the match-making figures last known for the same id, so they
        // survive the table's replacement. A null record on either side is skipped.
        if (old != mTournaments.end() && old->second && info)
            info->SetMatchMakingInfo(old->second->GetMatchMakingInfo());
    }
    // The push replaces the whole table: an id it does not list is gone afterwards.
    mTournaments = std::move(table);
}

void MenuModeBase::UpdateMatchMakingInfo(const PushEventMatchMakingInfo& event)
{
    for (auto& [id, info] : mTournaments) {
        if (!info)
            continue;
        MatchMakingInfo* own = event.GetTournamentInfo(id);
        // A tournament without figures of its own gets a fresh record with zeros in the first two
        // places and the event's overall counts in the rest.
        info->SetMatchMakingInfo(own != nullptr ? own
                                                : new MatchMakingInfo(0, 0, event.GetUsersOnline(),
                                                                      event.GetMatchMakingUsers(),
                                                                      event.GetMatchPlayers()));
    }
}

Ptr<TournamentInfo> MenuModeBase::FindTournament(int32_t id) const
{
    auto found = mTournaments.find(id);
    return found != mTournaments.end() ? found->second : nullptr;
}

Ptr<TournamentInfo> MenuModeBase::FindTournamentBy(int32_t trackId, int32_t tournamentClass) const
{
    // The map runs in ascending id order, so if several tournaments match, the lowest id wins.
    for (const auto& [id, info] : mTournaments)
        if (info && info->GetTrackId() == trackId && info->GetTournamentClass() == tournamentClass)
            return info;
    return nullptr;
}

bool MenuModeBase::FindTournament(int32_t trackId, int32_t kind) { return FindTournamentBy(trackId, kind) != nullptr; }

Ptr<TournamentInfo> MenuModeBase::FindSelectedTournament() const
{
    Application* application = GetSystemApplication();
    ProfileAccess* profile = application != nullptr ? application->GetActiveProfile() : nullptr;
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (profile == nullptr || config == nullptr)
        return nullptr;
    const int32_t trackId = config->GetTrackId(profile->GetSelectedTrack());
    if (trackId < 0)
        return nullptr;
    // Race type 4 looks for class 3; another race type, such as 3, looks for class 2.
    return FindTournamentBy(trackId, profile->GetSelectedRaceType() == 4 ? 3 : 2);
}

} // namespace Ro3
