#pragma once
// The ranking page ("ranking") of one started tournament: pages through the
// started tournaments ("more", "less"), searches a nickname ("search" keeps
// it, "find" asks), starts the tournament ("play") and opens a line's player
// statistics ("stats#"). Rankings fetched stay cached per tournament while
// the menu lives; the page writes no row texts itself (`ShowRanking` only
// keeps the lines, for a derived page to show).
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "modestates/ModeStateBase.h"
#include "net/records/RankInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class MenuModeBase;
class StartedTournament;

namespace Menu {

class StateRanking : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // One tournament's ranking lines.
    struct Entry {
        int32_t tournamentId = 0;
        Array<Ptr<RankInfo>> ranks{0, 1};
    };

    StateRanking();
    void OnActivation(StateMachineState* previous) override;
    void OnStatePopped(StateMachineState* popped) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual MenuModeBase* GetMode() const;
    virtual void SetTournamentId(int32_t id) { mTournamentId = id; }
    virtual bool Open();
    // The cached ranking of the tournament at the index, else a request for it.
    virtual void Reload();
    virtual int32_t GetMaxQuantity() { return 10; }
    virtual void ShowRanking(const Entry& entry);
    virtual void ShowTournament(StartedTournament* tournament);
    virtual void SelectTournamentTrack(StartedTournament* tournament);
    // Drops every cached ranking of a tournament that is not in the list.
    virtual void RemoveStaleRankings(const std::vector<Ptr<StartedTournament>>& tournaments);
    virtual void ShowNotFound();

    int32_t GetTournamentId() const { return mTournamentId; }
    int32_t GetTournamentIndex() const { return mTournamentIndex; }
    const std::wstring& GetSearchNick() const { return mSearchNick; }
    bool IsSearchPending() const { return mSearchPending; }
    const std::vector<Entry>& GetCache() const { return mCache; }
    const Entry& GetShownRanking() const { return mShown; }

private:
    // The started tournament at the index clamped into the list; null for an empty list.
    StartedTournament* TournamentAtIndex() const;
    void StepTournament(int32_t step);
    // Paging needs two started tournaments, playing one.
    void EnablePaging(int32_t count);
    // The started tournaments changed while the page is open (the first
    // answer of a session carries them): the page stays on its tournament
    // while it is still started, else goes to the first, and shows its
    // ranking, asking for it once no fetch of the page is under way.
    void FollowStartedTournaments();

    int32_t mTournamentId;
    int32_t mTournamentIndex;
    std::wstring mSearchNick;
    bool mSearchPending;
    // A tournament changed while a fetch of another was under way.
    bool mReloadPending;
    std::vector<Entry> mCache;
    Entry mShown;
};

} // namespace Menu
} // namespace Ro3
