// The online race's result: the order of the training duel.
#include "game/live/StateRaceLiveFinished.h"

#include <gtest/gtest.h>

namespace StateRaceLiveFinishedTestLocal {

using namespace Ro3;

TEST(StateRaceLiveFinished, TheDuelListsTheFasterAtTheLastCheckpointFirstAndTheGhostOnATie)
{
    struct Case {
        bool hasGhost;
        int32_t player;
        int32_t ghost;
        bool playerFirst;
    };
    const Case cases[] = {
        {true, 60000, 61000, true},   // ahead
        {true, 62000, 61000, false},  // behind
        {true, 61000, 61000, false},  // a tie lists the ghost first
        {true, 0, 61000, true},       // the player has no time there: still less
        {true, 70000, 0, true},       // the ghost has no time there
        {false, 70000, 0, true},      // no ghost at all
        {false, 70000, 50000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StateRaceLiveFinished::IsPlayerFirst(c.hasGhost, c.player, c.ghost), c.playerFirst)
            << c.hasGhost << " " << c.player << " " << c.ghost;
}

} // namespace StateRaceLiveFinishedTestLocal
