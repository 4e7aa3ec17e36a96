/*
 * Drives the menu's ranking page with no real server: a test lists the started tournaments, opens
 * the page, plays the server's answer by hand and checks what is shown. Opening a tournament whose
 * ranking is not cached puts the fetch state on top and sends a getranking request; the answer
 * brings the ranking state back and leaves the ranking cached under its tournament. A pending
 * fetch therefore has to be answered before the page's buttons are pressed. The tests share the
 * Page helper and the two-line answer, and compare the number of sent batches where nothing may be
 * asked.
 */
#include "menu/ranking/StateRanking.h"

#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiInput.h"
#include "menu/ranking/StateGetRanking.h"
#include "menu/ranking/StatePlayerStats.h"
#include "menu/ranking/RankingTestSupport.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/PushEvents.h"

#include <gtest/gtest.h>

namespace StateRankingTestLocal {

using namespace Ro3;

struct Page : RankingTest::RankingMenu<> {
    Menu::StateRanking* ranking() { return dynamic_cast<Menu::StateRanking*>(menu.GetRanking()); }
    Menu::StateGetRanking* fetch() { return dynamic_cast<Menu::StateGetRanking*>(menu.GetGetRanking()); }
    // False also covers an id that belongs to no button, so only a true result shows that the
    // button exists.
    bool Disabled(const char* id)
    {
        auto* button = dynamic_cast<GuiButton*>(Element(ranking(), "ranking", id));
        return button != nullptr && button->IsDisabled();
    }
    // The placeholder keeps a missing label apart from one that is present but empty.
    std::wstring TournamentText()
    {
        auto* text = dynamic_cast<GuiText*>(Element(ranking(), "ranking", "tournament"));
        return text != nullptr ? text->GetText() : L"<none>";
    }
    // The lines bring their own leading semicolon, so an empty string yields the bare answer
    // "getranking;0", a ranking without entries.
    void AnswerRanking(const std::string& lines) { scope.Answer(menu, fetch(), "getranking;0" + lines + "\n"); }
    // Returns void because ASSERT_NE can only leave a void function. Setting the text and running
    // the field's action together stand for the player's typing; the state learns the new nick
    // from the action.
    void TypeSearch(const wchar_t* text)
    {
        auto* input = dynamic_cast<GuiInput*>(Element(ranking(), "ranking", "search"));
        ASSERT_NE(input, nullptr);
        input->SetText(text, false);
        ranking()->OnElementAction(input);
    }
};

// Two entries, ann first and Bob second. The mixed spelling matters to the search test, where the
// typed BOB has to find Bob.
const char* const kTwoLines = ";((ann,e,1),1,100,0,0,0,0,0);((Bob,e,1),2,90,0,0,0,0,0)";

// Tournament 42 is not in the list, so the page falls back to the first entry, 7. Tournament id,
// name and buttons are already set while the fetch is still waiting for its answer.
TEST(StateRanking, ATournamentNotStartedShowsTheFirstStartedOneAndAsksForItsRanking)
{
    Page page;
    page.Start({new StartedTournament(7, L"Winter Cup", 1, 2), new StartedTournament(9, L"Spring", 2, 3)});
    page.menu.GoToRanking(42);
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetRanking");
    EXPECT_EQ(page.ranking()->GetTournamentId(), 7);
    EXPECT_EQ(page.LastRequest(), "command=getranking&maxquantity=10&tournamentid=7&global=1&nick=Ann\n");
    EXPECT_EQ(page.TournamentText(), L"Winter Cup");
    // The profile stores one more than the tournament's last constructor argument: 2 becomes 3
    // here, and 3 becomes 4 in the paging test.
    EXPECT_EQ(page.ActiveProfile()->GetSelectedRaceType(), 3);
    EXPECT_FALSE(page.Disabled("more"));

    page.AnswerRanking(kTwoLines);
    EXPECT_EQ(page.Top(), "Ro3.Menu::StateRanking");
    ASSERT_EQ(page.ranking()->GetShownRanking().ranks.GetQuantity(), 2);
    EXPECT_EQ(page.ranking()->GetShownRanking().tournamentId, 7);
    // The answer is stored as well as shown, which is what later lets paging come back without a
    // request.
    EXPECT_EQ(page.ranking()->GetCache().size(), 1u);
}

TEST(StateRanking, WithoutStartedTournamentsItShowsTournamentZeroWithNoNameAndTheButtonsOff)
{
    Page page;
    page.menu.GoToRanking(5);
    EXPECT_EQ(page.ranking()->GetTournamentId(), 0);
    // The template's own text stays: no tournament name is written.
    EXPECT_EQ(page.TournamentText(), L"tournament");
    for (const char* id : {"more", "less", "play"})
        EXPECT_TRUE(page.Disabled(id)) << id;
    // The fetch for tournament 0 has to be answered first, so that the ranking state is on top
    // when the buttons are pressed.
    page.AnswerRanking("");
    // Pressed anyway: nothing moves and nothing is asked.
    const size_t batches = page.scope.protocol->sent.size();
    for (const char* id : {"more", "less", "play", "stats0"})
        page.Press(page.ranking(), "ranking", id);
    EXPECT_EQ(page.Top(), "Ro3.Menu::StateRanking");
    EXPECT_EQ(page.scope.protocol->sent.size(), batches);
}

// With a single tournament the step forward from index 0 wraps round to index 0, so even a press
// that gets past the disabled button ends on the same tournament.
TEST(StateRanking, OneStartedTournamentDisablesPagingAndPagingAnywayStaysOnIt)
{
    Page page;
    page.Start({new StartedTournament(7, L"Only", 1, 0)});
    page.menu.GoToRanking(7);
    page.AnswerRanking(kTwoLines);
    EXPECT_TRUE(page.Disabled("more"));
    EXPECT_TRUE(page.Disabled("less"));
    EXPECT_FALSE(page.Disabled("play"));
    page.Press(page.ranking(), "ranking", "more");
    EXPECT_EQ(page.ranking()->GetTournamentIndex(), 0);
    // The cached ranking is shown again without a request.
    EXPECT_EQ(page.Top(), "Ro3.Menu::StateRanking");
}

// Typing and finding are two steps: typing marks the search as pending and stores the nick in the
// profile, while the find button sends the request. The search is only settled when the answer
// arrives.
TEST(StateRanking, SearchIgnoresLetterCaseAndAMissingNickShowsTheNotFoundBoxAfterCaching)
{
    const struct {
        const wchar_t* typed;
        bool found;
    } cases[] = {{L"BOB", true}, {L"ann", true}, {L"Carl", false}};
    // Each case gets its own page, so neither the cache nor an open message box carries over to
    // the next.
    for (const auto& c : cases) {
        Page page;
        page.Start({new StartedTournament(7, L"Cup", 1, 2)});
        page.menu.GoToRanking(7);
        page.AnswerRanking(kTwoLines);
        page.TypeSearch(c.typed);
        EXPECT_TRUE(page.ranking()->IsSearchPending());
        // Typing alone empties the cache. Without that, find would have a stored ranking to show
        // and would send no request for the new nick.
        EXPECT_TRUE(page.ranking()->GetCache().empty());
        EXPECT_EQ(page.ActiveProfile()->GetRankingParam(), c.typed);
        page.Press(page.ranking(), "ranking", "find");
        ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetRanking");
        EXPECT_NE(page.LastRequest().find(std::string("nick=")), std::string::npos);
        page.AnswerRanking(kTwoLines);
        EXPECT_FALSE(page.ranking()->IsSearchPending());
        // The box has to be missing exactly when the nick was found: for Carl the box exists, the
        // comparison with null is false, and that equals his found value.
        EXPECT_EQ(page.ranking()->FindDialog("messagebox") == nullptr, c.found) ;
        // A nick that is not found does not discard the answer: its ranking is cached and its two
        // lines are shown behind the box.
        EXPECT_EQ(page.ranking()->GetCache().size(), 1u);
        EXPECT_EQ(page.ranking()->GetShownRanking().ranks.GetQuantity(), 2);
        if (!c.found) {
            page.Press(page.ranking(), "messagebox", "okay");
            EXPECT_EQ(page.ranking()->FindDialog("messagebox"), nullptr);
        }
    }
}

TEST(StateRanking, AnEmptySearchFieldSearchesTheOwnNicknameAndStoresIt)
{
    Page page;
    page.Start({new StartedTournament(7, L"Cup", 1, 2)});
    // Stored before the page opens, because the first request is built on opening and takes its
    // nick from here. The tests that store nothing ask with nick=Ann.
    page.ActiveProfile()->SetRankingParam(L"Zed");
    page.menu.GoToRanking(7);
    EXPECT_NE(page.LastRequest().find("nick=Zed"), std::string::npos);
    page.AnswerRanking(kTwoLines);
    page.TypeSearch(L"");
    // The empty field does not bring back the stored Zed: the profile's own nickname takes over,
    // and it also replaces Zed in the profile.
    EXPECT_EQ(page.ranking()->GetSearchNick(), L"Ann");
    EXPECT_EQ(page.ActiveProfile()->GetRankingParam(), L"Ann");
}

TEST(StateRanking, RemoveStaleRankingsKeepsTheRankingsOfListedTournamentsInTheirOrder)
{
    Page page;
    page.Start({new StartedTournament(1, L"A", 1, 0), new StartedTournament(2, L"B", 1, 0),
                new StartedTournament(3, L"C", 1, 0)});
    page.menu.GoToRanking(1);
    page.AnswerRanking(kTwoLines);
    // Every tournament has to be visited and answered once to get into the cache, which leaves the
    // rankings in the order 1, 2, 3.
    for (int step = 0; step < 2; ++step) {
        page.Press(page.ranking(), "ranking", "more");
        page.AnswerRanking(kTwoLines);
    }
    ASSERT_EQ(page.ranking()->GetCache().size(), 3u);
    // These are new objects carrying nothing but an id, so a ranking has to be matched by id, not
    // by pointer. They are listed as 3, 1 on purpose, against the order of the cache.
    std::vector<Ptr<StartedTournament>> still = {Ptr<StartedTournament>(new StartedTournament(3)),
                                                 Ptr<StartedTournament>(new StartedTournament(1))};
    page.ranking()->RemoveStaleRankings(still);
    ASSERT_EQ(page.ranking()->GetCache().size(), 2u);
    // The cache keeps its own order, 1 before 3; the order of the list passed in has no influence.
    EXPECT_EQ(page.ranking()->GetCache()[0].tournamentId, 1);
    EXPECT_EQ(page.ranking()->GetCache()[1].tournamentId, 3);
}

TEST(StateRanking, PagingWrapsBothWaysAndACachedRankingIsShownWithoutAsking)
{
    Page page;
    page.Start({new StartedTournament(1, L"A", 1, 2), new StartedTournament(2, L"B", 1, 3)});
    page.menu.GoToRanking(1);
    page.AnswerRanking(kTwoLines);
    // Stepping back from index 0 wraps to the last of the two tournaments, index 1. Its ranking is
    // not cached yet, so this step has to ask for it.
    page.Press(page.ranking(), "ranking", "less");
    EXPECT_EQ(page.ranking()->GetTournamentIndex(), 1);
    EXPECT_EQ(page.ActiveProfile()->GetSelectedRaceType(), 4);
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetRanking");
    EXPECT_NE(page.LastRequest().find("tournamentid=2"), std::string::npos);
    // One line instead of two, so that the entry count checked at the end tells which ranking is
    // on screen.
    page.AnswerRanking(";((Cid,e,1),1,5,0,0,0,0,0)");
    EXPECT_EQ(page.ranking()->GetShownRanking().tournamentId, 2);
    const size_t batches = page.scope.protocol->sent.size();
    // Stepping on from the last index wraps to 0. That ranking was cached at the start, so the
    // number of sent batches must not change.
    page.Press(page.ranking(), "ranking", "more");
    EXPECT_EQ(page.ranking()->GetTournamentIndex(), 0);
    EXPECT_EQ(page.Top(), "Ro3.Menu::StateRanking");
    EXPECT_EQ(page.scope.protocol->sent.size(), batches);
    EXPECT_EQ(page.ranking()->GetShownRanking().tournamentId, 1);
    EXPECT_EQ(page.ranking()->GetShownRanking().ranks.GetQuantity(), 2);
}

// The stats buttons count from 0, so the two lines answer to stats0 and stats1. Pressing stats2
// points past the end and is pulled back to the last line, Bob.
TEST(StateRanking, AStatsButtonOpensThePlayerStatisticsOfItsLineClampedIntoTheRanking)
{
    Page page;
    page.Start({new StartedTournament(7, L"Cup", 1, 2)});
    page.scope.protocol->SetLoggedIn(false);
    page.menu.GoToRanking(7);
    page.AnswerRanking(kTwoLines);
    page.Press(page.ranking(), "ranking", "stats2");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StatePlayerStats");
    auto* stats = dynamic_cast<Menu::StatePlayerStats*>(page.menu.GetPlayerStats());
    EXPECT_EQ(stats->GetNick(), L"Bob");
    EXPECT_EQ(stats->GetTournamentId(), 7);
}

TEST(StateRanking, AStartedTournamentsPushFillsTheMenusListAndDropsTheRankingsOfEndedOnes)
{
    Page page;
    page.Start({new StartedTournament(7, L"Winter Cup", 1, 2)});
    page.menu.GoToRanking(7);
    page.AnswerRanking(kTwoLines);
    ASSERT_EQ(page.ranking()->GetCache().size(), 1u);

    // The pushed list is flat: count gives the number of tournaments, and the keys of each one end
    // in its index from 0.
    HttpProtocolPacket packet;
    for (const auto& [key, value] : std::vector<std::pair<const char*, std::wstring>>{
             {"command", L"pushstartedtournaments"}, {"count", L"1"}, {"id0", L"9"}, {"name0", L"Spring"},
             {"track0", L"2"}, {"kind0", L"3"}})
        packet.Set(key, value);
    PushEventStartedTournaments event(packet);
    page.menu.HandleEvent(&event);
    // The pushed list replaces the old one instead of adding to it: 7 is gone and only 9 is left,
    // so the ranking cached for 7 goes too.
    ASSERT_EQ(page.menu.GetMatchTable().size(), 1u);
    const StartedTournament& spring = *page.menu.GetMatchTable()[0];
    EXPECT_EQ(spring.GetId(), 9);
    EXPECT_EQ(spring.GetDisplayName(), L"Spring");
    EXPECT_EQ(spring.GetTrackNumber(), 2);
    EXPECT_EQ(spring.GetKind(), 3);
    EXPECT_TRUE(page.ranking()->GetCache().empty());

    // The page is left and opened again with the ended tournament's id, to show that the choice is
    // made from the new list: 7 is no longer in it, so 9 is taken.
    page.Press(page.ranking(), "ranking", "back");
    page.menu.GoToRanking(7);
    EXPECT_EQ(page.ranking()->GetTournamentId(), 9);
    EXPECT_EQ(page.TournamentText(), L"Spring");
    EXPECT_EQ(page.LastRequest(), "command=getranking&maxquantity=10&tournamentid=9&global=1&nick=Ann\n");
}

// The first page of a session opens before the server has told the started
// tournaments: they come pushed with the answer to the page's own fetch
// (before or after the fetch's answer is handed on). The page then goes to the
// first of them, turns paging on and asks for its ranking; the empty lines of
// tournament 0 are never shown as its ranking.
TEST(StateRanking, TournamentsPushedWithTheFirstAnswerMoveThePageToTheFirstAndAskForIt)
{
    // Both orders have to end in the same place. The flag is written into the failure messages, to
    // tell which order broke.
    for (const bool pushFirst : {true, false}) {
        Page page;
        page.menu.GoToRanking(-1);
        ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetRanking") << pushFirst;
        // The ampersand closes the number, so only the id 0 itself matches.
        EXPECT_NE(page.LastRequest().find("tournamentid=0&"), std::string::npos) << page.LastRequest();
        HttpProtocolPacket packet;
        for (const auto& [key, value] : std::vector<std::pair<const char*, std::wstring>>{
                 {"command", L"pushstartedtournaments"}, {"count", L"2"}, {"id0", L"70001"}, {"name0", L"Qualifying"},
                 {"track0", L"1"}, {"kind0", L"1"}, {"id1", L"9"}, {"name1", L"Cup"}, {"track1", L"1"}, {"kind1", L"2"}})
            packet.Set(key, value);
        // One event serves both orders; it is handed on either just before or just after the empty
        // answer.
        PushEventStartedTournaments event(packet);
        if (pushFirst)
            page.menu.HandleEvent(&event);
        page.AnswerRanking("");
        if (!pushFirst)
            page.menu.HandleEvent(&event);
        // The fetch is on top again although the first one was answered: this is a second request,
        // now for the first pushed tournament.
        ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetRanking") << pushFirst;
        EXPECT_EQ(page.LastRequest(), "command=getranking&maxquantity=10&tournamentid=70001&global=1&nick=Ann\n")
            << pushFirst;
        EXPECT_EQ(page.TournamentText(), L"Qualifying") << pushFirst;
        EXPECT_FALSE(page.Disabled("more")) << pushFirst;
        EXPECT_FALSE(page.Disabled("less")) << pushFirst;
        page.AnswerRanking(kTwoLines);
        EXPECT_EQ(page.Top(), "Ro3.Menu::StateRanking") << pushFirst;
        // The larger id comes first in the push, so the page follows the order of the list and not
        // that of the ids.
        EXPECT_EQ(page.ranking()->GetShownRanking().tournamentId, 70001) << pushFirst;
        EXPECT_EQ(page.ranking()->GetShownRanking().ranks.GetQuantity(), 2) << pushFirst;
        // Paging on to the tournament asks for it in its turn.
        page.Press(page.ranking(), "ranking", "more");
        EXPECT_EQ(page.LastRequest(), "command=getranking&maxquantity=10&tournamentid=9&global=1&nick=Ann\n")
            << pushFirst;
    }
}

} // namespace StateRankingTestLocal
