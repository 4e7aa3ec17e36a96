#include "race/menus/StateFinished.h"

#include "net/commands/RaceCommands.h"
#include "race/menus/RaceMenusTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace StateFinishedTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

// A send-game state whose run is an answered "sendgame" of the test's text.
class AnsweredSendGame : public StateSendGame {
public:
    ProtocolCommand* CreateCommandSendGame() override { return new ProtocolCommand(this, "sendgame"); }
};

struct SentRun : MenuRace {
    SentRun()
    {
        Open(mode.GetStateStartMenu());
    }
    // Sends the qualifying run and answers the batch with the lines.
    void SendAndAnswer(const std::string& answer)
    {
        mode.ChangeToSendGame();
        scope.Answer(mode, mode.GetStateSendGame(), answer);
    }
};

TEST(StateFinished, TheBonusCodeThenEachMessageThenTheResultEachOkayOneStep)
{
    LogCapture quiet;
    SentRun race;
    race.mode.raceType = 2;
    // The run's own command belongs to the online mode; here the answers of
    // the other commands are what matters.
    race.SendAndAnswer("sendgame;0;;x\nnewgame;0;42;900000\ngetfriends;0;\ngetranking;0;;\n");
    ASSERT_EQ(race.Top(), "Ro3::Race.StateFinished");
    EXPECT_EQ(race.mode.GetServerGameId(), 42);
    // 900000 ms of server game are 900 s.
    EXPECT_NEAR(race.mode.GetServerGameTimeLeft(), 900.0, 1.0);
    // No bonus code, no message: after the delay the result itself.
    EXPECT_EQ(race.MainDialog(), "");
    race.mode.Update(2.9);
    EXPECT_EQ(race.MainDialog(), "");
    race.mode.Update(0.2);
    EXPECT_EQ(race.MainDialog(), "race_result");
}

TEST(StateFinished, EscapeSkipsTheDelayOnceAndTheBoxesComeInOrder)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 2;
    race.Open(race.mode.GetStateStartMenu());
    auto* sendGame = static_cast<StateSendGame*>(race.mode.GetStateSendGame());
    race.mode.ChangeToSendGame();
    race.scope.Answer(race.mode, sendGame,
                      "sendgame;0;X7<b>Q;x;first <i>message</i>;second\n"
                      "newgame;0;1;900000\ngetfriends;0;\ngetranking;0;;\n");
    ASSERT_EQ(race.Top(), "Ro3::Race.StateFinished");
    EXPECT_EQ(sendGame->GetBonusCode(), L"X7<b>Q");
    ASSERT_EQ(sendGame->GetMessages().size(), 2u);

    EXPECT_TRUE(race.Key(16));
    EXPECT_EQ(race.MainDialog(), "ad_bonuscodebox");
    // The code replaces the token and is shown as it stands, markup and all.
    EXPECT_EQ(race.Text("ad_bonuscodebox_message"), L"Your code: X7<b>Q!");
    // A second Escape does nothing more.
    EXPECT_FALSE(race.Key(16) && race.MainDialog() != "ad_bonuscodebox");
    EXPECT_EQ(race.MainDialog(), "ad_bonuscodebox");
    ASSERT_TRUE(race.Click("okay"));
    EXPECT_EQ(race.MainDialog(), "messagebox");
    EXPECT_EQ(race.Text("messagebox_message"), L"first <i>message</i>");
    ASSERT_TRUE(race.Click("okay"));
    EXPECT_EQ(race.Text("messagebox_message"), L"second");
    ASSERT_TRUE(race.Click("okay"));
    EXPECT_EQ(race.MainDialog(), "race_result");
}

TEST(StateFinished, WithoutTheBonusTextTheCodeStandsAlone)
{
    LogCapture quiet;
    MenuRace race("<profiles active='p'><profile id='p'/></profiles>", "<strings><group/></strings>");
    race.mode.raceType = 2;
    race.Open(race.mode.GetStateStartMenu());
    auto* sendGame = static_cast<StateSendGame*>(race.mode.GetStateSendGame());
    race.mode.ChangeToSendGame();
    // Without the string table's text the code alone is shown.
    race.scope.Answer(race.mode, sendGame, "sendgame;0;CODE;x\nnewgame;0;1;900000\ngetfriends;0;\ngetranking;0;;\n");
    race.mode.Update(3.5);
    EXPECT_EQ(race.MainDialog(), "ad_bonuscodebox");
    EXPECT_EQ(race.Text("ad_bonuscodebox_message"), L"CODE");
}

TEST(StateFinished, ATrainingRunIsSavedAndItsResultHasNoMessages)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 0;
    race.Open(race.mode.GetStateFinished());
    EXPECT_EQ(race.mode.trainingSaves, 1);
    race.mode.Update(3.01);
    EXPECT_EQ(race.MainDialog(), "race_result_train");
    ASSERT_TRUE(race.Click("startmenu"));
    // The start menu opens with its ghost menu over it.
    EXPECT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    EXPECT_TRUE(race.mode.IsActiveState(race.mode.GetStateStartMenu()) ||
                race.mode.GetStateBelow(race.mode.GetTopState()) == race.mode.GetStateStartMenu());
}

TEST(StateFinished, ThePrivateTournamentsTimeCountsDownAndThenIsOver)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 8;
    race.Open(race.mode.GetStateStartMenu());
    race.mode.ChangeToSendGame();
    race.scope.Answer(race.mode, race.mode.GetStateSendGame(),
                      "getprivatetournament;0;Cup;Group;5;6;3725;;\nnewgame;0;1;900000\n");
    ASSERT_EQ(race.Top(), "Ro3::Race.StateFinished");
    race.mode.Update(3.0);
    EXPECT_EQ(race.MainDialog(), "race_result");
    EXPECT_EQ(race.Text("remaining"), L"01:02:02");
    race.mode.Update(2.0);
    EXPECT_EQ(race.Text("remaining"), L"01:02:00");
    race.mode.Update(3720.5);
    EXPECT_EQ(race.Text("remaining"), L"");
}

TEST(StateFinished, MenuInAnOnlineMatchLeavesTheMatchFirst)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.SetOnlineRace(true);
    race.Open(race.mode.GetStateStartMenu());
    Ptr<Object> result(new Object());
    race.mode.ChangeToFinished(result.Get());
    race.mode.Update(3.5);
    ASSERT_EQ(race.MainDialog(), "race_result");
    ASSERT_TRUE(race.Click("menu"));
    EXPECT_EQ(race.Top(), "Ro3::Race.StateLeaveMatch");
    EXPECT_EQ(race.mode.menuOpened, 0);
    ASSERT_EQ(race.scope.protocol->sent.back()->GetCount(), 1);
    race.scope.Answer(race.mode, race.mode.GetStateLeaveMatch(), "leavematch;0\n");
    EXPECT_EQ(race.Top(), "Ro3::Race.StateFinished");
    EXPECT_EQ(race.mode.menuOpened, 1);
    EXPECT_EQ(race.mode.leftToMenu, 1);
}

// A result state whose restart key is the profile binding of "return" (17):
// the test system's device code of an engine key is the key plus 100.
class BoundRestartFinished : public StateFinished {
public:
    int32_t GetRestartKey() const override { return 117; }
};

TEST(StateFinished, TheRestartKeyIsComparedAsTheDeviceCodeOfTheReleasedKey)
{
    LogCapture quiet;
    struct Case {
        int32_t key;
        uint8_t state;
        bool restarts;
    };
    const Case cases[] = {
        {17, 0, true},   // return released: its device code is the binding
        {17, 1, false},  // pressed, not released
        {117, 0, false}, // the event's raw code equal to the binding is another key
        {18, 0, false},
    };
    for (const Case& c : cases) {
        MenuRace race("<profiles active='p'><profile id='p'/></profiles>", kMenuStrings,
                      [] { return new BoundRestartFinished(); });
        race.mode.raceType = 0;
        race.Open(race.mode.GetStateRacing());
        race.mode.ChangeToFinished();
        ASSERT_EQ(race.Top(), "Ro3::Race.StateFinished");
        race.Key(c.key, c.state);
        EXPECT_EQ(race.Top() == "Ro3::Race.StateStarting", c.restarts) << c.key << " " << int(c.state) << " "
                                                                        << race.Top();
    }
}

} // namespace StateFinishedTestLocal
