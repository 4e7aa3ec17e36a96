/*
 * Drives a race through its pause screen with keys, clicks and hand-fed frame times, checking
 * after each step which state is on top and whether the mode is frozen. An offline race freezes
 * when the pause screen opens and stays frozen through the countdown, while an online race gets a
 * pause dialog of its own and runs on.
 */
#include "race/menus/PauseStates.h"

#include "race/menus/RaceMenusTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace PauseStatesTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

TEST(PauseStates, TheCountdownShowsThreeTwoOneAndResumesAfterThreeSeconds)
{
    LogCapture quiet;
    MenuRace race;
    race.Open(race.mode.GetStateRacing());
    EXPECT_TRUE(race.Key(16));
    ASSERT_EQ(race.Top(), "Ro3::Race.StatePaused");
    EXPECT_EQ(race.MainDialog(), "race_paused");
    EXPECT_TRUE(race.mode.IsPaused());
    // Escape again leads to the countdown; the race stays frozen.
    EXPECT_TRUE(race.Key(16));
    ASSERT_EQ(race.Top(), "Ro3::Race.StateResume");
    EXPECT_TRUE(race.mode.IsPaused());
    EXPECT_EQ(race.Text("countdown"), L"3");
    struct Step {
        double frame;
        const wchar_t* shown;
        const char* top;
    };
    // Frame times, not totals: they add up to 0.5, 0.9, 1.1, 2.1 and 2.9 seconds. The digit shown
    // is the time left rounded up, so 2.1 seconds left still reads 3 and 0.1 left still reads 1.
    const Step steps[] = {{0.5, L"3", "Ro3::Race.StateResume"}, {0.4, L"3", "Ro3::Race.StateResume"},
                          {0.2, L"2", "Ro3::Race.StateResume"}, {1.0, L"1", "Ro3::Race.StateResume"},
                          {0.8, L"1", "Ro3::Race.StateResume"}};
    for (const Step& step : steps) {
        race.mode.Update(step.frame);
        EXPECT_EQ(race.Text("countdown"), step.shown) << step.frame;
        EXPECT_EQ(race.Top(), step.top);
        EXPECT_TRUE(race.mode.IsPaused());
    }
    // With the 2.9 seconds before it this makes 3.1, clearly past the end; a sum of exactly 3.0
    // would depend on floating-point rounding.
    race.mode.Update(0.2);
    EXPECT_EQ(race.Top(), "Ro3::Race.StateRacing");
    EXPECT_FALSE(race.mode.IsPaused());
}

TEST(PauseStates, EscapeDuringTheCountdownReturnsToThePauseScreen)
{
    LogCapture quiet;
    MenuRace race;
    race.Open(race.mode.GetStateRacing());
    race.Key(16);
    race.Key(16);
    // Half of the three seconds, so the countdown is still running when the key arrives.
    race.mode.Update(1.5);
    EXPECT_TRUE(race.Key(16));
    EXPECT_EQ(race.Top(), "Ro3::Race.StatePaused");
    EXPECT_TRUE(race.mode.IsPaused());
}

TEST(PauseStates, EveryOtherWayOutUnfreezesTheRaceAtOnce)
{
    LogCapture quiet;
    struct Case {
        const char* button;
        const char* top;
    };
    const Case cases[] = {{"replay", "Ro3::Race.StateReplay"}, {"giveup", "Ro3::Race.StateFinished"}};
    for (const Case& c : cases) {
        // Each case needs a new race, because the click leaves the old one in another state.
        MenuRace race;
        race.mode.raceType = 0;
        race.Open(race.mode.GetStateRacing());
        race.Key(16);
        ASSERT_TRUE(race.mode.IsPaused());
        ASSERT_TRUE(race.Click(c.button));
        EXPECT_EQ(race.Top(), c.top) << c.button;
        EXPECT_FALSE(race.mode.IsPaused()) << c.button;
    }
}

TEST(PauseStates, AnOnlineRaceRunsOnAndGivingUpSendsTheSurrender)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.SetOnlineRace(true);
    race.Open(race.mode.GetStateRacing());
    race.Key(16);
    ASSERT_EQ(race.Top(), "Ro3::Race.StatePaused");
    EXPECT_EQ(race.MainDialog(), "race_paused_online");
    EXPECT_FALSE(race.mode.IsPaused());
    ASSERT_TRUE(race.Click("giveup"));
    EXPECT_EQ(race.Top(), "Ro3::Race.StateSurrenderMatch");
    // An ASSERT, because back() on an empty container is undefined.
    ASSERT_FALSE(race.scope.protocol->sent.empty());
    EXPECT_STREQ(race.scope.protocol->sent.back()->GetCommand(0)->GetName().GetText(), "surrendermatch");
    // Answered, the surrender waits with its box for the match's end.
    race.scope.Answer(race.mode, race.mode.GetTopState(), "surrendermatch;0\n");
    EXPECT_EQ(race.Top(), "Ro3::Race.StateSurrenderMatch");
    EXPECT_EQ(race.MainDialog(), "networkbox");
}

} // namespace PauseStatesTestLocal
