// Keyboards over a scripted source: key items, time stamps, focus loss,
// overflow and failures, and what is (not) logged.
#include "media/input/WinKeyboardInput.h"

#include "InputTestDoubles.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WinKeyboardInputTestLocal {

using namespace Ro3Test;
using Events = std::vector<std::string>;

TEST(WinKeyboardInput, KeyItemsBecomeKeyboardEvents)
{
    FakeInput input;
    input.Start();
    input.Keyboard().Press(30, 0);
    input.Keyboard().Release(30, 0);
    // Only bit 0x80 says pressed.
    input.Keyboard().items.push_back({57, 0x7F, 0});
    input.Keyboard().items.push_back({200, 0x81, 0});
    // Past the scan codes there are no keys; 0xFFFFFFFF would read as a reset.
    input.Keyboard().items.push_back({256, 0x80, 0});
    input.Keyboard().items.push_back({0xFFFFFFFFu, 0x80, 0});
    // Key 57 was never pressed, yet its release is delivered: items are passed on as they come,
    // without comparing them to an earlier state.
    EXPECT_EQ(input.Pass(), (Events{"0/30/1", "0/30/0", "0/57/0", "0/200/1"}));
    // Start sets this size; the overflow test below counts on it.
    EXPECT_EQ(input.Keyboard().bufferSize, 100);
}

// The device clock wraps at 32 bits; stamps on both sides of the wrap keep
// their order and distance on the application's clock.
TEST(WinKeyboardInput, StampsAcrossTheClocksWrapStayInOrder)
{
    RunningApplication running;
    running.application.time = 10.0;
    FakeInput input;
    input.source->milliseconds = 0xFFFFFFF0u;
    // The application's time and the device clock must both be set by now, as the offset is taken
    // from the two.
    input.manager.SynchronizeTime();
    EXPECT_EQ(input.manager.GetTimeOffset(), static_cast<int32_t>(0xFFFFFFF0u - 10000u));
    input.Start();
    input.Keyboard().Press(30, 0xFFFFFFF8u);
    input.Keyboard().Release(30, 0x00000010u);
    // The events are read from the listener directly, because the strings of a pass leave out the
    // time. Stamp 0xFFFFFFF8 is 8 ms after the synchronized clock, giving 10.008, and 0x10 is 32
    // ms after it across the wrap, giving 10.032.
    input.manager.Update();
    ASSERT_EQ(input.listener.events.size(), 2u);
    EXPECT_DOUBLE_EQ(input.listener.events[0].time, 10.008);
    EXPECT_DOUBLE_EQ(input.listener.events[1].time, 10.032);
}

TEST(WinKeyboardInput, ALostKeyboardResetsOnceAndIsAcquiredAgain)
{
    FakeInput input;
    input.Start();
    LogCapture log(Ro3::gLogInput, Ro3::LOG_INFO);
    input.Keyboard().Press(30, 0);
    input.Keyboard().LoseFocus();
    // Keeps the keyboard lost over two passes. The first delivers the reset in place of the press
    // queued before the loss, and the second must not repeat it.
    input.Keyboard().acquireResult = -1;
    EXPECT_EQ(input.Pass(), (Events{"0/-1/0"}));
    EXPECT_EQ(input.Pass(), Events{});
    EXPECT_EQ(log.Count("DirectInput device lost, resetting states"), 1);
    EXPECT_EQ(log.Count("Input: device reset event for device 0"), 1);
    input.Keyboard().acquireResult = 0;
    // The pass that gets the keyboard back delivers nothing itself; keys arrive again from the
    // next press.
    EXPECT_EQ(input.Pass(), Events{});
    EXPECT_EQ(log.Count("DirectInput: reacquiring device succeeded"), 1);
    input.Keyboard().Press(31, 0);
    EXPECT_EQ(input.Pass(), (Events{"0/31/1"}));
}

TEST(WinKeyboardInput, AnOverflowDeliversWhatWasReadAndAFailedReadNothing)
{
    FakeInput input;
    input.Start();
    LogCapture log(Ro3::gLogInput, Ro3::LOG_INFO);
    // Five presses more than the buffer of 100 holds. The oldest 100 are kept in order, and keys
    // 101 to 105 are missing from the pass.
    for (uint32_t key = 1; key <= 105; ++key)
        input.Keyboard().Press(key, 0);
    const Events delivered = input.Pass();
    ASSERT_EQ(delivered.size(), 100u);
    EXPECT_EQ(delivered.front(), "0/1/1");
    EXPECT_EQ(delivered.back(), "0/100/1");
    EXPECT_TRUE(log.Contains("DirectInput buffer overflow, input events lost"));

    input.Keyboard().failures = {-5};
    input.Keyboard().Press(30, 0);
    EXPECT_EQ(input.Pass(), Events{});
    EXPECT_TRUE(log.Contains("DirectInput::GetDeviceData failed, error -5"));
    // A failed read is not a lost device: no reset, no new acquisition.
    EXPECT_FALSE(log.Contains("resetting states"));
    // The one acquisition is that of Start.
    EXPECT_EQ(input.Keyboard().acquires, 1);
}

// Raising the input category to its most talkative must not write out keys.
TEST(WinKeyboardInput, NoKeyCodeIsLogged)
{
    FakeInput input;
    LogCapture log(Ro3::gLogInput, Ro3::LOG_DEBUG);
    input.Start();
    // Counted after Start, which writes lines of its own when the keyboard is created.
    const size_t before = log.LineCount();
    input.Keyboard().Press(30, 0);
    input.Keyboard().Release(30, 0);
    // Shows that both keys went through, so the unchanged line count is not that of an idle pass.
    EXPECT_EQ(input.Pass().size(), 2u);
    EXPECT_EQ(log.LineCount(), before);
}

TEST(WinKeyboardInput, EnablingReportsEachStepThatFails)
{
    {
        FakeInput input;
        input.Keyboard().createFails = true;
        LogCapture log(Ro3::gLogInput, Ro3::LOG_INFO);
        input.Start();
        // Start tries to create the device twice, in making the devices and in enabling them, and
        // each failure is logged.
        EXPECT_EQ(log.Count("could not create keyboard device"), 2);
        // Without a device there are no capabilities to take a key count from, while the name is
        // still known.
        EXPECT_EQ(input.manager.GetKeyboards()[0]->GetKeyCount(), 0);
        EXPECT_EQ(std::string(input.manager.GetKeyboards()[0]->GetName().GetText()), "Fake Keyboard");
    }
    {
        FakeInput input;
        input.Keyboard().capabilities.attached = false;
        input.Keyboard().bufferSizeFails = true;
        LogCapture log(Ro3::gLogInput, Ro3::LOG_INFO);
        input.Start();
        // A device that is not attached still has its capabilities read; being detached is only
        // logged.
        EXPECT_EQ(input.manager.GetKeyboards()[0]->GetKeyCount(), 105);
        EXPECT_TRUE(log.Contains("WinKeyboardInput: device is not attached"));
        EXPECT_TRUE(log.Contains("could not set keyboard buffer size"));
        EXPECT_FALSE(log.Contains("keyboard device created"));
        // Compared while the manager still lives, so the device must be released when setting its
        // buffer size fails, not only on deletion.
        EXPECT_EQ(input.Keyboard().created, input.Keyboard().released);
    }
    {
        FakeInput input;
        // Failing to acquire does not undo the creation: the device is kept, so a later poll can
        // acquire it.
        input.Keyboard().acquireResult = -1;
        LogCapture log(Ro3::gLogInput, Ro3::LOG_INFO);
        input.Start();
        EXPECT_TRUE(log.Contains("keyboard device created"));
        EXPECT_TRUE(log.Contains("keyboard device could not be acquired"));
        // The next poll tries again.
        input.Keyboard().acquireResult = 0;
        EXPECT_EQ(input.Pass(), Events{});
        // Failed attempts count too: one in Start and one in the pass above.
        EXPECT_EQ(input.Keyboard().acquires, 2);
        input.Keyboard().Press(30, 0);
        EXPECT_EQ(input.Pass(), (Events{"0/30/1"}));
    }
}

} // namespace WinKeyboardInputTestLocal
