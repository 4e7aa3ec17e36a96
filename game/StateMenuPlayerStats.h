#pragma once
// The game's player-statistics page: the engine page with its rows written.
// A history row and the best game show in three columns the match's date
// ("history0".."history4", "bestgame0"), the player's place ("history_place0",
// "bestgame_place0") and his time ("history_time0", "bestgame_time0"), under
// the page's column labels; the title names the player and the tournament. The profile's cached matches are read back with
// the tag they were stored under, and a fetched or kept replay is watched on
// the tournament's track through the application.
#include "menu/ranking/StatePlayerStats.h"

#include <string>

namespace Ro3 {

class StateMenuPlayerStats : public Menu::StatePlayerStats {
    RO3_DECLARE_RTTI
public:
    // The profile stores a cached match's object under its default tag.
    static constexpr int32_t kCacheTag = 0;

    // The rows of the kind are emptied first: a stored match that does not
    // decode leaves its row blank rather than showing the last page's text.
    void FillList(int32_t kind) override;
    void ShowRow(int32_t kind, CachedMatch* match, int32_t row) override;
    void OnTournamentShown(StartedTournament* tournament) override;
    // Starts the first recording that holds a run; a replay without one, or a
    // tournament whose track is not installed, shows "message_invalidmatchdata".
    void WatchReplay(MatchReplayData* replayData) override;
    int32_t GetCacheTag() override { return kCacheTag; }

    // Hands the run to the game, which races nothing but shows it on the
    // track; false when the game cannot (no game, the run unreadable).
    virtual bool StartReplay(int32_t trackNumber, int32_t tournamentId, const String& run);

    // A row's columns: "dd.mm.yyyy hh:mm", "<place>." and "m:ss.cc" of the
    // nick's result in the match (the first result when the nick has none;
    // the date alone without any).
    struct Row {
        std::wstring date;
        std::wstring place;
        std::wstring time;
        bool operator==(const Row&) const = default;
    };
    static Row FormatRow(const MatchData& match, const std::wstring& nick);
    // The first recording's run of the replay; empty when none holds one.
    static String FindRun(const MatchReplayData& replayData);
};

} // namespace Ro3
