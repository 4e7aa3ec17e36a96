// The run statistics of an online run: sums of frame rates and physics
// shares, frames without a time left out, sums saturated instead of wrapped.
#include "game/live/LiveRunStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace LiveRunStatisticsTestLocal {

using namespace Ro3;

Array<float> Floats(const std::vector<float>& values)
{
    Array<float> out;
    for (float v : values)
        out.Append(v);
    return out;
}

TEST(LiveRunStatistics, SumsRatesAndPhysicsSharesOfEveryTimedFrame)
{
    struct Case {
        std::vector<float> frames;
        std::vector<float> physics;
        int32_t fpsSum, fpsSum2, physSum, physSum2, fpsCount, physCount;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // 50 and 25 frames a second; 2 ms of 20 ms is 100, 5 ms of 40 ms is 125.
        {{0.02f, 0.04f}, {0.002f, 0.005f}, 75, 3125, 225, 25625, 2, 2},
        // Frames past the physics list count with no physics share.
        {{0.02f, 0.02f, 0.02f}, {0.001f}, 150, 7500, 50, 2500, 3, 1},
        // A frame of no time, a negative one and one that is no number are left out.
        {{0.0f, 0.02f, -0.01f, nan}, {0.001f, 0.001f, 0.001f, 0.001f}, 50, 2500, 50, 2500, 1, 1},
        {{}, {}, 0, 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        LiveRunStatistics s;
        s.SetTimings(Floats(c.frames), Floats(c.physics));
        EXPECT_NEAR(s.fpsSum, c.fpsSum, 1) << i;
        EXPECT_NEAR(s.fpsSum2, c.fpsSum2, 2) << i;
        EXPECT_NEAR(s.physSum, c.physSum, 1) << i;
        EXPECT_NEAR(s.physSum2, c.physSum2, 2) << i;
        EXPECT_EQ(s.fpsCount, c.fpsCount) << i;
        EXPECT_EQ(s.physCount, c.physCount) << i;
    }
}

TEST(LiveRunStatistics, SumsSaturateInsteadOfWrapping)
{
    // A thousand frames of a microsecond: squares of a million each.
    std::vector<float> frames(1000, 1e-6f);
    LiveRunStatistics s;
    s.SetTimings(Floats(frames), Floats(frames));
    EXPECT_NEAR(s.fpsSum, 1000000000, 1000);
    EXPECT_EQ(s.fpsSum2, std::numeric_limits<int32_t>::max());
    EXPECT_NEAR(s.physSum, 1000000, 10);
    EXPECT_NEAR(s.physSum2, 1000000000, 1000);
    EXPECT_EQ(LiveRunStatistics::SaturateToInt(-1e30), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(LiveRunStatistics::SaturateToInt(std::nan("")), 0);
    EXPECT_EQ(LiveRunStatistics::SaturateToInt(-2.9), -2);
}

TEST(LiveRunStatistics, ADevelopersRunIsAnHourLonger)
{
    LiveRunStatistics s;
    s.SetRun(String("text"), 61234, false);
    EXPECT_EQ(s.time, 61234);
    EXPECT_STREQ(s.data.GetText(), "text");
    s.SetRun(String(), 61234, true);
    EXPECT_EQ(s.time, 3661234);
    s.SetRun(String(), std::numeric_limits<int32_t>::max() - 5, true);
    EXPECT_EQ(s.time, std::numeric_limits<int32_t>::max());
}

} // namespace LiveRunStatisticsTestLocal
