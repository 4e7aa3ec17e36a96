/*
 * Tests the strict reading of a tournament row and the access to its limits. A row is taken whole
 * or not at all: ReadLine returns false and keeps the old values unless exactly ten decimal int32
 * numbers stand in one pair of brackets.
 */
#include "net/records/TournamentInfo.h"

#include "core/objects/Rtti.h"
#include "net/records/RecordTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <string>

namespace TournamentInfoTestLocal {

using namespace Ro3;

TEST(TournamentInfo, ReadsEveryFieldOfARow)
{
    TournamentInfo info;
    EXPECT_EQ(-1, info.GetId());
    // The ten numbers are id, track, class and strength, then three pairs of loss and win limit.
    // Both ends of the int32 range are used, so -2147483648 must be read without overflowing on
    // its way to a negative number.
    ASSERT_TRUE(info.ReadLine(L"(-3,2,3,-2147483648,0,1,2,3,4,2147483647)"));
    EXPECT_EQ(-3, info.GetId());
    EXPECT_EQ(2, info.GetTrackId());
    EXPECT_EQ(3, info.GetTournamentClass());
    EXPECT_EQ(INT32_MIN, info.GetStrength());
    EXPECT_EQ(0, info.GetLimits(0)->maxLoss);
    EXPECT_EQ(1, info.GetLimits(0)->maxWin);
    EXPECT_EQ(3, info.GetLimits(1)->maxWin);
    EXPECT_EQ(INT32_MAX, info.GetLimits(2)->maxWin);
    EXPECT_EQ(&TournamentInfoType(), &TournamentInfo::TYPE);
    EXPECT_EQ(&TournamentInfo::TYPE, Rtti::Find("Ro3::Menu.TournamentInfo"));
}

// A row that is not ten decimal numbers in one bracket pair changes nothing.
TEST(TournamentInfo, ARowThatDoesNotReadWhollyLeavesTheRecord)
{
    // Covers missing brackets, nine and eleven numbers, an empty or half numeric token, a space, a
    // lone minus, a nested group, and 2147483648, which is one past the int32 maximum.
    const wchar_t* rows[] = {
        L"",
        L"()",
        L"1,2,3,4,5,6,7,8,9,10",
        L"(1,2,3,4,5,6,7,8,9,10",
        L"(1,2,3,4,5,6,7,8,9)",
        L"(1,2,3,4,5,6,7,8,9,10,11)",
        L"(1,2,3,4,5,6,7,8,9,)",
        L"(1,2,3,4,5,6,7,8,9,1x)",
        L"(1,2,3,4, 5,6,7,8,9,10)",
        L"(1,2,3,4,-,6,7,8,9,10)",
        L"(1,2,3,2147483648,5,6,7,8,9,10)",
        L"(1,2,3,99999999999,5,6,7,8,9,10)",
        L"(1,2,3,(4),5,6,7,8,9,10)",
    };
    for (const wchar_t* row : rows) {
        TournamentInfo info;
        // A good row goes in first, so a partial write would show: most bad rows start with 1,
        // which would replace the id 8.
        ASSERT_TRUE(info.ReadLine(L"(8,1,2,500,-1,1,-2,2,-3,3)"));
        EXPECT_FALSE(info.ReadLine(row)) << std::string(row, row + std::wcslen(row)).c_str();
        EXPECT_EQ(8, info.GetId());
        EXPECT_EQ(500, info.GetStrength());
        EXPECT_EQ(3, info.GetLimits(2)->maxWin);
    }
}

TEST(TournamentInfo, KeepsItsMatchMakingFiguresAndLimitsOnlyInRange)
{
    TournamentInfo info;
    Ptr<MatchMakingInfo> figures(new MatchMakingInfo(4, 1, 30, 6, 8));
    info.SetMatchMakingInfo(figures.Get());
    // The record hands back the same object, not a copy of the figures.
    EXPECT_EQ(figures.Get(), info.GetMatchMakingInfo());
    info.SetLimits(1, {-9, 9});
    // There are limits 0 to 2. Setting index 3 is ignored, and reading it gives null, so a caller
    // with a computed index has to check the pointer.
    info.SetLimits(3, {-7, 7});
    EXPECT_EQ(-9, info.GetLimits(1)->maxLoss);
    EXPECT_EQ(nullptr, info.GetLimits(3));
}

} // namespace TournamentInfoTestLocal
