/*
 * Drives the lobby of an online match through a test race mode: the fixture fills a match record,
 * a test opens the lobby, then clicks, pushes events or lets time pass, and reads the dialog
 * texts, the top state or the record. Mode and test share one record, so what a push changes in it
 * can be checked from outside. "ready" and "refuse" put a wait state over the lobby, and its
 * answer or its cancel decides where control goes next.
 */
#include "race/menus/StateLobby.h"

#include "net/protocol/PushEvents.h"
#include "race/menus/RaceMatchRecord.h"
#include "race/menus/RaceMenusTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace StateLobbyTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

// Record and clock are set before a test calls Open, since the time left comes from both: 75000 ms
// received at 0.0, with the clock at 10.0, leave 75 - 10 = 65 s.
struct Lobby : MenuRace {
    Lobby()
    {
        mode.SetOnlineRace(true);
        match = new RaceMatchRecord();
        match->timeoutMilliseconds = 75000;
        match->arrivalTime = 0.0;
        match->wins = 3;
        match->draws = 0;
        match->losses = -2;
        match->refusals = 1;
        for (int32_t id : {0, 1, 2})
            match->SetPlayer(id, RaceMatchRecord::Player{id, 0, false});
        mode.SetMatchRecord(match.Get());
        scope.application.time = 10.0;
    }
    Ptr<RaceMatchRecord> match;
};

TEST(StateLobby, ATimeoutOf75SecondsReceived10SecondsAgoShows0105AndCountsDown)
{
    LogCapture quiet;
    Lobby lobby;
    lobby.Open(lobby.mode.GetStateLobby());
    ASSERT_EQ(lobby.MainDialog(), "race_lobby");
    auto* state = static_cast<StateLobby*>(lobby.mode.GetStateLobby());
    EXPECT_DOUBLE_EQ(state->GetTimeout(), 65.0);
    // The shown seconds are cut, not rounded: 64.9999 s reads 01:04, and 5 s later 59.9999 s reads
    // 00:59.
    lobby.mode.Update(0.0001);
    EXPECT_EQ(lobby.Text("timeout"), L"01:04");
    EXPECT_EQ(StateLobby::FormatTimeout(65.0), L"01:05");
    lobby.mode.Update(5.0);
    EXPECT_EQ(lobby.Text("timeout"), L"00:59");
    // 59.9999 - 70 would be negative; the countdown stops at exactly 0 instead.
    lobby.mode.Update(70.0);
    EXPECT_EQ(lobby.Text("timeout"), L"00:00");
    EXPECT_EQ(state->GetTimeout(), 0.0);
}

TEST(StateLobby, StatisticsShowTheirSignInTheirColour)
{
    LogCapture quiet;
    Lobby lobby;
    lobby.Open(lobby.mode.GetStateLobby());
    // A positive count gains a plus, zero has no sign and a negative count keeps its own minus.
    EXPECT_EQ(lobby.Text("win_value"), L"+3");
    EXPECT_EQ(lobby.Text("draw_value"), L"0");
    EXPECT_EQ(lobby.Text("loss_value"), L"-2");
    EXPECT_EQ(lobby.Text("refuse_value"), L"+1");
}

TEST(StateLobby, PushesUpdateThePlayersAndANegativePositionRemovesOne)
{
    LogCapture quiet;
    Lobby lobby;
    lobby.Open(lobby.mode.GetStateLobby());
    auto state = Ro3ModeStatesTest::MakePush<PushEventPlayerState>(
        {{"id", L"1"}, {"nick", L"bob"}, {"position", L"4"}, {"state", L"2"}});
    EXPECT_TRUE(lobby.mode.HandleEvent(state.get()));
    ASSERT_NE(lobby.match->FindPlayer(1), nullptr);
    EXPECT_EQ(lobby.match->FindPlayer(1)->state, 2);
    // Id 9 is not among the players 0 to 2: the event still counts as handled, but the id is
    // logged.
    auto unknown = Ro3ModeStatesTest::MakePush<PushEventPlayerState>({{"id", L"9"}, {"position", L"1"}});
    EXPECT_TRUE(lobby.mode.HandleEvent(unknown.get()));
    EXPECT_TRUE(quiet.Contains("clientId from PushEventPlayerState is not valid"));
    // Each clientpos field names a player id: player 0 moves to position 1, player 1 is taken out
    // by -1 although just updated, and 0 is a valid position, so player 2 stays.
    auto start = Ro3ModeStatesTest::MakePush<PushEventStartMatch>(
        {{"masterid", L"2"}, {"timeout", L"30000"}, {"clientpos_0", L"1"}, {"clientpos_1", L"-1"}, {"clientpos_2", L"0"}});
    EXPECT_TRUE(lobby.mode.HandleEvent(start.get()));
    EXPECT_EQ(lobby.match->timeoutMilliseconds, 30000);
    EXPECT_EQ(lobby.match->FindPlayer(1), nullptr);
    ASSERT_NE(lobby.match->FindPlayer(2), nullptr);
    EXPECT_TRUE(lobby.match->FindPlayer(2)->master);
    EXPECT_EQ(lobby.match->FindPlayer(0)->position, 1);
}

TEST(StateLobby, ReadyWaitsForTheServerAndACancelEndsInTheBadConnectionBox)
{
    LogCapture quiet;
    Lobby lobby;
    lobby.Open(lobby.mode.GetStateLobby());
    ASSERT_TRUE(lobby.Click("ready"));
    EXPECT_EQ(lobby.Top(), "Ro3::Race.StateReadyMatch");
    EXPECT_STREQ(lobby.scope.protocol->sent.back()->GetCommand(0)->GetName().GetText(), "ready");
    ASSERT_TRUE(lobby.Click("cancel"));
    EXPECT_EQ(lobby.Top(), "Ro3::Race.StateBadConnection");
    EXPECT_EQ(lobby.MainDialog(), "messagebox");
    // Without a next state "okay" leads to the main menu and closes the link.
    ASSERT_TRUE(lobby.Click("okay"));
    EXPECT_EQ(lobby.mode.menuOpened, 1);
    EXPECT_EQ(lobby.mode.leftToMenu, 1);
    EXPECT_EQ(lobby.mode.GetTopState(), nullptr);
}

TEST(StateLobby, ACancelledSendMatchLeadsToTheResult)
{
    LogCapture quiet;
    Lobby lobby;
    lobby.Open(lobby.mode.GetStateLobby());
    // Unlike a cancelled "ready", this one goes on from the box to the result, and the main menu
    // stays closed.
    lobby.mode.ChangeToSendMatch();
    EXPECT_STREQ(lobby.scope.protocol->sent.back()->GetCommand(0)->GetName().GetText(), "sendmatch");
    ASSERT_TRUE(lobby.Click("cancel"));
    EXPECT_EQ(lobby.Top(), "Ro3::Race.StateBadConnection");
    ASSERT_TRUE(lobby.Click("okay"));
    EXPECT_EQ(lobby.Top(), "Ro3::Race.StateFinished");
    EXPECT_EQ(lobby.mode.menuOpened, 0);
}

TEST(StateLobby, RefuseSendsTheRefusalAndPopsWhenAnswered)
{
    LogCapture quiet;
    Lobby lobby;
    lobby.Open(lobby.mode.GetStateLobby());
    ASSERT_TRUE(lobby.Click("refuse"));
    EXPECT_EQ(lobby.Top(), "Ro3::Race.StateRefuseMatch");
    lobby.scope.Answer(lobby.mode, lobby.mode.GetTopState(), "refusematch;0\n");
    EXPECT_EQ(lobby.Top(), "Ro3::Race.StateLobby");
}

} // namespace StateLobbyTestLocal
