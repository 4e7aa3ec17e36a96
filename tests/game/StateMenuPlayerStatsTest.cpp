// The game's player-statistics page writes its rows (date, place, time of the
// page's player), names the player and tournament in its title, reads the
// profile's stored matches back and hands a replay's run to the game.
#include "game/StateMenuPlayerStats.h"

#include "core/system/DateTime.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "menu/MenuModeBase.h"
#include "menu/ranking/StartedTournament.h"
#include "menu/ranking/StateGetPlayerStats.h"
#include "menu/ranking/StateGetReplayData.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StateMenuPlayerStatsTestLocal {

using namespace Ro3;

// Five history lines make a page of five matches, so seven matches leave two for the second page.
// There is a single best-game line.
const char* const kGui =
    "<gui><dialog id='playerstats'><p id='title'/><button id='stats_less'/><button id='stats_more'/>"
    "<layout id='historyline0'><p id='history0'/><p id='history_place0'/><p id='history_time0'/><button id='watch_history0'/></layout>"
    "<layout id='historyline1'><p id='history1'/><p id='history_place1'/><p id='history_time1'/><button id='watch_history1'/></layout>"
    "<layout id='historyline2'><p id='history2'/><p id='history_place2'/><p id='history_time2'/><button id='watch_history2'/></layout>"
    "<layout id='historyline3'><p id='history3'/><p id='history_place3'/><p id='history_time3'/><button id='watch_history3'/></layout>"
    "<layout id='historyline4'><p id='history4'/><p id='history_place4'/><p id='history_time4'/><button id='watch_history4'/></layout>"
    "<button id='history_up'/><button id='history_down'/>"
    "<layout id='bestgameline0'><p id='bestgame0'/><p id='bestgame_place0'/><p id='bestgame_time0'/><button id='watch_bestgame0'/></layout>"
    "<button id='close'/></dialog>"
    "<dialog id='messagebox'><p id='messagebox_message'/><button id='okay'/></dialog>"
    "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/><button id='retry'/>"
    "<button id='okay'/></dialog><dialog id='background'/></gui>";

// The game's page with the game's replay start and the track check recorded.
class RecordingPage : public StateMenuPlayerStats {
public:
    // Notes the call as "track/tournament/run", for example "3/5/RUN", before it returns
    // startWorks. A refused start is therefore recorded too, which tells it apart from a replay
    // that never got this far.
    bool StartReplay(int32_t trackNumber, int32_t tournamentId, const String& run) override
    {
        started.push_back(std::to_string(trackNumber) + "/" + std::to_string(tournamentId) + "/" + run.GetText());
        return startWorks;
    }
    bool IsTrackAvailable(CachedMatch*) override { return trackAvailable; }
    std::vector<std::string> started;
    bool startWorks = true;
    bool trackAvailable = true;
};

class StatsMenu : public MenuModeBase {
public:
    StateMachineState* CreatePlayerStats() override { return new RecordingPage(); }
    // RecordingPage gives no state name of its own, so it is found under the name of the class it
    // derives from.
    ModeState* GetPlayerStats() override { return FindState("StateMenuPlayerStats"); }
};

// A match of tournament 5 whose two results are Bob's (place, time) and Cy's.
std::string Match(int32_t id, int32_t place, int32_t time)
{
    // The fields after the player are the place, a 1 and the time in milliseconds, so a test can
    // set what Bob's row shows.
    const std::string bob = "((Bob,e,1)," + std::to_string(place) + ",1," + std::to_string(time) + ",0,0,0,0,1,0)";
    const std::string cy = "((Cy,e,1),1,1,50000,0,0,0,0,2,0)";
    // Cy stands before Bob. A page that took the first result instead of looking for its player
    // would show place 1 and 0:50.00, which none of the expected rows contain.
    return "(5," + std::to_string(id) + ",20261216063000,0,2," + cy + "," + bob + ",1,1,1)";
}

// Opens a menu whose active profile belongs to Ann, with two started tournaments. The player page
// itself is not open yet: a test first sets up the login, the stored matches or the server's
// answer and then goes there.
struct Page {
    Page() : scope(kGui, "<strings><group><s id='message_invalidmatchdata'>No replay</s></group></strings>"),
             profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        // The profile's own player is deliberately not Bob, so a row or title that used the
        // profile's nickname would not match.
        profiles.FindProfile("a")->SetNickname(L"Ann");
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        // Tournament 5 supplies the title's second half, Winter Cup, and the track number 3 that a
        // replay starts on. The second tournament is there so that the right one has to be found
        // by id.
        menu.SetStartedTournaments({Ptr<StartedTournament>(new StartedTournament(5, L"Winter Cup", 3, 2)),
                                    Ptr<StartedTournament>(new StartedTournament(9, L"Spring", 4, 3))});
    }
    // The application in scope is destroyed after the menu and the profiles, so it has to let go
    // of both here.
    ~Page()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    RecordingPage* page() { return dynamic_cast<RecordingPage*>(menu.GetPlayerStats()); }
    // Gives the type name of the state on top, or an empty string if there is none. While a list
    // or a replay is being fetched, that is the fetching state and not the page.
    std::string Top() const
    {
        StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    std::wstring Text(const char* dialogId, const char* id)
    {
        GuiDialog* dialog = page()->FindDialog(dialogId);
        auto* text = dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElementById(id, false)) : nullptr;
        return text == nullptr ? L"<none>" : text->GetText();
    }
    // A row's three columns, date, place and time, as "date|place|time".
    std::wstring Row(const std::string& base, int32_t row)
    {
        const std::string n = std::to_string(row);
        return Text("playerstats", (base + n).c_str()) + L"|" + Text("playerstats", (base + "_place" + n).c_str()) +
               L"|" + Text("playerstats", (base + "_time" + n).c_str());
    }
    // Hands the element straight to the page as if it had been activated. A failed ASSERT ends
    // this function but not the test that called it.
    void Press(const char* dialogId, const char* id)
    {
        GuiDialog* dialog = page()->FindDialog(dialogId);
        GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
        ASSERT_NE(element, nullptr) << id;
        page()->OnElementAction(element);
    }
    // Opens Bob's page logged in and answers both lists.
    void OpenWith(const std::vector<std::string>& history, const std::string& best)
    {
        // Has to come before GoToPlayerStats: logged in, the page asks the server for its lists,
        // while offline it shows what the profile holds and sends nothing.
        scope.protocol->SetLoggedIn(true);
        menu.GoToPlayerStats(5, L"Bob");
        // Two lines answer the two lists: 2 is the history, 1 the best game. Each match follows a
        // semicolon of its own, so with one match a line reads "getplayerstats;0;C1;2;;(5,...)".
        std::string answer = "getplayerstats;0;C1;2;";
        for (const std::string& match : history)
            answer += ";" + match;
        answer += "\ngetplayerstats;0;C1;1;;" + best + "\n";
        scope.Answer(menu, menu.GetGetPlayerStats(), answer);
    }

    // profiles is constructed with the address of host and so stands after it. The menu comes last
    // and is destroyed first, while the objects it works with still exist.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    StatsMenu menu;
};

// The date as the page shows the local time of the server's time stamp.
const std::wstring kDate = L"16.12.2026 06:30";

TEST(StateMenuPlayerStats, RowsShowDateAndThePagesPlayersPlaceAndTimeAndTheTitleNamesPlayerAndTournament)
{
    Page page;
    // Bob's places and times differ from match to match, so a row shows by itself which match it
    // came from.
    page.OpenWith({Match(3, 4, 61234), Match(2, 2, 59000), Match(1, 7, 600005)}, Match(2, 2, 59000));
    ASSERT_EQ(page.Top(), "StateMenuPlayerStats");
    // 61234 ms is 1 minute, 1 second and 234 ms. The time keeps hundredths, which gives 1:01.23.
    EXPECT_EQ(page.Row("history", 0), kDate + L"|4.|1:01.23");
    EXPECT_EQ(page.Row("history", 1), kDate + L"|2.|0:59.00");
    // Minutes are not padded, and the 5 ms left over from 600005 are dropped.
    EXPECT_EQ(page.Row("history", 2), kDate + L"|7.|10:00.00");
    // Three matches leave the fourth line without one, and its texts are emptied.
    EXPECT_EQ(page.Row("history", 3), L"||");
    EXPECT_EQ(page.Row("bestgame", 0), kDate + L"|2.|0:59.00");
    EXPECT_EQ(page.Text("playerstats", "title"), L"Bob - Winter Cup");
}

TEST(StateMenuPlayerStats, ARowOfAPlayerWithoutAResultShowsTheFirstResultAndAMatchWithoutResultsTheDate)
{
    Ptr<MatchData> match(new MatchData());
    // ReadLine takes the fields without the outer parentheses that Match() puts around them for a
    // server line. The 2 before the results is their number.
    ASSERT_TRUE(match->ReadLine(std::wstring(L"5,8,20261216063000,0,2,((Cy,e,1),3,1,70000,0,0,0,0,2,0),"
                                             L"((Bob,e,1),5,1,80000,0,0,0,0,1,0),1,1,1")));
    using Row = StateMenuPlayerStats::Row;
    EXPECT_EQ(StateMenuPlayerStats::FormatRow(*match, L"Bob"), (Row{kDate, L"5.", L"1:20.00"}));
    // Dan has no result in this match, so the first one listed, Cy's, is shown: place 3 and 70000
    // ms as 1:10.00.
    EXPECT_EQ(StateMenuPlayerStats::FormatRow(*match, L"Dan"), (Row{kDate, L"3.", L"1:10.00"}));
    Ptr<MatchData> empty(new MatchData());
    // With a result count of 0 there is no place or time to show, and the date stands alone.
    ASSERT_TRUE(empty->ReadLine(L"5,9,20261216063000,0,0,1,1,1"));
    EXPECT_EQ(StateMenuPlayerStats::FormatRow(*empty, L"Bob"), (Row{kDate, L"", L""}));
}

TEST(StateMenuPlayerStats, StoredMatchesAreReadBackOnTheNextVisitAndPagingClearsRowsWithoutAMatch)
{
    // Declared before the page, so that it is there for everything the page logs from its
    // construction to its end.
    LogCapture log;
    Page page;
    std::vector<std::string> history;
    // The id also serves as place and sets the time, so match 7 must show "7." and 60000 + 7000 ms
    // as 1:07.00. The newest id comes first.
    for (int32_t id = 7; id >= 1; --id)
        history.push_back(Match(id, id, 60000 + id * 1000));
    page.OpenWith(history, Match(1, 1, 61000));
    // Leaving the page makes the next visit build its rows anew, so they cannot be left over from
    // this one.
    page.Press("playerstats", "close");
    ASSERT_NE(page.Top(), "StateMenuPlayerStats");

    // Offline, the page shows what the profile kept, decoded with the tag it was stored under.
    page.scope.protocol->SetLoggedIn(false);
    // The number of requests sent so far. If it has not grown after the second visit, the rows
    // came from the profile.
    const size_t batches = page.scope.protocol->sent.size();
    page.menu.GoToPlayerStats(5, L"Bob");
    ASSERT_EQ(page.Top(), "StateMenuPlayerStats");
    EXPECT_EQ(page.scope.protocol->sent.size(), batches);
    EXPECT_EQ(page.Row("history", 0), kDate + L"|7.|1:07.00");
    // The fifth and last line of the first page holds match 3, so the second page begins with
    // match 2.
    EXPECT_EQ(page.Row("history", 4), kDate + L"|3.|1:03.00");
    EXPECT_EQ(page.Row("bestgame", 0), kDate + L"|1.|1:01.00");
    EXPECT_FALSE(log.Contains("StatePlayerStats::StatePlayerStats(): overwrite this function"));

    // The second page has two matches: its other rows are blank.
    page.Press("playerstats", "history_down");
    EXPECT_EQ(page.Row("history", 0), kDate + L"|2.|1:02.00");
    EXPECT_EQ(page.Row("history", 1), kDate + L"|1.|1:01.00");
    EXPECT_EQ(page.Row("history", 2), L"||");
}

TEST(StateMenuPlayerStats, AStoredMatchThatDoesNotDecodeLeavesItsRowBlank)
{
    Page page;
    // Fills the history list, number 2, directly in the profile, without a server answer. The tag
    // is set first because stored matches are read back with it.
    page.profiles.FindProfile("a")->SetCachedMatchesLastChange(L"Bob", 5, 2, "C0");
    NamedObjectItem broken(4);
    // This text does not yield a match when it is read back under the tag above.
    broken.SetName(String("bm90IGEgbWF0Y2g="));
    page.profiles.FindProfile("a")->SetCachedMatches(L"Bob", 5, 2, {&broken}, true);
    page.menu.GoToPlayerStats(5, L"Bob");
    ASSERT_EQ(page.Top(), "StateMenuPlayerStats");
    // The page opens all the same: the failed match costs its own row, while the title is still
    // written.
    EXPECT_EQ(page.Row("history", 0), L"||");
    EXPECT_EQ(page.Text("playerstats", "title"), L"Bob - Winter Cup");
}

TEST(StateMenuPlayerStats, AFetchedReplayStartsItsRunOnTheTournamentsTrackAndAKeptOneStartsWithoutAsking)
{
    Page page;
    page.OpenWith({Match(3, 1, 61000)}, Match(3, 1, 61000));
    page.Press("playerstats", "watch_history0");
    // The profile holds no replay for this match yet, so the first press moves to the state that
    // fetches it.
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateGetReplayData");
    // Of the two recordings the first has an empty last field, which is where the run belongs, so
    // the second one's RUN is used.
    page.scope.Answer(page.menu, page.menu.GetGetReplayData(), "getreplaydata;0;2,(1,,,),(3,s,a,RUN)\n");
    EXPECT_EQ(page.page()->started, (std::vector<std::string>{"3/5/RUN"})) << "the first recording with a run";

    // The second press must start the run without another request: the count of requests stays the
    // same while the number of starts goes from one to two.
    const size_t batches = page.scope.protocol->sent.size();
    page.Press("playerstats", "watch_history0");
    EXPECT_EQ(page.scope.protocol->sent.size(), batches);
    EXPECT_EQ(page.page()->started.size(), 2u);
    EXPECT_EQ(page.page()->FindDialog("messagebox"), nullptr);
}

TEST(StateMenuPlayerStats, AReplayThatCannotBeShownOpensTheInvalidMatchDataBox)
{
    struct Case {
        const char* answer;
        bool trackAvailable;
        bool startWorks;
        size_t starts;
    };
    // The first three cases stop before StartReplay and expect no start. In the last one the call
    // is made and refused, so one start is recorded although the box opens as well.
    const Case cases[] = {
        {"getreplaydata;0;1,(3,s,a,)\n", true, true, 0},   // no recording holds a run
        {"getreplaydata;0;0\n", true, true, 0},            // no recording at all
        {"getreplaydata;0;1,(3,s,a,RUN)\n", false, true, 0}, // the track is not installed
        {"getreplaydata;0;1,(3,s,a,RUN)\n", true, false, 1}, // the game refused the run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        LogCapture quiet;
        // Made anew for each case, because a replay kept from one case would be started in the
        // next without asking.
        Page page;
        page.OpenWith({Match(3, 1, 61000)}, Match(3, 1, 61000));
        // Set once the page exists but before the button is pressed, since both answers are asked
        // for only when the replay data has arrived.
        page.page()->trackAvailable = c.trackAvailable;
        page.page()->startWorks = c.startWorks;
        page.Press("playerstats", "watch_history0");
        page.scope.Answer(page.menu, page.menu.GetGetReplayData(), c.answer);
        EXPECT_EQ(page.page()->started.size(), c.starts);
        ASSERT_NE(page.page()->FindDialog("messagebox"), nullptr);
        EXPECT_EQ(page.Text("messagebox", "messagebox_message"), L"No replay");
    }
}

} // namespace StateMenuPlayerStatsTestLocal
