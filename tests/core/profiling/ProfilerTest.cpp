/*
 * Tests two ways of feeding time into profile entries. SectionProfiler cuts a frame into
 * consecutive pieces: each Begin ends the running section, and End closes the last one.
 * TimerProfiler measures Start and Stop pairs by name, and pairs of different names may overlap.
 * Both are profile nodes, so they share the global root and the frozen flag, which the fixture
 * resets around each test. Time comes from one hand-moved clock.
 */
#include "core/profiling/SectionProfiler.h"
#include "core/profiling/TimerProfiler.h"

#include <gtest/gtest.h>

namespace ProfilerTestLocal {

using Ro3::ProfileEntry;
using Ro3::ProfileNode;
using Ro3::SectionProfiler;
using Ro3::Timer;
using Ro3::TimerProfiler;

namespace {
// A clock the test moves by hand, counting milliseconds.
int64_t gNow = 1000;
int64_t ManualClock() { return gNow; }
// One tick is a millisecond here, so Advance(5) is measured as 0.005 s.
Timer* ManualTimer() { return new Timer(ManualClock, 1000); }
void Advance(int64_t milliseconds) { gNow += milliseconds; }

// Returns null for a name without an entry, so a test can tell an entry that was never created
// from one that is present but not yet valid.
const ProfileEntry* FindEntry(const ProfileNode& node, const char* name)
{
    for (int32_t i = 0; i < node.GetEntryCount(); ++i)
        if (node.GetEntry(i)->name == name)
            return node.GetEntry(i);
    return nullptr;
}

class Profilers : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        Ro3::SetStatisticsFrozen(false);
        Ro3::DestroyProfileRoot();
    }
};
} // namespace

TEST_F(Profilers, SectionsMeasureConsecutivePiecesOfAFrame)
{
    SectionProfiler frame("frame", ManualTimer());
    ASSERT_NE(frame.GetTotalElapsed(), nullptr);
    EXPECT_STREQ(frame.GetTotalElapsed()->name.GetText(), "TotalElapsed");
    for (int round = 0; round < 2; ++round) {
        frame.Begin("network");
        Advance(2);
        // Ends "network" at 2 ms and starts "modeupdate" at the same moment, so no time is lost
        // between the two.
        frame.Begin("modeupdate");
        Advance(5);
        frame.End();
        Advance(100); // outside any section
    }
    const ProfileEntry* network = FindEntry(frame, "network");
    const ProfileEntry* update = FindEntry(frame, "modeupdate");
    ASSERT_NE(network, nullptr);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(network->count, 2);
    EXPECT_DOUBLE_EQ(network->sum, 0.004);
    EXPECT_EQ(update->count, 2);
    // The 100 ms after End belong to no section. Had the section stayed open, they would show up
    // in this maximum.
    EXPECT_DOUBLE_EQ(update->maximum, 0.005);
    // "TotalElapsed" exists from construction on, and the two sections add one entry each. Begin
    // and End do not fill the total, hence it stays invalid.
    EXPECT_EQ(frame.GetEntryCount(), 3);
    EXPECT_FALSE(frame.GetTotalElapsed()->valid);
}

TEST_F(Profilers, SectionsOfEqualTextAtAnotherAddressShareTheEntry)
{
    SectionProfiler frame("frame", ManualTimer());
    // A local array has the same characters as the literal but its own address, so a lookup by
    // pointer alone would create a second entry.
    char copy[] = "guidraw";
    frame.Begin("guidraw");
    Advance(3);
    frame.Begin(copy);
    Advance(4);
    frame.End();
    const ProfileEntry* draw = FindEntry(frame, "guidraw");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->count, 2);
    EXPECT_EQ(frame.GetEntryCount(), 2);
}

TEST_F(Profilers, NestedStartsOfOneNameMeasureTheOuterPair)
{
    TimerProfiler timers("element", ManualTimer());
    timers.Stop("draw"); // without a Start: nothing
    EXPECT_EQ(timers.GetEntryCount(), 0);
    timers.Start("draw");
    Advance(10);
    timers.Start("draw");
    Advance(20);
    timers.Stop("draw");
    // The inner Stop only closes the inner Start. The time is taken at the outer Stop, 10 + 20 +
    // 30 = 60 ms, and counted once; the third Stop finds nothing open and changes nothing.
    Advance(30);
    timers.Stop("draw");
    timers.Stop("draw");
    const ProfileEntry* draw = FindEntry(timers, "draw");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->count, 1);
    EXPECT_DOUBLE_EQ(draw->sum, 0.060);
}

TEST_F(Profilers, DifferentNamesNestIndependently)
{
    TimerProfiler timers("renderer", ManualTimer());
    timers.Start("scene");
    Advance(5);
    timers.Start("shadows");
    Advance(7);
    timers.Stop("shadows");
    Advance(1);
    timers.Stop("scene");
    // The outer timer includes the inner one: 5 + 7 + 1 = 13 ms for "scene", of which 7 ms are
    // also "shadows".
    EXPECT_DOUBLE_EQ(FindEntry(timers, "scene")->sum, 0.013);
    EXPECT_DOUBLE_EQ(FindEntry(timers, "shadows")->sum, 0.007);
}

TEST_F(Profilers, TwoElementsOfOneNameMergeInTheRootReport)
{
    TimerProfiler first("gate", ManualTimer());
    TimerProfiler second("gate", ManualTimer());
    first.AttachToRoot();
    second.AttachToRoot();
    first.Start("update");
    Advance(1);
    first.Stop("update");
    second.Start("update");
    Advance(3);
    second.Stop("update");
    // The two nodes keep separate entries, and only the report joins them: 1 ms and 3 ms give sum
    // 0.004 and count 2.
    EXPECT_STREQ(Ro3::GetProfileRoot()->GetReport().GetText(), "update,0.001,0.003,0.004,2\n");
}

TEST_F(Profilers, FreezingStopsMeasuringAndResetsNesting)
{
    SectionProfiler frame("frame", ManualTimer());
    TimerProfiler timers("element", ManualTimer());
    frame.AttachToRoot();
    timers.AttachToRoot();
    frame.Begin("network");
    timers.Start("draw");
    Advance(5);

    // Frozen with a section and a timer still open: their 5 ms must be dropped, not recorded at
    // the next End or Stop.
    Ro3::SetStatisticsFrozen(true);
    frame.Begin("modeupdate");
    timers.Start("other");
    Advance(5);
    frame.End();
    timers.Stop("draw");
    // The two entries are "TotalElapsed" and "network". Begin and Start had already created
    // "network" and "draw" before the freeze, so these exist but hold no measurement.
    EXPECT_EQ(frame.GetEntryCount(), 2) << "no entry is created while frozen";
    EXPECT_EQ(timers.GetEntryCount(), 1);
    EXPECT_FALSE(FindEntry(frame, "network")->valid);
    EXPECT_FALSE(FindEntry(timers, "draw")->valid);

    Ro3::SetStatisticsFrozen(false);
    // The draw started before freezing was forgotten: this Stop has no Start.
    timers.Stop("draw");
    EXPECT_FALSE(FindEntry(timers, "draw")->valid);
    timers.Start("draw");
    Advance(2);
    timers.Stop("draw");
    // Only the 2 ms of the new pair count. If the old Start had survived, the new one would have
    // nested inside it and this Stop would have recorded nothing.
    EXPECT_DOUBLE_EQ(FindEntry(timers, "draw")->sum, 0.002);
    frame.Begin("network");
    Advance(4);
    frame.End();
    EXPECT_DOUBLE_EQ(FindEntry(frame, "network")->sum, 0.004);
}

TEST_F(Profilers, TimerTablesAreMadeByTheFirstStart)
{
    TimerProfiler timers("element", ManualTimer());
    timers.Stop("draw"); // a Stop without a Start times nothing and makes nothing
    EXPECT_FALSE(timers.HasTables());
    // Switching the profiler off and on must cope with tables that do not exist yet, and must not
    // create them.
    timers.SetDisabled(true);
    timers.SetDisabled(false);
    EXPECT_FALSE(timers.HasTables());
    timers.Start("draw");
    EXPECT_TRUE(timers.HasTables());
    Advance(3);
    timers.Stop("draw");
    EXPECT_DOUBLE_EQ(FindEntry(timers, "draw")->sum, 0.003);
}

} // namespace ProfilerTestLocal
