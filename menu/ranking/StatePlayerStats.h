#pragma once
// The player-statistics page ("playerstats"): a player's history of matches
// (sort mode 2, rows "historyline0".."historyline4", paged by five) and best
// game (sort mode 1, rows "bestgameline0".."4") in one started tournament.
// The lists are kept in the profile between visits and brought up to date
// from the server while logged in; a match's replay is fetched once and kept
// with it. The page writes no row texts itself: `ShowRow`, `WatchReplay` and
// `OnTournamentShown` are empty here, for a derived page to fill.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateBase.h"
#include "net/records/CachedMatch.h"
#include "net/records/MatchData.h"
#include "net/records/MatchReplayData.h"
#include "net/records/NamedObjectItem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class MenuModeBase;
class StartedTournament;

namespace Menu {

class StateGetPlayerStats;
class StateGetReplayData;

class StatePlayerStats : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // Sort modes of the two lists.
    static constexpr int32_t kHistory = 2;
    static constexpr int32_t kBestGame = 1;

    using ItemList = std::vector<std::unique_ptr<NamedObjectItem>>;
    using Table = std::map<int32_t, ItemList>;

    StatePlayerStats();
    ~StatePlayerStats() override;
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnStatePopped(StateMachineState* popped) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual MenuModeBase* GetMode() const;
    virtual void SetTournamentId(int32_t id) { mTournamentId = id; }
    virtual void SetNick(const std::wstring& nick) { mNick = nick; }
    virtual void FindTournamentIndex();
    virtual bool Open();
    virtual void FillList(int32_t kind);
    virtual void FillLists();
    virtual void UpdateHistoryArrows();
    virtual void OnTournamentShown(StartedTournament* tournament);
    virtual void ShowRow(int32_t kind, CachedMatch* match, int32_t row);
    virtual bool IsTrackAvailable(CachedMatch* match);
    virtual void ShowInvalidMatchData();
    virtual void RequestUpdates();
    virtual void OnStatsReceived(StateGetPlayerStats* state);
    virtual void OnReplayDataReceived(StateGetReplayData* state);
    virtual void WatchReplay(MatchReplayData* replayData);
    virtual int32_t GetPageSize() { return 5; }
    // The tag of the cached matches' stored texts; this page has none of its own.
    virtual int32_t GetCacheTag();
    virtual ItemList& GetList(int32_t kind);
    virtual bool HasList(int32_t kind);
    virtual Table& GetTable(int32_t kind);
    virtual bool LoadFromCache(int32_t kind);
    virtual bool LoadAllFromCache();
    virtual void ClearTable(int32_t kind);
    virtual void ClearTables();
    virtual void SaveToCache(int32_t kind);
    virtual void SaveAllToCache();
    // Takes an answer (newest match first) into the list: matches already
    // there get the new data in place, the newer ones go in front, newest first.
    virtual void MergeMatches(int32_t kind, const Array<Ptr<MatchData>>& records);
    virtual NamedObjectItem* FindEntry(int32_t kind, int32_t matchId);

    const std::wstring& GetNick() const { return mNick; }
    int32_t GetTournamentId() const { return mTournamentId; }
    int32_t GetTournamentIndex() const { return mTournamentIndex; }
    int32_t GetHistoryOffset() const { return mHistoryOffset; }

private:
    // The started tournament at the index clamped into the list; null for an empty list.
    StartedTournament* TournamentAtIndex() const;

    std::wstring mNick;
    int32_t mTournamentId;
    NamedObjectItem* mWatchTarget;
    int32_t mTournamentIndex;
    int32_t mHistoryOffset;
    Table mHistory;
    Table mBestGame;
};

} // namespace Menu
} // namespace Ro3
