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

// The control keys are looked up in the key states by the platform's device
// code (the test system's is the engine key plus 100): space held from the race
// keeps the keyboard swallowed; a key whose device code merely equals the
// engine number of space does not.
TEST(StateDisqualified, HeldControlKeysAreReadByTheirDeviceCodes)
{
    LogCapture quiet;
    struct Case {
        int32_t heldCode;
        bool released;
    };
    const Case cases[] = {{139, false}, {114, false}, {156, false}, {39, true}, {0, true}};
    for (const Case& c : cases) {
        MenuRace race;
        auto* keys = new Ro3Test::TestKeyStateTable();
        if (c.heldCode != 0)
            keys->keys[{0, c.heldCode}] = 1.0f;
        race.scope.system.SetKeyStateTable(keys);
        race.Open(race.mode.GetStateRacing());
        race.mode.ChangeToDisqualified();
        auto* state = static_cast<StateDisqualified*>(race.mode.GetStateDisqualified());
        race.mode.Update(0.1);
        EXPECT_EQ(state->AreKeysReleased(), c.released) << c.heldCode;
        if (!c.released) {
            EXPECT_TRUE(race.Key(17, 0)) << c.heldCode;
        }
    }
}

} // namespace StateDisqualifiedTestLocal
