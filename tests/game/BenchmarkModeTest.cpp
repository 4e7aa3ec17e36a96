// The benchmark mode's measuring state and racer placement without a
// loaded track: 5 unmeasured frames, then frames until more than 2 s of
// frame time, the frame rate handed to the level walk.
#include "game/BenchmarkMode.h"

#include "game/StateBenchmarkTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BenchmarkModeTestLocal {

using namespace Ro3;

TEST(BenchmarkMode, ALevelIsMeasuredAfterFiveFramesForJustOverTwoSeconds)
{
    LogCapture log;
    BenchmarkMode mode(30, 1, 3);
    EXPECT_FALSE(mode.IsReady()); // no configuration knows the track here
    mode.Initialize();
    StateBenchmarkTesting* testing = mode.GetStateBenchmarkTesting();
    ASSERT_NE(testing, nullptr);
    mode.TestLevel(0);
    ASSERT_TRUE(mode.IsActiveState(testing));
    EXPECT_EQ(testing->GetLevelsStarted(), 1);
    // Five frames count for nothing, however long.
    for (int i = 0; i < 5; ++i)
        testing->Update(1.0);
    EXPECT_EQ(testing->GetElapsed(), 0.0);
    // Frames of 25 ms: the 81st passes 2 s (81 frames in 2.025 s is 40 fps).
    for (int i = 0; i < 80; ++i)
        testing->Update(0.025);
    EXPECT_EQ(mode.GetLevels().GetLevel(), 0);
    EXPECT_EQ(testing->GetLevelsStarted(), 1);
    testing->Update(0.025);
    EXPECT_TRUE(log.Contains("StateBenchmarkTesting: 40.000000 fps"));
    EXPECT_EQ(mode.GetLevels().GetLevel(), 1);
    EXPECT_EQ(testing->GetLevelsStarted(), 2);
    EXPECT_EQ(testing->GetFrameCounter(), -StateBenchmarkTesting::UNMEASURED_FRAMES);
    mode.OnDeactivation();
}

TEST(BenchmarkMode, TheOrientationLooksAlongTheTrackWithYUp)
{
    const Matrix3f m = BenchmarkMode::MakeBenchmarkOrientation(Vector3f(0.0f, -1.0f, 1.0f));
    const Vector3f r = m.GetColumn(0);
    const Vector3f u = m.GetColumn(1);
    const Vector3f d = m.GetColumn(2);
    EXPECT_NEAR(d.y, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(d.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(r.x, 1.0f, 1e-6f); // up x d points to the right of the slope
    EXPECT_GT(u.y, 0.0f);
    EXPECT_NEAR(r.Dot(u), 0.0f, 1e-6f);
    EXPECT_NEAR(u.Dot(d), 0.0f, 1e-6f);
}

} // namespace BenchmarkModeTestLocal
