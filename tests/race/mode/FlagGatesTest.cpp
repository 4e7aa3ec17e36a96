#include "race/mode/FlagGates.h"

#include "core/math/SplineCurve.h"
#include "core/objects/Ptr.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace FlagGatesTestLocal {

using namespace Ro3;

// A straight course of 100 m down the z axis, sampled every metre.
Ptr<SegmentedCurvef> StraightCourse()
{
    std::vector<Vector3f> points;
    for (int i = 0; i <= 10; ++i)
        points.emplace_back(0.0f, 0.0f, 10.0f * float(i));
    SplineCurvef curve(static_cast<int32_t>(points.size()), points.data(), 3, false, true);
    Ptr<SegmentedCurvef> course(new SegmentedCurvef());
    course->Build(curve, 1.0f);
    return course;
}

TEST(FlagGates, KeysFollowTheCourseAndBeyondTheEndSortLast)
{
    Ptr<SegmentedCurvef> course = StraightCourse();
    const float length = course->GetLength();
    ASSERT_NEAR(length, 100.0f, 0.5f);
    const float early = FlagGates::GetKey(*course, Vector3f(2.0f, 0.0f, 20.0f));
    const float late = FlagGates::GetKey(*course, Vector3f(-2.0f, 0.0f, 80.0f));
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, late);
    EXPECT_LE(late, 1.0f);
    // Half a metre past the end: length + 0.5 - length + 1.
    const Vector3f end = course->GetPosition(length);
    EXPECT_NEAR(FlagGates::GetKey(*course, Vector3f(end.x, end.y, end.z + 0.5f)), 1.5f, 1e-3f);
}

TEST(FlagGates, ConsecutiveFlagsPairLeftFlagFirst)
{
    Ptr<SegmentedCurvef> course = StraightCourse();
    // Found out of order: the second gate's flags first, and one gate with its
    // right flag found first.
    const std::vector<Vector3f> flags = {
        Vector3f(3.0f, 0.0f, 60.0f),  Vector3f(-3.0f, 0.0f, 60.5f), // gate 2
        Vector3f(-3.0f, 0.0f, 30.0f), Vector3f(3.0f, 0.0f, 30.5f),  // gate 1
    };
    const std::vector<FlagGates::Gate> gates = FlagGates::Build(*course, flags);
    ASSERT_EQ(gates.size(), 2u);
    // The side test puts the flag with the larger x first on a course running
    // along +z (its left, seen down the slope).
    const float side0 = FlagGates::GetSide(*course, 0.3f, Vector3f(3.0f, 0.0f, 30.0f));
    const int32_t firstOfGate1 = side0 >= 0.0f ? 3 : 2;
    EXPECT_EQ(gates[0].first, firstOfGate1);
    EXPECT_EQ(gates[0].second, firstOfGate1 == 3 ? 2 : 3);
    EXPECT_EQ(gates[1].first, firstOfGate1 == 3 ? 0 : 1);
    EXPECT_EQ(gates[1].second, firstOfGate1 == 3 ? 1 : 0);
    EXPECT_NE(FlagGates::GetSide(*course, 0.3f, Vector3f(3.0f, 0.0f, 30.0f)) >= 0.0f,
              FlagGates::GetSide(*course, 0.3f, Vector3f(-3.0f, 0.0f, 30.0f)) >= 0.0f);
}

TEST(FlagGates, EqualKeysKeepTheOrderFound)
{
    Ptr<SegmentedCurvef> course = StraightCourse();
    // Four flags at one distance: pairs are (0, 1) and (2, 3) in some side order.
    const std::vector<Vector3f> flags = {Vector3f(1.0f, 0.0f, 40.0f), Vector3f(-1.0f, 0.0f, 40.0f),
                                         Vector3f(2.0f, 0.0f, 40.0f), Vector3f(-2.0f, 0.0f, 40.0f)};
    const std::vector<FlagGates::Gate> gates = FlagGates::Build(*course, flags);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].first + gates[0].second, 1);
    EXPECT_EQ(gates[1].first + gates[1].second, 5);
}

TEST(FlagGates, OddNumberOfFlagsGivesNoGateAtAll)
{
    Ptr<SegmentedCurvef> course = StraightCourse();
    LogCapture log;
    const std::vector<FlagGates::Gate> gates = FlagGates::Build(
        *course, {Vector3f(1.0f, 0.0f, 10.0f), Vector3f(-1.0f, 0.0f, 10.0f), Vector3f(1.0f, 0.0f, 50.0f)});
    EXPECT_TRUE(gates.empty());
    EXPECT_EQ(log.Count("found odd number of flags"), 1);
}

TEST(FlagGates, FlagsWithoutAPlaceAreLeftOut)
{
    Ptr<SegmentedCurvef> course = StraightCourse();
    LogCapture log;
    const std::vector<FlagGates::Gate> gates = FlagGates::Build(
        *course, {Vector3f(1.0f, 0.0f, 10.0f), Vector3f(NAN, 0.0f, 10.0f), Vector3f(-1.0f, 0.0f, 10.0f)});
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].first + gates[0].second, 2);
    EXPECT_TRUE(log.Contains("has no place on the course"));
}

} // namespace FlagGatesTestLocal
