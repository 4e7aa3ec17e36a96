/*
 * Checks the launcher's slider arithmetic and the control surface that keeps its controls in
 * memory. Each Add call returns a handle through which the control's state is later read or
 * changed. Queued steps are played in order by MessageLoop, which passes commands and timer ticks
 * to the LauncherEvents given to it, until the window closes or the script runs out.
 */
#include "platform/LauncherControls.h"
#include "platform/RecordingControlSurface.h"

#include <gtest/gtest.h>

#include <vector>

using Ro3::LauncherEvents;
using Ro3::RecordingControlSurface;
using Ro3::SliderPositionFromX;

TEST(LauncherControls, SliderPositionSplitsTheWidthIntoEqualParts)
{
    struct Case {
        int x;
        int expected;
    };
    // Three positions share 200 pixels: 66 * 3 / 200 is still 0, 67 gives 1 and 134 gives 2.
    // Places outside the width clamp to the nearest end.
    const std::vector<Case> cases = {{-5, 0}, {0, 0}, {66, 0}, {67, 1}, {133, 1}, {134, 2}, {199, 2}, {250, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(SliderPositionFromX(c.x, 200, 0, 2), c.expected) << "x = " << c.x;
    EXPECT_EQ(SliderPositionFromX(100, 200, 5, 7), 6);
    // A range with a single position has to give that position wherever the click falls.
    EXPECT_EQ(SliderPositionFromX(100, 200, 3, 3), 3);
}

TEST(RecordingControlSurface, RecordsControlsWithGeometryAndState)
{
    RecordingControlSurface surface;
    auto label = surface.AddLabel(1, 2, 3, 4, L"text", 10);
    auto button = surface.AddButton(5, 6, 7, 8, L"ok", 102, true);
    auto box = surface.AddCheckBox(9, 10, 7, true);
    auto list = surface.AddComboBox(11, 12, 13, 200);
    auto slider = surface.AddSlider(14, 15, 16, 17, 111, 0, 2, 1);
    ASSERT_EQ(surface.GetControls().size(), 5u);
    EXPECT_NE(label, button);
    EXPECT_EQ(surface.Find(label)->text, L"text");
    EXPECT_TRUE(surface.Find(button)->isDefault);
    EXPECT_EQ(surface.Find(box)->w, 13);
    EXPECT_TRUE(surface.IsChecked(box));
    surface.SetChecked(box, false);
    EXPECT_FALSE(surface.IsChecked(box));
    EXPECT_EQ(surface.GetSliderPosition(slider), 1);
    EXPECT_EQ(surface.GetComboSelection(list), -1);
    surface.AddComboItem(list, L"1024 x 768");
    surface.AddComboItem(list, L"Abc");
    // The search matches the start of an entry and ignores case: "ab" finds "Abc", while "x" fails
    // although "1024 x 768" contains it.
    EXPECT_EQ(surface.FindComboItem(list, L"ab"), 1);
    EXPECT_EQ(surface.FindComboItem(list, L"1024"), 0);
    EXPECT_EQ(surface.FindComboItem(list, L"x"), -1);
    surface.SetComboSelection(list, 1);
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    // An index past the two entries clears the selection; it does not keep the earlier 1.
    surface.SetComboSelection(list, 5);
    EXPECT_EQ(surface.GetComboSelection(list), -1);
    EXPECT_EQ(surface.GetComboSelection(label), -1);
    surface.ClearControls();
    EXPECT_TRUE(surface.GetControls().empty());
    EXPECT_EQ(surface.Find(list), nullptr);
}

namespace {
struct Events : LauncherEvents {
    bool OnCommand(int32_t id) override
    {
        commands.push_back(id);
        return true;
    }
    void OnTimer(int32_t timerId) override { timers.push_back(timerId); }
    void OnClose() override { ++closes; }
    std::vector<int32_t> commands;
    std::vector<int32_t> timers;
    int closes = 0;
};
} // namespace

TEST(RecordingControlSurface, ScriptRunsUntilTheWindowClosesOrEndsThroughTheCloseBox)
{
    RecordingControlSurface surface;
    ASSERT_TRUE(surface.OpenWindow(544, 380, L"title"));
    surface.QueueCommand(101);
    surface.QueueTimer(); // no timer running: nothing reaches the launcher
    // The timer starts only when this step is played, so the tick queued after it is the one that
    // arrives.
    surface.Queue([](RecordingControlSurface& s, LauncherEvents*) { s.StartTimer(1); });
    surface.QueueTimer();
    Events events;
    surface.MessageLoop(&events);
    EXPECT_EQ(events.commands, std::vector<int32_t>({101}));
    EXPECT_EQ(events.timers, std::vector<int32_t>({RecordingControlSurface::kTimerId}));
    // The script ran out with the window still open, which counts as one press of the close box.
    EXPECT_EQ(events.closes, 1);
    EXPECT_FALSE(surface.IsOpen());

    ASSERT_TRUE(surface.OpenWindow(544, 380, L"title"));
    // Closing from inside the script ends the loop at once: the command queued behind it is
    // dropped and OnClose is not called.
    surface.Queue([](RecordingControlSurface& s, LauncherEvents*) { s.CloseWindow(); });
    surface.QueueCommand(100);
    Events second;
    surface.MessageLoop(&second);
    EXPECT_TRUE(second.commands.empty());
    EXPECT_EQ(second.closes, 0);
    EXPECT_EQ(surface.GetOpenCount(), 2);
}
