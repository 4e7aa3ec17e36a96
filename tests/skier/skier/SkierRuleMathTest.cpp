/*
 * Checks the pure arithmetic behind the race rules: gate crossings, the time of a checkpoint
 * within a step, the finish mood, a damped speed value and the rounding to milliseconds. The
 * functions get all their input as arguments, so the tests need no race or skier. Most cases sit
 * right at a limit, where a changed comparison or rounding shows first.
 */
#include "skier/skier/SkierRuleMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SkierRuleMathTestLocal {

using namespace Ro3;

// A gate across the slope from x = 0 to x = 4 at z = 10; the skier runs toward +z.
const Vector3f kFirst(0.0f, 0.0f, 10.0f);
const Vector3f kSecond(4.0f, 0.0f, 10.0f);

struct GateCase {
    Vector3f from, to;
    SkierRuleMath::GateResult result;
    const char* what;
};

TEST(SkierRuleMath, GateCrossingsBetweenAndOutsideTheFlags)
{
    const GateCase cases[] = {
        {Vector3f(2, 0, 9), Vector3f(2, 0, 11), SkierRuleMath::GATE_PASSED, "through the middle"},
        {Vector3f(0, 0, 9), Vector3f(0, 0, 11), SkierRuleMath::GATE_PASSED, "through the first flag (t = 0)"},
        {Vector3f(4, 0, 9), Vector3f(4, 0, 11), SkierRuleMath::GATE_PASSED, "through the second flag (t = 1)"},
        {Vector3f(-1, 0, 9), Vector3f(-1, 0, 11), SkierRuleMath::GATE_MISSED, "outside the first flag"},
        {Vector3f(5, 0, 9), Vector3f(5, 0, 11), SkierRuleMath::GATE_MISSED, "outside the second flag"},
        {Vector3f(2, 0, 8), Vector3f(2, 0, 9.5f), SkierRuleMath::GATE_NOT_CROSSED, "before the gate"},
        {Vector3f(2, 0, 9), Vector3f(2, 0, 10), SkierRuleMath::GATE_PASSED, "onto the line"},
        {Vector3f(2, 0, 10), Vector3f(2, 0, 11), SkierRuleMath::GATE_PASSED, "off the line"},
        {Vector3f(2, 0, 11), Vector3f(2, 0, 10), SkierRuleMath::GATE_PASSED, "onto the line from the other side"},
        {Vector3f(2, 5, 9), Vector3f(2, -5, 11), SkierRuleMath::GATE_PASSED, "height does not count"},
    };
    // A step that ends on the line and one that starts on it both give GATE_PASSED. A run that
    // stops a step exactly there gets that result twice, so counting the gate once is up to the
    // caller.
    for (const GateCase& c : cases)
        EXPECT_EQ(SkierRuleMath::TestGate(kFirst, kSecond, c.from, c.to), c.result) << c.what;
    float t = -1.0f;
    // t runs from 0 at the first flag to 1 at the second: x = 1 on a gate 4 m wide gives 1/4.
    SkierRuleMath::TestGate(kFirst, kSecond, Vector3f(1, 0, 9), Vector3f(1, 0, 11), &t);
    EXPECT_FLOAT_EQ(t, 0.25f);
}

TEST(SkierRuleMath, SidesOfTheGateLine)
{
    // The sign flips from 1 to -1 as the skier passes the line. It is 0 on the line's extension
    // too, here at x = 7, beyond the second flag.
    EXPECT_EQ(SkierRuleMath::Sign(SkierRuleMath::GateSide(kFirst, kSecond, Vector3f(2, 0, 9))), 1);
    EXPECT_EQ(SkierRuleMath::Sign(SkierRuleMath::GateSide(kFirst, kSecond, Vector3f(2, 0, 11))), -1);
    EXPECT_EQ(SkierRuleMath::Sign(SkierRuleMath::GateSide(kFirst, kSecond, Vector3f(7, 3, 10))), 0);
}

TEST(SkierRuleMath, CheckpointTimeInsideTheStep)
{
    // 500 is halfway from 499.5 to 500.5, so half of the 0.01 s step is added to 30 s: 30.005 s,
    // or 30005 ms.
    EXPECT_EQ(SkierRuleMath::CheckpointTime(500.0, 499.5, 500.5, 0.01, 30.0), 30005);
    EXPECT_EQ(SkierRuleMath::CheckpointTime(500.0, 499.0, 500.0, 0.01, 30.0), 30010);
    // A step that did not move along the track takes its end, never a division by 0.
    EXPECT_EQ(SkierRuleMath::CheckpointTime(500.0, 500.0, 500.0, 0.01, 30.0), 30010);
}

TEST(SkierRuleMath, FinishMoodFromTheBestTimeBefore)
{
    const int32_t best = 60000;
    // The limit itself still belongs to the better mood: 5000 ms behind gives 0, 5001 gives 1.
    EXPECT_EQ(SkierRuleMath::FinishMood(best, best + 5000), 0);
    EXPECT_EQ(SkierRuleMath::FinishMood(best, best + 5001), 1);
    EXPECT_EQ(SkierRuleMath::FinishMood(best, best - 1), 2);
    EXPECT_EQ(SkierRuleMath::FinishMood(best, best), 0);
    EXPECT_EQ(SkierRuleMath::FinishMood(best, best + 10001), 3);
    EXPECT_EQ(SkierRuleMath::FinishMood(best, best + 20001), 4);
    EXPECT_EQ(SkierRuleMath::FinishMood(best, best + 30001), 5);
    // A best time of 0 gives mood 0, although 12345 is more than 10001 above it.
    EXPECT_EQ(SkierRuleMath::FinishMood(0, 12345), 0);
}

TEST(SkierRuleMath, SpeedValueFallsOffAboveTwoHundred)
{
    // Metres per second go in, damped millimetres per second come out. The result is not
    // monotonic: about 27750 at 100 km/h but about 20438 at 200.
    const int32_t hundred = SkierRuleMath::SpeedValue(100.0f / 3.6f);
    // About 0.1 % damping at 100 km/h.
    EXPECT_GE(hundred, 27745);
    EXPECT_LE(hundred, 27755);
    EXPECT_LT(hundred, 27778);
    // e^-1 of 55 556 mm/s at 200 km/h.
    const int32_t twoHundred = SkierRuleMath::SpeedValue(200.0f / 3.6f);
    EXPECT_NEAR(static_cast<double>(twoHundred), 55555.6 * std::exp(-1.0), 3.0);
    EXPECT_LT(SkierRuleMath::SpeedValue(300.0f / 3.6f), 100);
    EXPECT_EQ(SkierRuleMath::SpeedValue(0.0f), 0);
}

TEST(SkierRuleMath, MillisecondsRoundUp)
{
    EXPECT_EQ(SkierRuleMath::Milliseconds(60.0), 60000);
    // 60000.1 ms becomes 60001. Values beyond the int32_t range are clamped to its maximum.
    EXPECT_EQ(SkierRuleMath::Milliseconds(60.0001), 60001);
    EXPECT_EQ(SkierRuleMath::Milliseconds(1e12), 2147483647);
}

} // namespace SkierRuleMathTestLocal
