#include "race/menus/StateDisqualified.h"

#include "race/menus/RaceMenusTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace StateDisqualifiedTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

TEST(StateDisqualified, TheRaceRunsOnForThreeSecondsThenFreezes)
{
    LogCapture quiet;
    MenuRace race;
    race.Open(race.mode.GetStateRacing());
    race.mode.ChangeToDisqualified();
    ASSERT_EQ(race.MainDialog(), "race_disqualified");
    race.mode.Update(1.5);
    race.mode.Update(1.5);
    EXPECT_FALSE(race.mode.IsPaused());
    race.mode.Update(0.01);
    EXPECT_TRUE(race.mode.IsPaused());
}

TEST(StateDisqualified, KeysAreSwallowedUntilTheControlKeysAreUpAndTheFirstMouseEventIsDropped)
{
    LogCapture quiet;
    MenuRace race;
    race.Open(race.mode.GetStateRacing());
    race.mode.ChangeToDisqualified();
    auto* state = static_cast<StateDisqualified*>(race.mode.GetStateDisqualified());
    // Until an update found every control key up, the keyboard presses nothing.
    EXPECT_FALSE(state->AreKeysReleased());
    EXPECT_TRUE(race.Key(39, 1));
    EXPECT_TRUE(race.Key(17, 0));
    EXPECT_EQ(race.Top(), "Ro3::Race.StateDisqualified");
    // The test system has no key down.
    race.mode.Update(0.1);
    EXPECT_TRUE(state->AreKeysReleased());
    // Leaving freezes the race at the latest.
    ASSERT_TRUE(race.Click("startmenu"));
    EXPECT_TRUE(race.mode.IsPaused());
}

TEST(StateDisqualified, RestartAsksForANewGameWithoutServerTime)
{
    LogCapture quiet;
    struct Case {
        int32_t raceType;
        double serverSeconds;
        const char* top;
    };
    const Case cases[] = {{0, 0.0, "Ro3::Race.StateStarting"},
                          {2, 900.0, "Ro3::Race.StateStarting"},
                          {2, 100.0, "StateNewGame"}};
    for (const Case& c : cases) {
        MenuRace race;
        race.mode.raceType = c.raceType;
        race.mode.SetServerGame(5, c.serverSeconds);
        race.Open(race.mode.GetStateRacing());
        race.mode.ChangeToDisqualified();
        ASSERT_TRUE(race.Click("restart"));
        EXPECT_EQ(race.Top(), c.top) << c.raceType << " " << c.serverSeconds;
    }
}

} // namespace StateDisqualifiedTestLocal
