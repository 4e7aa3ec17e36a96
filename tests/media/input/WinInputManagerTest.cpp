// The desktop's input manager over a scripted source: which devices it makes,
// and the clock offset it keeps.
#include "media/input/WinInputManager.h"

#include "InputTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WinInputManagerTestLocal {

using namespace Ro3Test;
using Events = std::vector<std::string>;

TEST(WinInputManager, MakesTheKeyboardsTheMouseAndTheFirstFifteenJoysticks)
{
    FakeInput input;
    input.source->keyboards.push_back(std::make_shared<Ro3::FakeInputSource::DeviceScript>());
    Ro3::JoystickCapabilities stick;
    stick.name = "Stick";
    stick.axes = 2;
    input.source->joysticks[0] = stick;
    input.source->joysticks[14] = stick;
    // Slot 15 is the sixteenth. Only slots 0 and 14 may be found, hence the count of 2; the empty
    // slots between them do not end the search.
    input.source->joysticks[15] = stick;
    LogCapture log;
    ASSERT_TRUE(input.manager.CreateDevices());
    EXPECT_EQ(input.manager.GetKeyboards().GetQuantity(), 2);
    EXPECT_EQ(input.manager.GetMice().GetQuantity(), 1);
    EXPECT_EQ(input.manager.GetJoysticks().GetQuantity(), 2);
    EXPECT_TRUE(log.Contains("WinInputManager::CreateDevices: found 2 keyboards, 1 mice, 2 joysticks"));
    EXPECT_EQ(std::string(input.manager.GetName()), "WinInputManager");
}

TEST(WinInputManager, WithoutInputThereAreNoDevicesAndNoDefaults)
{
    FakeInput input;
    // The source still has its scripted keyboard and mouse, so the empty lists come from the
    // failed opening and not from missing devices.
    input.source->openFails = true;
    LogCapture log;
    EXPECT_FALSE(input.manager.CreateDevices());
    EXPECT_EQ(input.manager.GetKeyboards().GetQuantity(), 0);
    EXPECT_EQ(input.manager.GetMice().GetQuantity(), 0);
    EXPECT_FALSE(log.Contains("CreateDevices: found"));
    EXPECT_FALSE(input.manager.EnableDefaults());
    EXPECT_TRUE(log.Contains("InputManager::EnableDefaults: no keyboard found"));
}

TEST(WinInputManager, TwoKeyboardsGiveEventsOfOneKind)
{
    FakeInput input;
    input.source->keyboards.push_back(std::make_shared<Ro3::FakeInputSource::DeviceScript>());
    input.Start();
    // Both keyboards deliver in one pass, the first one's events ahead of the second's. Both
    // report kind 0, so a listener cannot tell which keyboard a key came from.
    input.manager.EnableDevice(input.manager.GetKeyboards()[1]);
    input.Keyboard(0).Press(30, 0);
    input.Keyboard(1).Press(31, 0);
    EXPECT_EQ(input.Pass(), (Events{"0/30/1", "0/31/1"}));
}

TEST(WinInputManager, TheOffsetIsTheClockMinusTheApplicationsWholeMilliseconds)
{
    RunningApplication running;
    // The second row drops the fraction of a millisecond: 2.0009 s counts as 2000 ms, and 5000 -
    // 2000 = 3000. The stamp then reads back as 2.000, which is why the check below allows 0.001.
    // In the last row the unsigned difference has its top bit set and is kept as the signed value
    // -501.
    const struct {
        double applicationTime;
        uint32_t clock;
        int32_t offset;
    } cases[] = {
        {0.0, 5000, 5000},
        {2.0009, 5000, 3000},
        {10.0, 1000, -9000},
        {0.5, 0xFFFFFFFFu, static_cast<int32_t>(0xFFFFFFFFu - 500u)},
    };
    for (const auto& test : cases) {
        FakeInput input;
        running.application.time = test.applicationTime;
        input.source->milliseconds = test.clock;
        // A new manager has offset 0 until the clock is synchronized, so each row needs its own
        // and must set both clocks first.
        EXPECT_EQ(input.manager.GetTimeOffset(), 0);
        input.manager.SyncClock();
        EXPECT_EQ(input.manager.GetTimeOffset(), test.offset) << test.applicationTime;
        // A stamp taken now reads as now.
        EXPECT_NEAR(Ro3::InputStampToSeconds(test.clock, input.manager.GetTimeOffset()), test.applicationTime,
                    0.001);
    }
}

// Devices are deleted before the source they read from.
TEST(WinInputManager, DeletingTheManagerReleasesEveryDevice)
{
    // These shared pointers keep the scripts alive past the inner scope, so their counters can be
    // read once the manager is gone.
    std::shared_ptr<Ro3::FakeInputSource::DeviceScript> keyboard;
    std::shared_ptr<Ro3::FakeInputSource::DeviceScript> mouse;
    {
        FakeInput input;
        keyboard = input.source->keyboards[0];
        mouse = input.source->mouse;
        input.Start();
        EXPECT_TRUE(keyboard->acquired);
    }
    EXPECT_EQ(keyboard->created, keyboard->released);
    EXPECT_EQ(mouse->created, mouse->released);
    // Start creates the keyboard more than once, and this keeps the equality above from passing as
    // 0 == 0.
    EXPECT_GE(keyboard->created, 2);
}

} // namespace WinInputManagerTestLocal
