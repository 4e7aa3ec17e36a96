/*
 * Checks a table of child distance ranges that is filled in model units, scaled to world units and
 * then asked for a child's range or for the child that suits a value. ScaleToWorld must come after
 * the model ranges are set, as the shared helper does. The MissingRange choice decides what a
 * child without a stored range gets, and it is passed both when scaling and when reading.
 */
#include "scene/LodDistanceTable.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace LodDistanceTableTestLocal {

using namespace Ro3;
using Missing = LodDistanceTable::MissingRange;

// Two stored ranges [0, 10) and [10, 50), scaled by 2 over four children.
LodDistanceTable TwoRangesScaledOverFourChildren(Missing missing)
{
    LodDistanceTable table;
    table.SetModelDistance("Test", 0, 0.0f, 10.0f);
    table.SetModelDistance("Test", 1, 10.0f, 50.0f);
    table.ScaleToWorld(2.0f, 4, missing);
    return table;
}

TEST(LodDistanceTable, ChildrenPastTheStoredRangesGetAnEmptyOrTheLastRange)
{
    struct Case {
        Missing missing;
        int32_t index;
        float minimum;
        float maximum;
    };
    // Index 1 is stored as [10, 50), and the scale of 2 makes it [20, 100). Index 3 has no stored
    // range: Empty gives 0 to 0, RepeatLast gives the range of index 1. A negative index under
    // RepeatLast gets the first range, 0 to 20.
    const Case cases[] = {
        {Missing::Empty, 0, 0.0f, 20.0f},       {Missing::Empty, 1, 20.0f, 100.0f},
        {Missing::Empty, 3, 0.0f, 0.0f},        {Missing::Empty, -1, 0.0f, 0.0f},
        {Missing::RepeatLast, 1, 20.0f, 100.0f}, {Missing::RepeatLast, 3, 20.0f, 100.0f},
        {Missing::RepeatLast, -1, 0.0f, 20.0f},
    };
    for (const Case& c : cases) {
        LodDistanceTable table = TwoRangesScaledOverFourChildren(c.missing);
        EXPECT_FLOAT_EQ(table.GetWorldMinDistance(c.index, c.missing), c.minimum) << c.index;
        EXPECT_FLOAT_EQ(table.GetWorldMaxDistance(c.index, c.missing), c.maximum) << c.index;
    }
}

TEST(LodDistanceTable, SelectTakesTheFirstHalfOpenRangeThatHoldsTheValue)
{
    LodDistanceTable table = TwoRangesScaledOverFourChildren(Missing::RepeatLast);
    // The lower end belongs to a range and the upper end does not, so 20 falls to child 1 and 100
    // to none.
    EXPECT_EQ(table.Select(0.0f, 4), 0);
    EXPECT_EQ(table.Select(19.99f, 4), 0);
    EXPECT_EQ(table.Select(20.0f, 4), 1);
    EXPECT_EQ(table.Select(100.0f, 4), -1);
    // Only the first slots children count.
    EXPECT_EQ(table.Select(30.0f, 1), -1);
    EXPECT_EQ(table.Select(5.0f, 0), -1);
}

TEST(LodDistanceTable, ANegativeIndexIsRefusedUnderTheOwnersName)
{
    LodDistanceTable table;
    LogCapture log;
    table.SetModelDistance("DlodNode", -1, 0.0f, 1.0f);
    // The refused call must not grow the table either.
    EXPECT_EQ(table.GetModelCount(), 0);
    EXPECT_TRUE(log.Contains("DlodNode::SetModelDistance: index -1 is negative"));
}

} // namespace LodDistanceTableTestLocal
