// The benchmark's walk through its levels, driven by a host whose
// measurements the test decides: which levels are measured, what happens
// after a failure, and which row ends the walk.
#include "race/benchmark/BenchmarkLevels.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace BenchmarkLevelsTestLocal {

using namespace Ro3;

// Measures each tested level at once with the frame rate the test gives.
class MeasuringHost : public BenchmarkLevels::Host {
public:
    // fps(level, attempt at that level): the frame rate measured.
    explicit MeasuringHost(std::function<double(int32_t, int32_t)> rate) : fps(std::move(rate)), levels(*this) {}

    void SetViewDistance(int32_t viewDistance) override { viewDistances.push_back(viewDistance); }
    // The setters append each value they receive, so a test that compares a whole list also
    // catches a repeated or needless call, not just a wrong final value.
    void ApplyShadow(const BenchmarkLevels::Row& row) override { shadows.push_back(row.shadow); }
    void RebuildScenery(const BenchmarkLevels::Row& row) override { sceneries.push_back(row.scenery); }
    void RemoveGhost() override { ++ghostRemovals; }
    // Reads the flag that DisableShaders clears, so a later question during the same walk is
    // answered with shaders off.
    bool AreShadersOn() override { return shaders; }
    void DisableShaders() override
    {
        shaders = false;
        ++shaderSwitches;
    }
    // Measuring here is synchronous: OnMeasured leads back into TestLevel for the next step, so
    // the whole walk runs nested inside the single OnMeasured call in Run and is over when Run
    // returns.
    void TestLevel(int32_t level) override
    {
        levels.ApplyLevel();
        // The level is read back after ApplyLevel instead of taken from the argument. After a
        // scenery rebuild the walk still stands on the lower level, which is why a passing run
        // records 1, 1, 2.
        tested.push_back(levels.GetLevel());
        // Returning without reporting a measurement breaks the recursion. Finish is then not
        // reached, finished stays false, and the tests that assert it fail instead of exhausting
        // the stack.
        if (tested.size() > 40)
            return; // a walk that never ends fails below
        const int32_t at = levels.GetLevel();
        // Counted before the call to fps, so the first attempt at a level is number 1. A negative
        // level shares slot 0 to keep the index inside the array.
        const int32_t attempt = ++attempts[at < 0 ? 0 : at];
        levels.OnMeasured(fps(at, attempt), 30);
        (void)level;
    }
    void Finish(const BenchmarkLevels::Row& row, int32_t level) override
    {
        finished = true;
        // Copied by value, so the tests can read the row after the walk has returned.
        finalRow = row;
        finalLevel = level;
    }
    // The first measurement at level 0, as the mode's start does.
    void Run()
    {
        levels.ApplyLevel();
        tested.push_back(levels.GetLevel());
        // Set by hand because this first measurement bypasses TestLevel; a repeat at level 0 then
        // arrives there as attempt 2.
        attempts[0] = 1;
        levels.OnMeasured(fps(0, 1), 30);
    }

    std::function<double(int32_t, int32_t)> fps;
    // Built with a reference to this host while the members declared below are not yet
    // initialized, so its constructor must not call back into the host.
    BenchmarkLevels levels;
    bool shaders = false;
    int shaderSwitches = 0;
    int ghostRemovals = 0;
    std::vector<int32_t> viewDistances;
    std::vector<int32_t> shadows;
    std::vector<int32_t> sceneries;
    std::vector<int32_t> tested;
    int32_t attempts[BenchmarkLevels::LEVEL_COUNT] = {};
    bool finished = false;
    BenchmarkLevels::Row finalRow{};
    // Starts at a value no test expects, so a walk that never calls Finish can't pass a check on
    // the final level.
    int32_t finalLevel = -2;
};

TEST(BenchmarkLevels, TheTableHasNineRowsAndTheFirstTwoAreEqual)
{
    const BenchmarkLevels::Row& zero = BenchmarkLevels::GetRow(0);
    const BenchmarkLevels::Row& one = BenchmarkLevels::GetRow(1);
    EXPECT_EQ(zero.viewDistance, one.viewDistance);
    EXPECT_EQ(zero.scenery, one.scenery);
    EXPECT_EQ(BenchmarkLevels::GetRow(8).viewDistance, 100000);
    EXPECT_EQ(BenchmarkLevels::GetRow(8).scenery, 3);
    EXPECT_EQ(BenchmarkLevels::GetRow(3).particles, 1);
    EXPECT_EQ(BenchmarkLevels::GetRow(5).shadow, 1);
    // Outside the table: the nearest row.
    EXPECT_EQ(BenchmarkLevels::GetRow(12).scenery, 3);
    EXPECT_EQ(BenchmarkLevels::GetRow(-3).viewDistance, 200);
}

TEST(BenchmarkLevels, AMachineThatPassesEveryLevelEndsWithRowEight)
{
    LogCapture log;
    MeasuringHost host([](int32_t, int32_t) { return 100.0; });
    host.Run();
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.finalLevel, 8);
    EXPECT_EQ(host.finalRow.scenery, 3);
    EXPECT_EQ(host.finalRow.ghost, 1);
    // Scenery changes at 2, 7 and 8 are each measured twice.
    EXPECT_EQ(host.tested, (std::vector<int32_t>{0, 1, 1, 2, 3, 4, 5, 6, 6, 7, 7, 8}));
    // Only changes reach the host: twelve measurements cause three rebuilds, one shadow change and
    // three view distances.
    EXPECT_EQ(host.sceneries, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(host.shadows, (std::vector<int32_t>{1}));
    EXPECT_EQ(host.viewDistances, (std::vector<int32_t>{500, 1000, 100000}));
    EXPECT_TRUE(log.Contains("BenchmarkMode: setting eco level to 3"));
    EXPECT_TRUE(log.Contains("BenchmarkMode: setting particle level to 2"));
}

TEST(BenchmarkLevels, AFailureAtThreeRemovesTheGhostAndASecondOneEndsWithTwo)
{
    LogCapture log;
    MeasuringHost host([](int32_t level, int32_t) { return level >= 3 ? 10.0 : 100.0; });
    host.Run();
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.ghostRemovals, 1);
    // The first 10.0 at level 3 costs the ghost, the second ends the walk one level lower, at 2.
    EXPECT_EQ(host.attempts[3], 2);
    EXPECT_EQ(host.finalLevel, 2);
    EXPECT_EQ(host.finalRow.scenery, 1);
    EXPECT_EQ(host.finalRow.viewDistance, 200);
    EXPECT_EQ(host.finalRow.ghost, 0);
    EXPECT_TRUE(log.Contains("BenchmarkMode: removing ghost. Redoing test."));
    EXPECT_EQ(log.Count("BenchmarkMode: test failed at level 3"), 2);
}

TEST(BenchmarkLevels, AFailureAtSevenKeepsTheGhostAndEndsWithSix)
{
    // Level 7 fails only once its scenery rebuild was measured again.
    MeasuringHost host([](int32_t level, int32_t) { return level >= 7 ? 10.0 : 100.0; });
    LogCapture log;
    host.Run();
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.ghostRemovals, 0);
    EXPECT_EQ(host.finalLevel, 6);
    // Scenery 2 was already built on the way to level 7, yet the reported row is that of level 6,
    // with scenery 1.
    EXPECT_EQ(host.finalRow.scenery, 1);
    EXPECT_EQ(host.finalRow.ghost, 1);
    EXPECT_TRUE(log.Contains("BenchmarkMode: test failed at level 7"));
    EXPECT_FALSE(log.Contains("removing ghost"));
}

TEST(BenchmarkLevels, AFailureRightAfterASceneryChangeMeasuresAgainInsteadOfEnding)
{
    // The measurement after the rebuild for level 7 counts as level 6's second one.
    MeasuringHost host([](int32_t level, int32_t attempt) { return level == 6 && attempt == 2 ? 10.0 : 100.0; });
    LogCapture log;
    host.Run();
    EXPECT_TRUE(log.Contains("BenchmarkMode: Eco level changed and test failed at level 6. Redoing test."));
    EXPECT_EQ(host.ghostRemovals, 0);
    // The repeat after the failure does not rebuild: scenery 2 appears once, and the third attempt
    // at level 6 gets 100.0 and lets the walk go on.
    EXPECT_EQ(host.sceneries, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.finalLevel, 8);
}

TEST(BenchmarkLevels, AFailureAtZeroWithShadersSwitchesThemOffAndMeasuresZeroAgain)
{
    LogCapture log;
    MeasuringHost host([](int32_t level, int32_t attempt) { return level == 0 && attempt == 1 ? 5.0 : 100.0; });
    host.shaders = true;
    host.Run();
    EXPECT_EQ(host.shaderSwitches, 1);
    EXPECT_EQ(host.attempts[0], 2);
    EXPECT_TRUE(
        log.Contains("BenchmarkMode: test failed at level 0. Using shaders. Disabling shaders and redoing test."));
    EXPECT_EQ(host.finalLevel, 8);
}

TEST(BenchmarkLevels, AFailureAtZeroWithoutShadersGoesOnToLevelOne)
{
    LogCapture log;
    MeasuringHost host([](int32_t level, int32_t) { return level == 0 ? 5.0 : 100.0; });
    host.Run();
    EXPECT_EQ(host.shaderSwitches, 0);
    // Despite the message's wording, level 0 is not measured a second time; the next measurement
    // is at level 1, whose view distance and scenery equal those of level 0.
    EXPECT_EQ(host.attempts[0], 1);
    EXPECT_TRUE(log.Contains("BenchmarkMode: test failed at level 0. Redoing test."));
    // Stops the test here if the walk ended early, since the next line reads index 1.
    ASSERT_GE(host.tested.size(), 2u);
    EXPECT_EQ(host.tested[1], 1);
}

TEST(BenchmarkLevels, AFrameRateEqualToTheRequiredOneFails)
{
    // The host always passes 30 as the required rate. Levels 0 to 3 get 31.0 and pass; level 4
    // gets exactly 30.0 twice, losing the ghost first and then ending the walk at 3.
    MeasuringHost host([](int32_t level, int32_t) { return level >= 4 ? 30.0 : 31.0; });
    host.Run();
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.ghostRemovals, 1);
    EXPECT_EQ(host.finalLevel, 3);
}

} // namespace BenchmarkLevelsTestLocal
