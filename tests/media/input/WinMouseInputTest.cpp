// The mouse over a scripted source: items, the cursor over the client area,
// buttons across leaving and entering the window, focus loss and overflow.
#include "media/input/WinMouseInput.h"

#include "InputTestDoubles.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace WinMouseInputTestLocal {

using namespace Ro3Test;
using Events = std::vector<std::string>;

// Button n sits at kButton0 + n and is reported as key 1000 + n, so kButton0 + 2 comes out as
// 1002.
constexpr uint32_t kButton0 = Ro3::kMouseOffsetButton0;

// One poll: where the cursor is, the client size, the items waiting, and the
// events the poll gives.
struct Poll {
    // Relative to the client area, so a value below 0 or above the size lies outside. The
    // remembered cursor starts at 0,0: a first poll there gives no position event, which keeps
    // positions out of the cases about motion and clicks.
    int32_t x, y;
    int32_t width, height;
    // An item is an offset, a value and a stamp in milliseconds. For buttons the value is 0x80
    // when pressed and 0 when released.
    std::vector<Ro3::InputItem> items;
    // The last two parts of an event are its key and value. Keys -1000 and -1001 are the cursor
    // divided by the client size: 10 of 640 is 0.015625, 12 of 480 is 0.025. Keys -1003 and -1004
    // carry motion, -1005 the wheel.
    Events expected;
};

struct Case {
    const char* name;
    std::vector<Poll> polls;
};

// Item values are unsigned, so a motion of -3 travels as 4294967293 and has to be read back as
// signed.
uint32_t Signed(int32_t value) { return static_cast<uint32_t>(value); }

TEST(WinMouseInput, PollsFollowTheCursorAndTheButtons)
{
    // A position is sent when it differs from the previous poll, even if that one was outside. In
    // the second case x goes from 700 back to 10 and is sent again, while y stayed at 10 and is
    // not. Positions come before buttons, so a press on re-entry already has its place. Leaving
    // while a release is waiting gives one release, not two. Wheel values are divided by 120 and
    // not summed: -240 and 120 give -2 and then 1.
    const Case cases[] = {
        {"leaving with the left button held releases it, coming back presses it again",
         {{10, 12, 640, 480, {{kButton0, 0x80, 0}}, {"1/-1000/0.015625", "1/-1001/0.025", "1/1000/1"}},
          {-5, 12, 640, 480, {}, {"1/1000/0"}},
          {-9, 12, 640, 480, {}, {}},
          {20, 12, 640, 480, {}, {"1/-1000/0.03125", "1/1000/1"}}}},
        {"a button released outside stays released on the way back",
         {{10, 10, 640, 480, {{kButton0 + 1, 0x80, 0}}, {"1/-1000/0.015625", "1/-1001/0.0208333", "1/1001/1"}},
          {700, 10, 640, 480, {{kButton0 + 1, 0, 0}}, {"1/1001/0"}},
          {10, 10, 640, 480, {}, {"1/-1000/0.015625"}}}},
        {"the right and bottom edges count as inside",
         {{640, 480, 640, 480, {}, {"1/-1000/1", "1/-1001/1"}}, {641, 480, 640, 480, {}, {}}}},
        {"a client area without size gives no positions, buttons still come",
         {{100, 100, 640, 480, {}, {"1/-1000/0.15625", "1/-1001/0.208333"}},
          {0, 0, 0, 0, {{kButton0 + 2, 0x80, 0}}, {"1/1002/1"}},
          {0, 0, 0, 480, {}, {}}}},
        {"motion is signed, the wheel counts notches",
         {{0, 0, 640, 480,
           {{Ro3::kMouseOffsetX, 5, 0}, {Ro3::kMouseOffsetY, Signed(-3), 0},
            {Ro3::kMouseOffsetWheel, Signed(-240), 0}, {Ro3::kMouseOffsetWheel, 120, 0}},
           {"1/-1003/5", "1/-1004/-3", "1/-1005/-2", "1/-1005/1"}}}},
        {"the last item of a button in a poll gives its state, a press read with its release comes before it",
         {{0, 0, 640, 480, {{kButton0 + 3, 0x80, 0}, {kButton0 + 3, 0, 0}}, {"1/1003/1", "1/1003/0"}}}},
        {"outside before and after: nothing, though the press is remembered",
         {{-1, -1, 640, 480, {{kButton0, 0x80, 0}}, {}}, {3, 0, 640, 480, {}, {"1/-1000/0.0046875", "1/-1001/0", "1/1000/1"}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Cursor and button state carry over from poll to poll, so a case needs its own input or
        // it would start with the buttons of the one before.
        FakeInput input;
        input.Start();
        for (size_t i = 0; i < test.polls.size(); ++i) {
            const Poll& poll = test.polls[i];
            input.source->cursorX = poll.x;
            input.source->cursorY = poll.y;
            input.source->clientWidth = poll.width;
            input.source->clientHeight = poll.height;
            input.Mouse().items.assign(poll.items.begin(), poll.items.end());
            // The cursor, size and items must be in place before this call, which polls and
            // returns the events of that poll alone. That is why a later poll can expect an empty
            // list.
            EXPECT_EQ(input.Pass(), poll.expected) << "poll " << i;
        }
    }
}

// A minimised window has no client area: dividing by it gave NaN and infinite positions.
TEST(WinMouseInput, NoPositionIsEverInfiniteOrNotANumber)
{
    FakeInput input;
    input.Start();
    // Over a width of 0 a cursor at 0 would give 0/0, not a number, and a cursor at 1 would give
    // 1/0, infinity. The mixed sizes check that one usable side does not let the other through.
    const int32_t sizes[][2] = {{0, 0}, {0, 480}, {640, 0}};
    const int32_t cursors[][2] = {{0, 0}, {0, 1}, {1, 0}, {5, 5}};
    for (const auto& size : sizes) {
        for (const auto& cursor : cursors) {
            input.source->clientWidth = size[0];
            input.source->clientHeight = size[1];
            input.source->cursorX = cursor[0];
            input.source->cursorY = cursor[1];
            input.manager.Update();
        }
    }
    for (const Ro3::InputEvent& event : input.listener.events)
        EXPECT_TRUE(std::isfinite(event.value)) << event.key;
}

TEST(WinMouseInput, ItemsKeepTheirStampsAndTheRestTheApplicationsTime)
{
    RunningApplication running;
    running.application.time = 50.0;
    FakeInput input;
    input.source->milliseconds = 9000;
    // Ties the two clocks together, so both must be set before it: 9000 ms now means 50.0 s, and a
    // stamp of 9250 becomes 50 + 250/1000 = 50.25.
    input.manager.SynchronizeTime();
    input.Start();
    // Moves x away from its starting 0, which makes a position event that has no item behind it
    // and so no stamp of its own.
    input.source->cursorX = 64;
    input.Mouse().items = {{Ro3::kMouseOffsetX, 1, 9250}, {kButton0, 0x80, 9500}};
    input.manager.Update();
    ASSERT_EQ(input.listener.events.size(), 3u);
    EXPECT_EQ(input.listener.events[0].key, -1003);
    EXPECT_DOUBLE_EQ(input.listener.events[0].time, 50.25);
    EXPECT_EQ(input.listener.events[1].key, -1000);
    // The position takes the application's time. It stands between two stamped events, so times
    // within one update need not rise.
    EXPECT_DOUBLE_EQ(input.listener.events[1].time, 50.0);
    EXPECT_EQ(input.listener.events[2].key, 1000);
    EXPECT_DOUBLE_EQ(input.listener.events[2].time, 50.5);
    // A release and a new press read together keep their own moments: a
    // game reading the button between them sees it up.
    input.listener.events.clear();
    // The button is still held from the update before, so it ends as it began and both changes
    // must be reported, at 9600 and 9700 ms.
    input.Mouse().items = {{kButton0, 0, 9600}, {kButton0, 0x80, 9700}};
    input.manager.Update();
    ASSERT_EQ(input.listener.events.size(), 2u);
    EXPECT_EQ(input.listener.events[0].value, 0.0f);
    EXPECT_DOUBLE_EQ(input.listener.events[0].time, 50.6);
    EXPECT_EQ(input.listener.events[1].value, 1.0f);
    EXPECT_DOUBLE_EQ(input.listener.events[1].time, 50.7);
}

// A tap brings its press and release together, and a slow frame reads a whole
// click at once: the release alone was all the game saw of it.
TEST(WinMouseInput, APressAndItsReleaseReadTogetherMakeAClick)
{
    struct Together {
        const char* name;
        // When set, button 0 is pressed in a pass of its own before the items under test arrive.
        bool heldBefore;
        std::vector<Ro3::InputItem> items;
        Events expected;
    };
    // What counts is the state before the poll and the last item. If they differ, one event is
    // enough: press, release, press from released is just the press. If they are equal, the
    // opposite event goes first so the change is seen. Events are grouped by button in button
    // order, not in order of arrival, and motion comes before them.
    const Together cases[] = {
        {"left", false, {{kButton0, 0x80, 0}, {kButton0, 0, 0}}, {"1/1000/1", "1/1000/0"}},
        {"right", false, {{kButton0 + 1, 0x80, 0}, {kButton0 + 1, 0, 0}}, {"1/1001/1", "1/1001/0"}},
        {"middle", false, {{kButton0 + 2, 0x80, 0}, {kButton0 + 2, 0, 0}}, {"1/1002/1", "1/1002/0"}},
        {"fourth", false, {{kButton0 + 3, 0x80, 0}, {kButton0 + 3, 0, 0}}, {"1/1003/1", "1/1003/0"}},
        {"with motion between", false,
         {{kButton0, 0x80, 0}, {Ro3::kMouseOffsetX, 2, 0}, {kButton0, 0, 0}},
         {"1/-1003/2", "1/1000/1", "1/1000/0"}},
        {"two buttons", false,
         {{kButton0, 0x80, 0}, {kButton0 + 1, 0x80, 0}, {kButton0 + 1, 0, 0}, {kButton0, 0, 0}},
         {"1/1000/1", "1/1000/0", "1/1001/1", "1/1001/0"}},
        {"two clicks make one", false,
         {{kButton0, 0x80, 0}, {kButton0, 0, 0}, {kButton0, 0x80, 0}, {kButton0, 0, 0}},
         {"1/1000/1", "1/1000/0"}},
        {"a release and a new press while held", true, {{kButton0, 0, 0}, {kButton0, 0x80, 0}},
         {"1/1000/0", "1/1000/1"}},
        {"a click that ends held, from released, is the press", false,
         {{kButton0, 0x80, 0}, {kButton0, 0, 0}, {kButton0, 0x80, 0}}, {"1/1000/1"}},
        {"a press and release while held is the release", true, {{kButton0, 0x80, 0}, {kButton0, 0, 0}},
         {"1/1000/0"}},
    };
    for (const Together& test : cases) {
        SCOPED_TRACE(test.name);
        FakeInput input;
        input.Start();
        input.source->cursorX = 0;
        input.source->cursorY = 0;
        // Settles the start, so that what Start() and the first poll bring does not mix with the
        // events under test.
        input.Pass();
        if (test.heldBefore) {
            input.Mouse().items = {{kButton0, 0x80, 0}};
            input.Pass();
        }
        input.Mouse().items.assign(test.items.begin(), test.items.end());
        EXPECT_EQ(input.Pass(), test.expected);
    }
}

TEST(WinMouseInput, ALostMouseResetsOnceAndIsAcquiredAgain)
{
    FakeInput input;
    input.Start();
    LogCapture log(Ro3::gLogInput, Ro3::LOG_INFO);
    input.Mouse().items = {{kButton0, 0x80, 0}};
    input.Mouse().LoseFocus();
    // Keeps the device lost over several passes, which shows that the reset event and its log
    // entry come once and not in each pass.
    input.Mouse().acquireResult = -1;
    EXPECT_EQ(input.Pass(), (Events{"1/-1/0"}));
    EXPECT_EQ(input.Pass(), Events{});
    EXPECT_EQ(log.Count("WinMouseInput:: device lost, resetting states"), 1);
    EXPECT_FALSE(log.Contains("reacquiring"));
    input.Mouse().acquireResult = 0;
    // The press that was waiting when focus went is not delivered after reacquiring. The next pass
    // shows that new items get through again.
    EXPECT_EQ(input.Pass(), Events{});
    EXPECT_TRUE(log.Contains("WinMouseInput:: reacquiring device succeeded"));
    input.Mouse().items = {{kButton0, 0x80, 0}};
    EXPECT_EQ(input.Pass(), (Events{"1/1000/1"}));
}

TEST(WinMouseInput, AnOverflowDeliversWhatWasReadAndOtherItemsAreLogged)
{
    FakeInput input;
    input.Start();
    LogCapture log(Ro3::gLogInput, Ro3::LOG_INFO);
    // Offset 20 is no known mouse item. It gives no event and is logged with its offset and value,
    // while the motion beside it still arrives.
    input.Mouse().items = {{Ro3::kMouseOffsetX, 2, 0}, {20, 7, 0}};
    input.Mouse().overflow = true;
    EXPECT_EQ(input.Pass(), (Events{"1/-1003/2"}));
    EXPECT_TRUE(log.Contains("WinMouseInput: DirectInput buffer overflow, input events lost"));
    EXPECT_TRUE(log.Contains("unknown mouse event: 20, 7"));

    // Unlike an overflow, a failed read gives no events at all, though a motion item is waiting.
    input.Mouse().failures = {7};
    input.Mouse().items = {{Ro3::kMouseOffsetX, 2, 0}};
    EXPECT_EQ(input.Pass(), Events{});
    EXPECT_TRUE(log.Contains("WinMouseInput:: GetDeviceData failed, error 7"));
}

TEST(WinMouseInput, EnablingReportsEachStepThatFails)
{
    {
        FakeInput input;
        input.Mouse().createFails = true;
        LogCapture log;
        input.Start();
        // An assertion and not an expectation, because the next line indexes the list and must not
        // run when it is empty.
        ASSERT_EQ(input.manager.GetMice().GetQuantity(), 1);
        const Ro3::InputDevice* mouse = input.manager.GetMice()[0];
        EXPECT_EQ(std::string(mouse->GetName().GetText()), "SysMouse");
        EXPECT_EQ(mouse->GetAxisCount(), 0);
        // Creation is tried twice during Start(), once to probe for the device and once to enable
        // it, and both attempts report.
        EXPECT_EQ(log.Count("WinMouseInput: could not create mouse device"), 2);
        // Still listed; it polls nothing.
        EXPECT_TRUE(input.manager.IsDeviceEnabled(input.manager.GetMice()[0]));
        EXPECT_EQ(input.Pass(), Events{});
    }
    {
        FakeInput input;
        input.Mouse().capabilities.attached = false;
        input.Mouse().bufferSizeFails = true;
        LogCapture log;
        input.Start();
        const Ro3::InputDevice* mouse = input.manager.GetMice()[0];
        // The probe still supplies the axis and key counts, unlike above, where no device could be
        // created and the axis count was 0.
        EXPECT_EQ(mouse->GetAxisCount(), 2);
        EXPECT_EQ(mouse->GetKeyCount(), 2);
        EXPECT_TRUE(log.Contains("WinMouseInput: device is not attached"));
        EXPECT_TRUE(log.Contains("WinMouseInput: could not set buffer size"));
        // HasDevice() belongs to the mouse class, so the listed base pointer has to be cast down
        // first.
        EXPECT_FALSE(static_cast<const Ro3::WinMouseInput*>(mouse)->HasDevice());
        // Only the probe was made and released; the failed device was released too.
        EXPECT_EQ(input.Mouse().created, input.Mouse().released);
    }
    {
        FakeInput input;
        input.Mouse().acquireResult = -1;
        LogCapture log;
        input.Start();
        EXPECT_TRUE(log.Contains("mouse device could not be acquired"));
        // DirectInput refuses a new buffer size on an acquired device, so the size is set before
        // acquiring and is in place even though acquiring fails.
        EXPECT_EQ(input.Mouse().bufferSize, 100);
    }
}

} // namespace WinMouseInputTestLocal
