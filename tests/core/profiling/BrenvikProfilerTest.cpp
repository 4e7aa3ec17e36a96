/*
 * Tests a frame profiler that charges elapsed time to named sections and logs a summary once its
 * print interval has passed. The profilers run on a hand-moved clock, so durations and percentages
 * can be checked as exact text. Start opens a frame and may print what came before it,
 * TakeTimeNamed charges the time since the last mark to a section, and Finish may print what is
 * left.
 */
#include "core/profiling/BrenvikProfiler.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace BrenvikProfilerTestLocal {

using Ro3::BrenvikProfiler;
using Ro3::Timer;

namespace {
// A clock the test moves by hand, counting microseconds.
int64_t gNow = 1000;
// The clock keeps running from one test to the next, so expectations may rest only on time
// differences.
int64_t ManualClock() { return gNow; }
// At 1000000 ticks per second, AdvanceMs(2) adds 2000 ticks, which the timer reads as 0.002 s.
Timer* ManualTimer() { return new Timer(ManualClock, 1000000); }
void AdvanceMs(double milliseconds) { gNow += static_cast<int64_t>(milliseconds * 1000.0); }
} // namespace

TEST(BrenvikProfiler, NeverEnabledPrintsNothing)
{
    LogCapture log;
    BrenvikProfiler profiler("frame", 0.0, "rest", ManualTimer());
    EXPECT_STREQ(profiler.GetType().GetName(), "BrenvikProfiler");
    EXPECT_FALSE(profiler.IsEnabled());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(profiler.Start());
        profiler.TakeTimeNamed("work");
        AdvanceMs(1);
    }
    EXPECT_FALSE(profiler.Finish());
    EXPECT_EQ(log.LineCount(), 0u);
    // The one section is the built-in "starttime"; while disabled, TakeTimeNamed does not even
    // declare "work".
    EXPECT_EQ(profiler.GetSectionCount(), 1);
}

TEST(BrenvikProfiler, IntervalZeroPrintsThePreviousFrameAtEveryStart)
{
    LogCapture log;
    BrenvikProfiler profiler("Replace", 0.0, "other", ManualTimer());
    profiler.SetEnabled(true);
    EXPECT_FALSE(profiler.Start());
    AdvanceMs(2);
    profiler.TakeTimeNamed("a");
    AdvanceMs(6);
    profiler.TakeTimeNamed("long");
    AdvanceMs(2);
    // This Start closes the first frame: 2 ms for "a", 6 ms for "long", and the 2 ms after the
    // last mark go to the rest line, 10 ms in all.
    EXPECT_TRUE(profiler.Start());
    EXPECT_TRUE(log.Contains("====== Replace update time: 10.0000 ms, average: 10.0000 ms"));
    // Names are padded to the longest section name so far, "starttime" included.
    EXPECT_TRUE(log.Contains("a        :\t2.0000ms\t20.0000%"));
    EXPECT_TRUE(log.Contains("long     :\t6.0000ms\t60.0000%"));
    EXPECT_TRUE(log.Contains("other:\t2.0000ms\t20.0000%"));
    EXPECT_TRUE(log.Contains("====================="));
    // Header, "a", "long", rest line and footer; "starttime" gets no line of its own.
    EXPECT_EQ(log.LineCount(), 5u);

    // The second frame reuses the sections declared in the first.
    log.Clear();
    AdvanceMs(1);
    profiler.TakeTimeNamed("a");
    AdvanceMs(1);
    profiler.TakeTimeNamed("long");
    EXPECT_EQ(profiler.GetSectionCount(), 3);
    EXPECT_TRUE(profiler.Finish());
    EXPECT_TRUE(log.Contains("update time: 2.0000 ms"));
    EXPECT_TRUE(log.Contains("a        :\t1.0000ms\t50.0000%"));
    // Finish turns the rest line off only after its own summary.
    EXPECT_TRUE(log.Contains("other:\t0.0000ms"));
}

TEST(BrenvikProfiler, LongerIntervalAveragesOverFrames)
{
    LogCapture log;
    BrenvikProfiler profiler("gui", 0.025, "rest", ManualTimer());
    profiler.SetEnabled(true);
    int printed = 0;
    for (int frame = 0; frame < 4; ++frame) {
        // Starts fall at 0, 10, 20 and 30 ms. Only the last is at least 25 ms after the beginning,
        // so it alone prints, with 30 ms over three frames averaging 10 ms.
        printed += profiler.Start() ? 1 : 0;
        AdvanceMs(10);
        profiler.TakeTime(0);
    }
    EXPECT_EQ(printed, 1);
    EXPECT_TRUE(log.Contains("====== gui update time: 30.0000 ms, average: 10.0000 ms")) << "three frames";
    // Only 10 ms have passed since that summary, less than the interval.
    EXPECT_FALSE(profiler.Finish());
}

TEST(BrenvikProfiler, OutOfOrderSectionIsLoggedAndStillCounted)
{
    LogCapture log;
    BrenvikProfiler profiler("p", 0.0, "rest", ManualTimer());
    profiler.AddSection("x");
    profiler.AddSection("y");
    profiler.SetEnabled(true);
    profiler.Start();
    AdvanceMs(3);
    // Taking "y" before "x" breaks the declared order. The 3 ms are still kept, and GetSectionTime
    // finds them at index 2 because "starttime" holds index 0.
    profiler.TakeTime(1);
    EXPECT_TRUE(log.Contains("BrenvikProfiler::TakeTime: update sorting is wrong"));
    EXPECT_DOUBLE_EQ(profiler.GetSectionTime(2), 0.003);
    // An index without a section is refused instead of written past the table.
    log.Clear();
    profiler.TakeTime(7);
    EXPECT_TRUE(log.Contains("BrenvikProfiler::TakeTime: no section 7"));
    EXPECT_EQ(profiler.GetSectionCount(), 3);
}

TEST(BrenvikProfiler, PaddingFollowsTheLongestNameAndResetStartsOver)
{
    BrenvikProfiler profiler("p", 0.0, "rest", ManualTimer());
    profiler.AddSection("a");
    // "starttime" has 9 characters, so "a" gets 8 spaces. The 18-character name added next must
    // widen the names already stored as well.
    EXPECT_STREQ(profiler.GetSectionName(1).GetText(), "a        ");
    profiler.AddSection("a much longer name");
    EXPECT_STREQ(profiler.GetSectionName(0).GetText(), "starttime         ");
    EXPECT_STREQ(profiler.GetSectionName(1).GetText(), "a                 ");
    profiler.Reset();
    ASSERT_EQ(profiler.GetSectionCount(), 1);
    EXPECT_STREQ(profiler.GetSectionName(0).GetText(), "starttime");
}

} // namespace BrenvikProfilerTestLocal
