/*
 * Tests the launcher's control helpers and the recording surface that takes the place of a real
 * window. The surface keeps each added control with its geometry and state, and finds it again by
 * the handle the Add call returned. User input is scripted: steps are queued first and then run by
 * MessageLoop, which passes commands, timers and closing to a LauncherEvents object. Label styles
 * and the choice of background picture are checked through the same surface.
 */
#include "platform/launcher/LauncherControls.h"
#include "platform/launcher/RecordingControlSurface.h"

#include <gtest/gtest.h>

#include <vector>

namespace LauncherControlsTestLocal {

using Ro3::LauncherEvents;
using Ro3::RecordingControlSurface;
using Ro3::SliderPositionFromX;

TEST(LauncherControls, SliderPositionSplitsTheWidthIntoEqualParts)
{
    struct Case {
        int x;
        int expected;
    };
    // With three positions over 200 pixels the results match x * 3 / 200 rounded down: 66 gives
    // 198 / 200 = 0, 67 gives 201 / 200 = 1 and 134 gives 402 / 200 = 2. Values outside the width
    // clamp to the end positions, as 250 would otherwise give 3.
    const std::vector<Case> cases = {{-5, 0}, {0, 0}, {66, 0}, {67, 1}, {133, 1}, {134, 2}, {199, 2}, {250, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(SliderPositionFromX(c.x, 200, 0, 2), c.expected) << "x = " << c.x;
    // The position counts from the minimum: 100 * 3 / 200 is 1, and 5 + 1 is 6.
    EXPECT_EQ(SliderPositionFromX(100, 200, 5, 7), 6);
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
    // AddCheckBox takes no size, so the width of 13 comes from the surface itself.
    EXPECT_EQ(surface.Find(box)->w, 13);
    EXPECT_TRUE(surface.IsChecked(box));
    surface.SetChecked(box, false);
    EXPECT_FALSE(surface.IsChecked(box));
    EXPECT_EQ(surface.GetSliderPosition(slider), 1);
    // A combo box starts with nothing selected, reported as -1.
    EXPECT_EQ(surface.GetComboSelection(list), -1);
    surface.AddComboItem(list, L"1024 x 768");
    surface.AddComboItem(list, L"Abc");
    // The search matches the start of an item and ignores case, so "ab" finds "Abc" at index 1.
    EXPECT_EQ(surface.FindComboItem(list, L"ab"), 1);
    EXPECT_EQ(surface.FindComboItem(list, L"1024"), 0);
    EXPECT_EQ(surface.FindComboItem(list, L"x"), -1);
    surface.SetComboSelection(list, 1);
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    // Only indices 0 and 1 exist, so selecting 5 clears the selection instead of keeping the old
    // one.
    surface.SetComboSelection(list, 5);
    EXPECT_EQ(surface.GetComboSelection(list), -1);
    // A handle of another kind of control answers -1 as well.
    EXPECT_EQ(surface.GetComboSelection(label), -1);
    surface.ClearControls();
    EXPECT_TRUE(surface.GetControls().empty());
    EXPECT_EQ(surface.Find(list), nullptr);
}

namespace {
// Logs each callback so that a test can compare what reached the launcher, and in what order,
// after the loop returns.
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
    // The timer starts as a step of the script, not at once, so of the two queued timer events
    // only the one after this step is delivered.
    surface.Queue([](RecordingControlSurface& s, LauncherEvents*) { s.StartTimer(1); });
    surface.QueueTimer();
    Events events;
    surface.MessageLoop(&events);
    EXPECT_EQ(events.commands, std::vector<int32_t>({101}));
    EXPECT_EQ(events.timers, std::vector<int32_t>({RecordingControlSurface::kTimerId}));
    // The script ran out with the window still open, so the loop ended through the close box: one
    // OnClose, and a closed window afterwards.
    EXPECT_EQ(events.closes, 1);
    EXPECT_FALSE(surface.IsOpen());

    ASSERT_TRUE(surface.OpenWindow(544, 380, L"title"));
    // Closing from inside the script ends the loop before the command queued next, and it does not
    // count as the close box, so OnClose is not called.
    surface.Queue([](RecordingControlSurface& s, LauncherEvents*) { s.CloseWindow(); });
    surface.QueueCommand(100);
    Events second;
    surface.MessageLoop(&second);
    EXPECT_TRUE(second.commands.empty());
    EXPECT_EQ(second.closes, 0);
    EXPECT_EQ(surface.GetOpenCount(), 2);
}

TEST(LauncherControls, LabelIdsChooseAlignmentAndFace)
{
    struct Case {
        int32_t id;
        Ro3::LabelAlign align;
        bool bold;
    };
    // Only id 3 aligns right and only id 10 is centred and bold; the neighbouring 11 and the
    // negative id fall back to left and normal.
    const std::vector<Case> cases = {{0, Ro3::LabelAlign::LEFT, false},  {1, Ro3::LabelAlign::LEFT, false},
                                     {3, Ro3::LabelAlign::RIGHT, false}, {10, Ro3::LabelAlign::CENTRE, true},
                                     {11, Ro3::LabelAlign::LEFT, false}, {-3, Ro3::LabelAlign::LEFT, false}};
    RecordingControlSurface surface;
    for (const Case& c : cases) {
        const Ro3::LabelStyle style = Ro3::StyleOfLabel(c.id);
        EXPECT_EQ(style.align, c.align) << "id " << c.id;
        EXPECT_EQ(style.bold, c.bold) << "id " << c.id;
        // The recorded label must carry the same style as StyleOfLabel, so the surface and the
        // helper cannot drift apart.
        const RecordingControlSurface::Control* label = surface.Find(surface.AddLabel(0, 0, 10, 10, L"t", c.id));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->align, c.align) << "id " << c.id;
        EXPECT_EQ(label->bold, c.bold) << "id " << c.id;
    }
    // Buttons keep the normal face whatever their id; controls without text carry no style.
    EXPECT_FALSE(surface.Find(surface.AddButton(0, 0, 10, 10, L"b", 10, false))->bold);
    // Ids 10 and 3 would make a label bold or right-aligned, which is why they are used on these
    // other controls.
    EXPECT_FALSE(surface.Find(surface.AddCheckBox(0, 0, 10, false))->bold);
    EXPECT_EQ(surface.Find(surface.AddCheckBox(0, 0, 3, false))->align, Ro3::LabelAlign::LEFT);
    EXPECT_FALSE(surface.Find(surface.AddSlider(0, 0, 10, 10, 10, 0, 2, 1))->bold);
}

TEST(RecordingControlSurface, ShowsTheCurrentBackgroundOrBackgroundZeroOrNone)
{
    RecordingControlSurface surface;
    // The width serves as a mark that tells the pictures apart; the pixel data is sized to match,
    // at three bytes per pixel and one row.
    auto picture = [](int32_t width) {
        auto made = std::make_shared<Ro3::LauncherPicture>();
        made->width = width;
        made->height = 1;
        made->rgb.assign(static_cast<size_t>(width) * 3, 0);
        return made;
    };
    EXPECT_EQ(surface.GetShownBackground(), nullptr);
    surface.SetBackgroundPicture(0, picture(10));
    surface.SetBackgroundPicture(2, picture(12));
    // Slots 5 and -1 are out of range, so these two pictures must be dropped; widths 99 and 98
    // would give them away below.
    surface.SetBackgroundPicture(5, picture(99));
    surface.SetBackgroundPicture(-1, picture(98));
    struct Case {
        int32_t index;
        int32_t shownWidth;
    };
    // An index without a picture of its own shows picture 0, so 1, 4, 5 and -1 all give width 10,
    // while 2 shows its own.
    const std::vector<Case> cases = {{0, 10}, {1, 10}, {2, 12}, {4, 10}, {5, 10}, {-1, 10}};
    for (const Case& c : cases) {
        surface.SetBackground(c.index);
        ASSERT_NE(surface.GetShownBackground(), nullptr) << c.index;
        EXPECT_EQ(surface.GetShownBackground()->width, c.shownWidth) << c.index;
    }
    EXPECT_EQ(surface.GetBackgroundPicture(5), nullptr);
    // Storing null removes picture 0, which leaves index 1 nothing to fall back to, while index 2
    // still shows its own.
    surface.SetBackgroundPicture(0, nullptr);
    surface.SetBackground(1);
    EXPECT_EQ(surface.GetShownBackground(), nullptr);
    surface.SetBackground(2);
    EXPECT_EQ(surface.GetShownBackground()->width, 12);
}

} // namespace LauncherControlsTestLocal
