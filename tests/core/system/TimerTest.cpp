#include "core/system/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace TimerTestLocal {

using Ro3::Timer;

namespace {
int64_t gCounter = 0;
int64_t ManualCounter() { return gCounter; }
} // namespace

TEST(Timer, FirstCallOnSlotIsZeroThenMeasuresInterval)
{
    gCounter = 1000;
    Timer timer(&ManualCounter, 1000);
    EXPECT_EQ(timer.GetElapsed(5), 0.0);
    gCounter = 3500;
    EXPECT_DOUBLE_EQ(timer.GetElapsed(5), 2.5);
    gCounter = 3750;
    EXPECT_DOUBLE_EQ(timer.GetElapsed(5), 0.25);
    // Another slot is its own stopwatch.
    EXPECT_EQ(timer.GetElapsed(6), 0.0);
    gCounter = 4750;
    EXPECT_DOUBLE_EQ(timer.GetElapsed(6), 1.0);
    EXPECT_DOUBLE_EQ(timer.GetElapsed(5), 1.0);
}

TEST(Timer, SlotBeyondCapacityGrowsCapacityBySlotNumber)
{
    gCounter = 10;
    Timer timer(&ManualCounter, 10);
    EXPECT_EQ(timer.GetCapacity(), 128u);
    gCounter = 20;
    timer.GetElapsed(3);
    timer.GetElapsed(200);
    EXPECT_EQ(timer.GetCapacity(), 328u);
    gCounter = 40;
    // Counters of the old slots survive the growth.
    EXPECT_DOUBLE_EQ(timer.GetElapsed(3), 2.0);
    EXPECT_DOUBLE_EQ(timer.GetElapsed(200), 2.0);
}

TEST(Timer, SlotNumbersOutsideRangeReturnZeroAndGrowNothing)
{
    gCounter = 10;
    Timer timer(&ManualCounter, 10);
    EXPECT_EQ(timer.GetElapsed(65536), 0.0);
    const uint32_t grown = timer.GetCapacity();
    EXPECT_EQ(grown, 128u + 65536u);
    gCounter = 30;
    EXPECT_DOUBLE_EQ(timer.GetElapsed(65536), 2.0);
    EXPECT_EQ(timer.GetElapsed(65537), 0.0);
    EXPECT_EQ(timer.GetElapsed(-1), 0.0);
    EXPECT_EQ(timer.GetCapacity(), grown);
}

TEST(Timer, SystemCounterMovesForwardAcrossSleep)
{
    Timer timer;
    EXPECT_EQ(timer.GetElapsed(0), 0.0);
    timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
    EXPECT_GE(timer.GetElapsed(0), 0.005);
}

TEST(Timer, SecondsSinceFirstCallStartAtZeroInWholeMilliseconds)
{
    const double first = Ro3::GetSecondsSinceFirstCall();
    timespec pause{0, 3000000};
    nanosleep(&pause, nullptr);
    const double later = Ro3::GetSecondsSinceFirstCall();
    // Another test of the process may have made the first call.
    EXPECT_GE(later - first, 0.003 - 1e-9);
    const double milliseconds = later * 1000.0;
    EXPECT_NEAR(milliseconds, std::round(milliseconds), 1e-6);
}

TEST(Timer, FastCounterMeasuresTheSameSpansAsTheClock)
{
    const int64_t frequency = Timer::GetFastCounterFrequency();
    ASSERT_GT(frequency, 0);
    const int64_t clockStart = Timer::ReadMonotonicNanoseconds();
    const int64_t countStart = Timer::ReadFastCounter();
    timespec pause{0, 20000000};
    nanosleep(&pause, nullptr);
    const int64_t counts = Timer::ReadFastCounter() - countStart;
    const int64_t nanoseconds = Timer::ReadMonotonicNanoseconds() - clockStart;
    // The counter's span converted to seconds agrees with the clock's span to
    // a quarter (the reads may be preempted under load); a wrong rate would
    // be off by a whole factor.
    const double counted = static_cast<double>(counts) / static_cast<double>(frequency);
    const double clocked = static_cast<double>(nanoseconds) * 1e-9;
    EXPECT_GE(clocked, 0.02);
    EXPECT_NEAR(counted, clocked, clocked * 0.25);
}

} // namespace TimerTestLocal
