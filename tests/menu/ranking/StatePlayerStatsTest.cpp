/*
 * Visits the statistics page with a recording page in the menu and checks how matches are merged,
 * paged, replayed and stored. A logged-in visit first sends requests; AnswerStats supplies both
 * replies, and the page returns with its rows shown. A logged-out visit takes the lists from the
 * profile and sends nothing. Kind 2 is the history and kind 1 the best game, in the requests as
 * well as in the recorded rows.
 */
#include "menu/ranking/StatePlayerStats.h"

#include "gui/widgets/GuiButton.h"
#include "menu/ranking/RankingTestSupport.h"
#include "menu/ranking/StateGetPlayerStats.h"
#include "menu/ranking/StateGetReplayData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace StatePlayerStatsTestLocal {

using namespace Ro3;

// A page that records the rows and replays the engine page hands to it.
class RecordingStats : public Menu::StatePlayerStats {
public:
    // Packs kind and row into one number: row 1 of the history is 201, row 0 of the best game 100.
    // An id of -1 stands for a match without decoded data.
    void ShowRow(int32_t kind, CachedMatch* match, int32_t row) override
    {
        rows.emplace_back(kind * 100 + row, match->GetMatchData() != nullptr ? match->GetMatchData()->GetMatchId() : -1);
    }
    // Keeps the bare pointer, so a test can compare it with the replay held by the match.
    void WatchReplay(MatchReplayData* replay) override { watched.push_back(replay); }
    std::vector<std::pair<int32_t, int32_t>> rows;
    std::vector<MatchReplayData*> watched;
};

// Puts the recording page into the menu; the cast in Page::stats() depends on it.
class StatsMenu : public MenuModeBase {
public:
    StateMachineState* CreatePlayerStats() override { return new RecordingStats(); }
};

// A match line of the statistics answer.
std::string MatchLine(int32_t id)
{
    // The second value is the match id, the only one that differs between the lines.
    return "(5," + std::to_string(id) + ",20261216060000,0,0,0,1,1)";
}

struct Page : RankingTest::RankingMenu<StatsMenu> {
    RecordingStats* stats() { return dynamic_cast<RecordingStats*>(menu.GetPlayerStats()); }
    // Each letter stands for one match, 'a' being 1, so "cba" gives the matches 3, 2 and 1 in that
    // order. The history reply goes first and the best game second, like the two commands they
    // answer.
    void AnswerStats(const std::string& historyIds, const std::string& bestIds, const char* change = "C1")
    {
        std::string history = std::string("getplayerstats;0;") + change + ";2;";
        for (char id : historyIds)
            history += ";" + MatchLine(id - 'a' + 1);
        std::string best = std::string("getplayerstats;0;") + change + ";1;";
        for (char id : bestIds)
            best += ";" + MatchLine(id - 'a' + 1);
        scope.Answer(menu, menu.GetGetPlayerStats(), history + "\n" + best + "\n");
    }
    std::vector<int32_t> HistoryIds()
    {
        std::vector<int32_t> ids;
        // The items carry the match id as their value, so the ids can be read even where the match
        // data is not decoded.
        for (const auto& item : stats()->GetList(Menu::StatePlayerStats::kHistory))
            ids.push_back(item->GetValue());
        return ids;
    }
    bool Visible(const char* id)
    {
        // An element that is not found counts as not visible, so a true result also shows that it
        // exists.
        GuiElement* element = Element(stats(), "playerstats", id);
        return element != nullptr && element->IsVisible();
    }
    bool Disabled(const char* id)
    {
        // Here a missing button counts as not disabled.
        auto* button = dynamic_cast<GuiButton*>(Element(stats(), "playerstats", id));
        return button != nullptr && button->IsDisabled();
    }
};

TEST(StatePlayerStats, ALoggedInPlayerAsksForHistoryAndBestGameWithTheStoredChangeMarks)
{
    Page page;
    page.Start({new StartedTournament(5, L"Cup", 1, 2)});
    page.scope.protocol->SetLoggedIn(true);
    // The mark is stored for the history alone, so the best-game request below goes out with an
    // empty one.
    page.ActiveProfile()->SetCachedMatchesLastChange(L"Bob", 5, 2, "H9");
    page.menu.GoToPlayerStats(5, L"Bob");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetPlayerStats");
    // The history asks for up to ten matches, the best game for one.
    EXPECT_EQ(page.LastRequest(),
              "command=getplayerstats&tournamentid=5&nick=Bob&lastchange=H9&sortmode=2&maxranks=10\n"
              "command=getplayerstats&tournamentid=5&nick=Bob&lastchange=&sortmode=1&maxranks=1\n");
    page.AnswerStats("cba", "b", "N2");
    EXPECT_EQ(page.Top(), "Ro3.Menu::StatePlayerStats");
    EXPECT_EQ(page.HistoryIds(), (std::vector<int32_t>{3, 2, 1}));
    // The mark of the reply has replaced H9, so it is the one stored for the next request.
    EXPECT_EQ(page.ActiveProfile()->GetCachedMatchesLastChange(L"Bob", 5, 2), "N2");
    // Three history rows and one best game: the rest of the rows are hidden.
    for (const char* id : {"historyline0", "historyline1", "historyline2", "bestgameline0"})
        EXPECT_TRUE(page.Visible(id)) << id;
    for (const char* id : {"historyline3", "historyline4", "bestgameline1", "bestgameline4"})
        EXPECT_FALSE(page.Visible(id)) << id;
    // The history rows are shown before the best game, each with its match id: row 0 holds match 3
    // and the best game is match 2.
    EXPECT_EQ(page.stats()->rows, (std::vector<std::pair<int32_t, int32_t>>{{200, 3}, {201, 2}, {202, 1}, {100, 2}}));
}

TEST(StatePlayerStats, MergingPutsNewerMatchesInFrontNewestFirstAndUpdatesKnownOnesInPlace)
{
    Page page;
    page.scope.protocol->SetLoggedIn(true);
    page.menu.GoToPlayerStats(5, L"Bob");
    page.AnswerStats("a", "");
    // The item is remembered so that it can be told afterwards whether match 1 was updated or
    // replaced.
    NamedObjectItem* first = page.stats()->FindEntry(2, 1);
    ASSERT_NE(first, nullptr);
    Array<Ptr<MatchData>> answer(0, 1);
    for (int32_t id : {3, 2, 1}) {
        Ptr<MatchData> match(new MatchData());
        // The fourth value is 7 where the first answer had 0, so the data for match 1 differs from
        // what the page holds.
        match->ReadLine(std::wstring(L"5,") + std::to_wstring(id) + L",20261216060000,7,0,0,1,1");
        answer.Append(match);
    }
    page.stats()->MergeMatches(2, answer);
    EXPECT_EQ(page.HistoryIds(), (std::vector<int32_t>{3, 2, 1}));
    // Matches 3 and 2 went in front, yet the item of match 1 is the same object as before; what
    // changed is the match data inside it.
    EXPECT_EQ(page.stats()->FindEntry(2, 1), first);
    auto* kept = dynamic_cast<CachedMatch*>(first->GetObject());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetMatchData(), answer[2].Get());
}

TEST(StatePlayerStats, TwelveHistoryEntriesPageAtZeroFiveAndTenWithTheArrowsOffAtTheEnds)
{
    Page page;
    page.scope.protocol->SetLoggedIn(true);
    page.menu.GoToPlayerStats(5, L"Bob");
    // Twelve letters from 'l' down to 'a' give the matches 12 to 1.
    page.AnswerStats("lkjihgfedcba", "");
    ASSERT_EQ(page.HistoryIds().size(), 12u);
    EXPECT_EQ(page.stats()->GetHistoryOffset(), 0);
    EXPECT_TRUE(page.Disabled("history_up"));
    EXPECT_FALSE(page.Disabled("history_down"));
    page.Press(page.stats(), "playerstats", "history_up");
    EXPECT_EQ(page.stats()->GetHistoryOffset(), 0);
    // The offset moves by five rows: 0, 5, 10. A further step would start at 15, beyond the twelve
    // entries, so it stays at 10.
    const int32_t expected[] = {5, 10, 10, 10};
    for (int32_t offset : expected) {
        page.Press(page.stats(), "playerstats", "history_down");
        EXPECT_EQ(page.stats()->GetHistoryOffset(), offset);
    }
    EXPECT_TRUE(page.Disabled("history_down"));
    EXPECT_FALSE(page.Disabled("history_up"));
    // At offset 10 only two history rows remain.
    EXPECT_TRUE(page.Visible("historyline1"));
    // The entries at 10 and 11 fill the first two rows, so the third is hidden.
    EXPECT_FALSE(page.Visible("historyline2"));
    page.Press(page.stats(), "playerstats", "history_up");
    EXPECT_EQ(page.stats()->GetHistoryOffset(), 5);
}

TEST(StatePlayerStats, AHeldReplayIsWatchedAtOnceAndAMissingOneIsFetchedAndKeptWithItsMatch)
{
    Page page;
    page.scope.protocol->SetLoggedIn(true);
    page.menu.GoToPlayerStats(5, L"Bob");
    // The history is 2, 1, so its row 1 is match 1, the one requested below.
    page.AnswerStats("ba", "b");
    page.Press(page.stats(), "playerstats", "watch_history1");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetReplayData");
    EXPECT_EQ(page.LastRequest(), "command=getreplaydata&matchid=1\n");
    page.scope.Answer(page.menu, page.menu.GetGetReplayData(), "getreplaydata;0;1,(4,s,a,i)\n");
    EXPECT_EQ(page.Top(), "Ro3.Menu::StatePlayerStats");
    // The replay is watched as soon as the reply is in, without a second press.
    ASSERT_EQ(page.stats()->watched.size(), 1u);
    auto* match = dynamic_cast<CachedMatch*>(page.stats()->FindEntry(2, 1)->GetObject());
    ASSERT_NE(match, nullptr);
    // The replay handed to the page is the very object kept with the match, which is what spares
    // the next press a request.
    EXPECT_EQ(match->GetMatchReplayData(), page.stats()->watched[0]);
    ASSERT_EQ(match->GetMatchReplayData()->GetPlayers().GetQuantity(), 1);

    // An unchanged number of batches shows that the second press sent nothing.
    const size_t batches = page.scope.protocol->sent.size();
    page.Press(page.stats(), "playerstats", "watch_history1");
    EXPECT_EQ(page.Top(), "Ro3.Menu::StatePlayerStats");
    EXPECT_EQ(page.scope.protocol->sent.size(), batches);
    EXPECT_EQ(page.stats()->watched.size(), 2u);
    // The best game's watch button reaches the best-game list.
    page.Press(page.stats(), "playerstats", "watch_bestgame0");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetReplayData");
    // The best game is match 2. Asking for match 1 would mean that the button had reached the
    // history.
    EXPECT_EQ(page.LastRequest(), "command=getreplaydata&matchid=2\n");
}

TEST(StatePlayerStats, LeavingStoresTheListsInTheProfileAndAnOfflineVisitShowsThemWithoutAsking)
{
    // Created before the page, so that it also catches what is logged while the page is built.
    LogCapture log;
    Page page;
    page.scope.protocol->SetLoggedIn(true);
    page.menu.GoToPlayerStats(5, L"Bob");
    page.AnswerStats("cba", "b");
    page.Press(page.stats(), "playerstats", "close");
    EXPECT_NE(page.Top(), "Ro3.Menu::StatePlayerStats");
    std::vector<CachedMatchEntry> stored;
    // Kind 2 reads back the history; the newest match stands first, as on the page.
    page.ActiveProfile()->GetCachedMatches(L"Bob", 5, 2, stored);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].id, 3);
    EXPECT_FALSE(stored[0].data.IsEmpty());

    page.scope.protocol->SetLoggedIn(false);
    // Cleared so that a row found later can come only from the offline visit.
    page.stats()->rows.clear();
    const size_t batches = page.scope.protocol->sent.size();
    page.menu.GoToPlayerStats(5, L"Bob");
    EXPECT_EQ(page.Top(), "Ro3.Menu::StatePlayerStats");
    EXPECT_EQ(page.scope.protocol->sent.size(), batches);
    // The ids are stored beside the texts, so the list and its visible lines return although no
    // match is decoded and ShowRow is not called.
    EXPECT_EQ(page.HistoryIds(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_TRUE(page.Visible("historyline2"));
    // The engine page has no cache tag of its own: the stored texts stay undecoded.
    EXPECT_TRUE(page.stats()->rows.empty());
    EXPECT_TRUE(log.Contains("StatePlayerStats::StatePlayerStats(): overwrite this function"));
}

TEST(StatePlayerStats, PagingTournamentsWrapsAndWithoutTournamentsDoesNothing)
{
    Page page;
    page.Start({new StartedTournament(5, L"A", 1, 2), new StartedTournament(6, L"B", 1, 2)});
    page.scope.protocol->SetLoggedIn(false);
    page.menu.GoToPlayerStats(6, L"Bob");
    // The index follows from the id given on opening: tournament 6 is the second in the list.
    EXPECT_EQ(page.stats()->GetTournamentIndex(), 1);
    // Going on from index 1, the last, leads to 0; going back from 0 leads to the last again,
    // tournament 6.
    page.Press(page.stats(), "playerstats", "stats_more");
    EXPECT_EQ(page.stats()->GetTournamentIndex(), 0);
    EXPECT_EQ(page.stats()->GetTournamentId(), 5);
    page.Press(page.stats(), "playerstats", "stats_less");
    EXPECT_EQ(page.stats()->GetTournamentId(), 6);

    Page empty;
    empty.scope.protocol->SetLoggedIn(false);
    empty.menu.GoToPlayerStats(6, L"Bob");
    empty.Press(empty.stats(), "playerstats", "stats_more");
    // With no tournaments to page through, the id given on opening is kept and the page stays on
    // top.
    EXPECT_EQ(empty.stats()->GetTournamentId(), 6);
    EXPECT_EQ(empty.Top(), "Ro3.Menu::StatePlayerStats");
}

} // namespace StatePlayerStatsTestLocal
