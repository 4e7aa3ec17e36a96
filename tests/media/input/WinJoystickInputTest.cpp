// Joysticks over a scripted source: axes over their span, the threshold of
// change, buttons, and what is held of oversized joysticks and odd names.
#include "media/input/WinJoystickInput.h"

#include "InputTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WinJoystickInputTestLocal {

using namespace Ro3Test;
using Events = std::vector<std::string>;

// Gives the same range to all axis slots, also those past `axes`, so counts that are too large or
// negative can be tried without touching the ranges.
Ro3::JoystickCapabilities Stick(int32_t axes, int32_t buttons, uint32_t minimum = 0, uint32_t maximum = 65535)
{
    Ro3::JoystickCapabilities capabilities;
    capabilities.name = "Stick";
    capabilities.axes = axes;
    capabilities.buttons = buttons;
    for (int32_t axis = 0; axis < Ro3::kJoystickAxisSlots; ++axis) {
        capabilities.axisMinimum[axis] = minimum;
        capabilities.axisMaximum[axis] = maximum;
    }
    return capabilities;
}

// Values past the sixth are ignored, and axes not listed keep the state's default. Bit n of
// `buttons` is key 2000 + n, so 0b101 holds 2000 and 2002.
Ro3::JoystickState State(std::vector<uint32_t> axes, uint32_t buttons = 0)
{
    Ro3::JoystickState state;
    for (size_t axis = 0; axis < axes.size() && axis < 6; ++axis)
        state.axes[axis] = axes[axis];
    state.buttons = buttons;
    return state;
}

struct Case {
    const char* name;
    Ro3::JoystickCapabilities capabilities;
    // Poll i is compared with expected[i], so both lists need the same length.
    std::vector<Ro3::JoystickState> polls;
    std::vector<Events> expected;
};

TEST(WinJoystickInput, AxesAndButtonsReportTheirChanges)
{
    // An axis maps to -1..1 as 2 * (value - minimum) / (maximum - minimum) - 1. It starts from 0,
    // so resting at the minimum is a change to -1. With the span 0..65535, 33095 gives 0.00999 and
    // stays silent, then 33168 gives 0.0122225 and is reported. That last step is only about 0.002
    // from the poll before, so the change is measured from the value last reported, not the one
    // last read.
    const Case cases[] = {
        {"an axis resting at its minimum reports -1 on the first poll",
         Stick(2, 0), {State({0, 32768}), State({0, 32768})}, {{"2/-2000/-1"}, {}}},
        {"a move of no more than 0.01 reports nothing, a larger one does",
         Stick(1, 0), {State({32768}), State({32768 + 327}), State({32768 + 400})}, {{}, {}, {"2/-2000/0.0122225"}}},
        {"the span is the maximum minus the minimum",
         Stick(2, 0, 1000, 3000), {State({3000, 2000})}, {{"2/-2000/1"}}},
        {"an axis without a span reports nothing",
         Stick(1, 0, 500, 500), {State({500}), State({0})}, {{}, {}}},
        {"buttons report presses and releases",
         Stick(0, 3), {State({}, 0b101), State({}, 0b110)}, {{"2/2000/1", "2/2002/1"}, {"2/2000/0", "2/2001/1"}}},
        {"eight axes are read as six, forty buttons as thirty-two",
         Stick(8, 40), {State({0, 0, 0, 0, 0, 0}, 0xFFFFFFFFu)},
         {{"2/-2000/-1", "2/-2001/-1", "2/-2002/-1", "2/-2003/-1", "2/-2004/-1", "2/-2005/-1", "2/2000/1", "2/2001/1",
           "2/2002/1", "2/2003/1", "2/2004/1", "2/2005/1", "2/2006/1", "2/2007/1", "2/2008/1", "2/2009/1", "2/2010/1",
           "2/2011/1", "2/2012/1", "2/2013/1", "2/2014/1", "2/2015/1", "2/2016/1", "2/2017/1", "2/2018/1", "2/2019/1",
           "2/2020/1", "2/2021/1", "2/2022/1", "2/2023/1", "2/2024/1", "2/2025/1", "2/2026/1", "2/2027/1", "2/2028/1",
           "2/2029/1", "2/2030/1", "2/2031/1"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeInput input;
        // The capabilities must be in their slot before Start, which looks for joysticks and makes
        // the devices.
        input.source->joysticks[0] = test.capabilities;
        input.Start();
        ASSERT_EQ(input.manager.GetJoysticks().GetQuantity(), 1);
        for (size_t i = 0; i < test.polls.size(); ++i) {
            // Only the state changes between polls; the device stays the same and remembers what
            // it reported. From 0b101 to 0b110, button 2 is held throughout and gives no second
            // event.
            input.source->joystickStates[0] = test.polls[i];
            EXPECT_EQ(input.Pass(), test.expected[i]) << "poll " << i;
        }
    }
}

TEST(WinJoystickInput, CountsAreHeldToSixAxesAndThirtyTwoButtons)
{
    const struct {
        int32_t axes, buttons;
        int32_t heldAxes, heldButtons;
    } cases[] = {{8, 40, 6, 32}, {6, 32, 6, 32}, {0, 0, 0, 0}, {-3, -1, 0, 0}, {2, 5, 2, 5}};
    for (const auto& test : cases) {
        FakeInput input;
        Ro3::JoystickCapabilities capabilities = Stick(test.axes, test.buttons);
        // Built directly on the source, without the manager, because the limits are set by the
        // constructor alone.
        Ro3::WinJoystickInput joystick(input.source, 0, capabilities);
        EXPECT_EQ(joystick.GetAxisCount(), test.heldAxes) << test.axes;
        EXPECT_EQ(joystick.GetKeyCount(), test.heldButtons) << test.buttons;
        EXPECT_EQ(joystick.GetKind(), 2);
    }
}

// A joystick whose key count was raised past its button array after construction.
class OverstatedJoystick : public Ro3::WinJoystickInput {
public:
    OverstatedJoystick(Ro3::InputSource* source, const Ro3::JoystickCapabilities& capabilities, int32_t keys)
        : Ro3::WinJoystickInput(source, 0, capabilities)
    {
        // Has to follow the base constructor, which holds the count to 32. Raising it afterwards
        // makes the count disagree with the array.
        mKeys = keys;
    }
};

TEST(WinJoystickInput, PollingReadsNoMoreButtonsThanItsArrayHolds)
{
    FakeInput input;
    input.source->joysticks[0] = Stick(0, 40);
    input.source->joystickStates[0] = State({}, 0xFFFFFFFFu);
    OverstatedJoystick joystick(input.source, Stick(0, 40), 40);
    ASSERT_EQ(joystick.GetKeyCount(), 40);
    // Start was never called, so the manager has no joystick of its own to poll. The events come
    // from this one call, and the pass below only delivers them.
    joystick.Poll(&input.manager);
    const Events events = input.Pass();
    // With all 32 bits set, each button read gives one event, so the size is the number of buttons
    // read. It must hold before front and back are used.
    ASSERT_EQ(events.size(), 32u);
    EXPECT_EQ(events.front(), "2/2000/1");
    EXPECT_EQ(events.back(), "2/2031/1");
}

TEST(WinJoystickInput, AnUnreadableJoystickReportsNothing)
{
    FakeInput input;
    // Slot 3 gets capabilities but no state, so the joystick is found and enabled and then cannot
    // be read.
    input.source->joysticks[3] = Stick(2, 2);
    input.Start();
    ASSERT_EQ(input.manager.GetJoysticks().GetQuantity(), 1);
    // The id is the slot in the source, 3, and not the index in the manager's list, 0.
    EXPECT_EQ(static_cast<Ro3::WinJoystickInput*>(input.manager.GetJoysticks()[0])->GetId(), 3);
    EXPECT_EQ(input.Pass(), Events{});
}

TEST(WinJoystickInput, NamesOfAnyBytesAreDecodedAndCut)
{
    // In the second row 0xFF becomes one "?", and 0xC3 becomes another and takes the following
    // space with it. The limit of 255 counts characters, not bytes: 254 letters leave room for one
    // of the two three-byte characters, which is kept whole, 257 bytes in all.
    const struct {
        std::string bytes;
        std::string name;
    } cases[] = {
        {"Stick \xC3\xA9", "Stick \xC3\xA9"},
        {"bad \xFF\xC3 end", "bad ??end"},
        {std::string(300, 'x'), std::string(255, 'x')},
        {std::string(254, 'x') + "\xE2\x82\xAC\xE2\x82\xAC", std::string(254, 'x') + "\xE2\x82\xAC"},
        {"", ""},
    };
    for (const auto& test : cases) {
        FakeInput input;
        Ro3::JoystickCapabilities capabilities = Stick(1, 1);
        capabilities.name = test.bytes;
        Ro3::WinJoystickInput joystick(input.source, 0, capabilities);
        EXPECT_EQ(std::string(joystick.GetName().GetText()), test.name);
    }
}

} // namespace WinJoystickInputTestLocal
