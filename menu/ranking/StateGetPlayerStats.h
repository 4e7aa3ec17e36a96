#pragma once
// Fetches a player's statistics lists ("getplayerstats", one command per
// request) for the player-statistics page: pushed over it, pops itself when
// answered or cancelled. Each answer is kept under the sort mode it names;
// the first answer for a sort mode wins.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "menu/ranking/PlayerStatsRequest.h"
#include "modestates/ModeStateNetwork.h"
#include "net/records/MatchData.h"
#include "net/records/RankInfo.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ro3 {
namespace Menu {

class StateGetPlayerStats : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    // What one answered request gave.
    struct Result {
        Ptr<RankInfo> ownRecord;
        Array<Ptr<MatchData>> records{0, 1};
        String lastChange;
    };

    StateGetPlayerStats();
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;

    virtual void SetTournamentId(int32_t id) { mTournamentId = id; }
    virtual void SetNick(const std::wstring& nick) { mNick = nick; }
    virtual void SetRequests(const std::vector<PlayerStatsRequest>& requests) { mRequests = requests; }
    // The answers by sort mode.
    virtual const std::map<int32_t, Result>& GetResults() const { return mResults; }

    int32_t GetTournamentId() const { return mTournamentId; }
    const std::wstring& GetNick() const { return mNick; }
    const std::vector<PlayerStatsRequest>& GetRequests() const { return mRequests; }

private:
    int32_t mTournamentId;
    std::wstring mNick;
    std::vector<PlayerStatsRequest> mRequests;
    std::map<int32_t, Result> mResults;
};

} // namespace Menu
} // namespace Ro3
