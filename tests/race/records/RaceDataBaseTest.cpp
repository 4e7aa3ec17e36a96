/*
 * Walks one base race record through its setters, its checkpoint list, its key events and a Reset,
 * in an order where each check builds on the state left by the calls before.
 */
#include "race/records/RaceDataBase.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace RaceDataBaseTestLocal {

using namespace Ro3;

TEST(RaceDataBase, ResetKeepsPlayerAndCheckpointsAndMaxSettersNeedAPositiveType)
{
    Ptr<Object> player(new Object());
    RaceDataBase record(player.Get(), nullptr, 5, 0);
    record.SetTopSpeed(50);
    record.SetLongestJump(12);
    EXPECT_EQ(record.GetTopSpeed(), 0);
    EXPECT_EQ(record.GetLongestJump(), 0);
    record.SetDataType(1);
    record.SetTopSpeed(50);
    record.SetTopSpeed(40);
    record.SetLongestJump(12);
    EXPECT_EQ(record.GetTopSpeed(), 50);
    EXPECT_EQ(record.GetLongestJump(), 12);
    record.AppendCheckpointTime(100);
    record.AppendCheckpointTime(200);
    record.AppendCheckpointTime(300);
    record.TruncateCheckpointTimes(2);
    EXPECT_EQ(record.GetCheckpointCount(), 2);
    // Reading outside the list gives 0 on either side. Index -1 isn't moved to entry 0, which
    // would give 100.
    EXPECT_EQ(record.GetCheckpointTime(2), 0);
    EXPECT_EQ(record.GetCheckpointTime(-1), 0);
    EXPECT_EQ(record.GetLastFrame(), 0);
    record.GetKeyEvents()->AddEvent(77, 0, 1.0f);
    EXPECT_EQ(record.GetLastFrame(), 77);
    record.Reset();
    // FindKeyEvents only looks, whereas GetKeyEvents above made the stream on demand; using that
    // here would hide that Reset dropped it.
    EXPECT_EQ(record.FindKeyEvents(), nullptr);
    EXPECT_EQ(record.GetDataType(), -1);
    EXPECT_EQ(record.GetTopSpeed(), 0);
    EXPECT_EQ(record.GetCredit(), 0);
    EXPECT_EQ(record.GetPlayerInfo(), player.Get());
    EXPECT_EQ(record.GetCheckpointCount(), 2);
    LogCapture log;
    EXPECT_TRUE(record.GetSerializedString().IsEmpty());
    EXPECT_TRUE(log.Contains(L"Ro3::RaceData::GetSerializedString(): overwrite this function!"));
}

} // namespace RaceDataBaseTestLocal
