// The SDL2 input back end under the offscreen driver: events are pushed with
// SDL_PushEvent and joysticks are SDL's virtual ones.
#include "platform/window/SdlInputSource.h"

#include "platform/window/KeyMap.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace SdlInputSourceTestLocal {

using Ro3::InputItem;
using Ro3::InputReadResult;

// A game window, a second window of the program and the back end over the first.
class SdlInput : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, so TearDown
    // has to cope with members that were not set up.
    void SetUp() override
    {
        // SDL picks its video driver when video starts, so the variable has to be set before
        // StartVideo; the final 1 overwrites a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
        ASSERT_TRUE(game.Create("game", 200, 100, false, false));
        // Its window ID differs from the game's, so events addressed to it show whether the back
        // end filters by window.
        other = SDL_CreateWindow("other", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
        ASSERT_NE(other, nullptr);
        source = std::make_unique<Ro3::SdlInputSource>(&game);
        ASSERT_TRUE(source->Open());
        keyboard.reset(source->CreateKeyboard(0));
        mouse.reset(source->CreateMouse());
        ASSERT_TRUE(keyboard && mouse);
        // Each test starts with both devices acquired and room for 100 items, as many as Read
        // below fetches in one call.
        for (Ro3::BufferedInputDevice* device : {keyboard.get(), mouse.get()}) {
            ASSERT_TRUE(device->SetBufferSize(100));
            ASSERT_EQ(device->Acquire(), 0);
        }
    }
    // The devices go before the source that created them. SDL's event queue is shared by the whole
    // process, so whatever a test leaves unread is flushed; otherwise the next test would read it.
    void TearDown() override
    {
        keyboard.reset();
        mouse.reset();
        source.reset();
        if (other != nullptr)
            SDL_DestroyWindow(other);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    uint32_t GameId() const { return SDL_GetWindowID(game.GetHandle()); }

    // Only the event type tells a press from a release: key.state stays 0 for both, and so does
    // the key symbol, which leaves the scancode as the only sign of which key it is.
    void Key(SDL_Window* window, Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.keysym.scancode = scancode;
        event.key.repeat = repeat;
        SDL_PushEvent(&event);
    }
    // The absolute position and the relative step are set independently: the step ends up as
    // device items, the position in GetCursorPosition.
    void Motion(SDL_Window* window, int32_t x, int32_t y, int32_t dx, int32_t dy)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(window);
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        SDL_PushEvent(&event);
    }
    void Button(Uint32 type, Uint8 button)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.button.windowID = GameId();
        event.button.button = button;
        SDL_PushEvent(&event);
    }
    // With SDL_MOUSEWHEEL_FLIPPED the sign of the notches is reversed, so 1 flipped notch is
    // expected to count like -1 normal notch.
    void Wheel(int32_t notches, Uint32 direction = SDL_MOUSEWHEEL_NORMAL)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = GameId();
        event.wheel.y = notches;
        event.wheel.direction = direction;
        SDL_PushEvent(&event);
    }
    void Window(SDL_Window* window, SDL_WindowEventID id)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window);
        event.window.event = static_cast<Uint8>(id);
        SDL_PushEvent(&event);
    }

    // "offset:data" of what the device hands out, or the result's name.
    static std::vector<std::string> Read(Ro3::BufferedInputDevice& device)
    {
        InputItem items[100];
        int32_t count = 0;
        int32_t error = 0;
        const InputReadResult result = device.Read(items, 100, count, error);
        std::vector<std::string> out;
        // The cast to a signed number makes a step left or up print as "-2" rather than as a huge
        // unsigned value.
        for (int32_t i = 0; i < count; ++i)
            out.push_back(std::to_string(items[i].offset) + ":" + std::to_string(static_cast<int32_t>(items[i].data)));
        // The result's name follows the items already copied, so an overflow shows what was kept
        // as well. Ok adds nothing: an empty list means a successful read without items.
        if (result == InputReadResult::Overflow)
            out.push_back("overflow");
        else if (result == InputReadResult::Lost)
            out.push_back("lost");
        else if (result == InputReadResult::NotAcquired)
            out.push_back("not acquired");
        else if (result == InputReadResult::Failed)
            out.push_back("failed");
        return out;
    }

    // The source holds a pointer to this window. Members are destroyed in reverse order of
    // declaration, so declaring it first keeps it alive longer than the source and the devices.
    Ro3::SdlWindow game;
    SDL_Window* other = nullptr;
    std::unique_ptr<Ro3::SdlInputSource> source;
    std::unique_ptr<Ro3::BufferedInputDevice> keyboard;
    std::unique_ptr<Ro3::BufferedInputDevice> mouse;
};

using Items = std::vector<std::string>;

TEST_F(SdlInput, KeysOfTheGameWindowBecomeScanCodesWithoutRepeats)
{
    Key(game.GetHandle(), SDL_KEYDOWN, SDL_SCANCODE_A);
    Key(game.GetHandle(), SDL_KEYDOWN, SDL_SCANCODE_A, 1);
    Key(other, SDL_KEYDOWN, SDL_SCANCODE_B);
    // A key without a scan code, and a scancode SDL does not know.
    Key(game.GetHandle(), SDL_KEYDOWN, SDL_SCANCODE_F13);
    Key(game.GetHandle(), SDL_KEYDOWN, static_cast<SDL_Scancode>(100000));
    Key(game.GetHandle(), SDL_KEYUP, SDL_SCANCODE_A);
    // 30 is 0x1E, the scan code of A; data 128 is a press and 0 a release. The repeat, the other
    // window's B and the two keys without a scan code leave no item.
    EXPECT_EQ(Read(*keyboard), (Items{"30:128", "30:0"}));
    EXPECT_EQ(Read(*mouse), Items{});
}

TEST_F(SdlInput, MouseMotionButtonsAndWheelBecomeItems)
{
    Motion(game.GetHandle(), 20, 30, 5, -2);
    Motion(other, 1, 1, 7, 7);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2);
    Button(SDL_MOUSEBUTTONDOWN, 200);
    Wheel(-2);
    Wheel(1, SDL_MOUSEWHEEL_FLIPPED);
    Wheel(0);
    // Values past what 32 bits hold are held at the ends.
    Wheel(2000000000);
    // Offset 0 is the x step, 4 the y step, 8 the wheel and 12 onwards the buttons. SDL numbers
    // the middle button before the right one, but here right is 13 and middle 14. A notch counts
    // 120, so -2 gives -240, while 2000000000 notches stop at the largest int32_t. The second
    // extra button, button 200, the wheel event of 0 notches and the other window's motion give no
    // item.
    EXPECT_EQ(Read(*mouse), (Items{"0:5", "4:-2", "12:128", "13:128", "14:0", "15:128", "8:-240", "8:-120",
                                   "8:2147483647"}));
    EXPECT_EQ(Read(*keyboard), Items{});
    int32_t x = 0;
    int32_t y = 0;
    // The button and wheel events carry a position of 0, 0 and the other window's motion 1, 1;
    // neither may replace the 20, 30 of the game's last motion.
    ASSERT_TRUE(source->GetCursorPosition(x, y));
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(source->GetClientSize(width, height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
}

TEST_F(SdlInput, TheCursorOutsideTheWindowIsReportedAsItIsAndLeavingPutsItOutside)
{
    // While a button is held SDL reports the pointer beyond the window's edges.
    Motion(game.GetHandle(), -40, 250, -60, 0);
    int32_t x = 0;
    int32_t y = 0;
    // No device is read in this test, so the cursor position has to follow the pushed events
    // without the help of a Read.
    source->GetCursorPosition(x, y);
    EXPECT_EQ(x, -40);
    EXPECT_EQ(y, 250);
    Motion(game.GetHandle(), 50, 50, 0, 0);
    Window(game.GetHandle(), SDL_WINDOWEVENT_LEAVE);
    source->GetCursorPosition(x, y);
    // Only the sign is checked: any negative position counts as outside the window.
    EXPECT_LT(x, 0);
    EXPECT_LT(y, 0);
    // Another window's leaving is not the game's.
    Motion(game.GetHandle(), 50, 50, 0, 0);
    Window(other, SDL_WINDOWEVENT_LEAVE);
    source->GetCursorPosition(x, y);
    EXPECT_EQ(x, 50);
}

TEST_F(SdlInput, LosingTheFocusLosesTheDevicesUntilItComesBack)
{
    Key(game.GetHandle(), SDL_KEYDOWN, SDL_SCANCODE_A);
    Window(other, SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(Read(*keyboard), (Items{"30:128"}));

    Key(game.GetHandle(), SDL_KEYDOWN, SDL_SCANCODE_B);
    Window(game.GetHandle(), SDL_WINDOWEVENT_FOCUS_LOST);
    Key(game.GetHandle(), SDL_KEYUP, SDL_SCANCODE_B);
    // The press of B came before the focus was lost, yet it is dropped with the rest: a lost
    // device hands out no items. The loss is told once per device, then reads say "not acquired",
    // which is why the mouse still reports its own loss afterwards.
    EXPECT_EQ(Read(*keyboard), (Items{"lost"}));
    EXPECT_EQ(Read(*keyboard), (Items{"not acquired"}));
    EXPECT_EQ(Read(*mouse), (Items{"lost"}));
    EXPECT_NE(keyboard->Acquire(), 0);

    Window(game.GetHandle(), SDL_WINDOWEVENT_FOCUS_GAINED);
    // Regaining the focus does not acquire a device by itself; the caller has to do so, and
    // separately for each device.
    EXPECT_EQ(keyboard->Acquire(), 0);
    Key(game.GetHandle(), SDL_KEYUP, SDL_SCANCODE_B);
    // 48 is 0x30, the scan code of B. The release is passed on although the reader never got the
    // press that belongs to it.
    EXPECT_EQ(Read(*keyboard), (Items{"48:0"}));
    // The mouse was not acquired again: it still reads nothing.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    EXPECT_EQ(Read(*mouse), (Items{"not acquired"}));
}

TEST_F(SdlInput, AFullBufferDropsLaterItemsAndSaysSoOnce)
{
    // The size changes while the keyboard is acquired, and reading goes on without another
    // Acquire. Of the five events the first three fit: press, release, press.
    ASSERT_TRUE(keyboard->SetBufferSize(3));
    for (int i = 0; i < 5; ++i)
        Key(game.GetHandle(), i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP, SDL_SCANCODE_A);
    EXPECT_EQ(Read(*keyboard), (Items{"30:128", "30:0", "30:128", "overflow"}));
    EXPECT_EQ(Read(*keyboard), Items{});
    EXPECT_FALSE(keyboard->SetBufferSize(-1));
}

TEST_F(SdlInput, ItemsAreStampedWithTheTickClock)
{
    const uint32_t before = source->GetMilliseconds();
    Key(game.GetHandle(), SDL_KEYDOWN, SDL_SCANCODE_A);
    // Taken before the Read, so the upper bound holds only if the stamp dates from the push and
    // not from a later moment of reading.
    const uint32_t after = source->GetMilliseconds();
    InputItem items[4];
    int32_t count = 0;
    int32_t error = 0;
    ASSERT_EQ(keyboard->Read(items, 4, count, error), InputReadResult::Ok);
    ASSERT_EQ(count, 1);
    EXPECT_LE(before, items[0].timeStamp);
    EXPECT_LE(items[0].timeStamp, after);
}

TEST_F(SdlInput, EventsPushedFromAnotherThreadArrive)
{
    std::thread pusher([this]() {
        for (int i = 0; i < 50; ++i)
            Key(game.GetHandle(), i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP, SDL_SCANCODE_A);
    });
    // Joining first guarantees that all 50 events are queued before the Read; they also fit the
    // buffer of 100, so none is dropped.
    pusher.join();
    EXPECT_EQ(Read(*keyboard).size(), 50u);
}

TEST_F(SdlInput, VirtualJoysticksReportCapabilitiesAndShiftedState)
{
    // The machine may have joysticks of its own, so the count is compared with this one at the
    // end, and the virtual ones may get indices beyond kJoystickIds, hence the checks below.
    const int first = SDL_NumJoysticks();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 40, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    const int bare = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, 0, 0);
    ASSERT_GE(bare, 0) << SDL_GetError();
    Ro3::JoystickCapabilities capabilities;
    if (index < Ro3::kJoystickIds) {
        ASSERT_TRUE(source->GetJoystickCapabilities(index, capabilities));
        EXPECT_EQ(capabilities.axes, 8);
        EXPECT_EQ(capabilities.buttons, 40);
        EXPECT_EQ(capabilities.axisMinimum[5], 0u);
        EXPECT_EQ(capabilities.axisMaximum[5], 65535u);
        EXPECT_FALSE(capabilities.name.empty());
        // SDL finds a joystick by instance ID only while it is open, so this relies on
        // GetJoystickCapabilities above having opened it.
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        ASSERT_NE(joystick, nullptr);
        SDL_JoystickSetVirtualAxis(joystick, 0, -32768);
        SDL_JoystickSetVirtualAxis(joystick, 1, 32767);
        SDL_JoystickSetVirtualButton(joystick, 0, SDL_PRESSED);
        SDL_JoystickSetVirtualButton(joystick, 31, SDL_PRESSED);
        SDL_JoystickSetVirtualButton(joystick, 35, SDL_PRESSED);
        Ro3::JoystickState state;
        ASSERT_TRUE(source->GetJoystickState(index, state));
        // Axes are shifted by 32768 into an unsigned range: -32768 becomes 0, 32767 becomes 65535,
        // and the untouched axis at 0 becomes 32768.
        EXPECT_EQ(state.axes[0], 0u);
        EXPECT_EQ(state.axes[1], 65535u);
        EXPECT_EQ(state.axes[2], 32768u);
        // Buttons 0 and 31 set the lowest and the highest of 32 bits. Button 35 has no bit,
        // although the capabilities count all 40 buttons.
        EXPECT_EQ(state.buttons, 0x80000001u);
    }
    if (bare < Ro3::kJoystickIds) {
        ASSERT_TRUE(source->GetJoystickCapabilities(bare, capabilities));
        EXPECT_EQ(capabilities.axes, 0);
        EXPECT_EQ(capabilities.buttons, 0);
        Ro3::JoystickState state;
        EXPECT_TRUE(source->GetJoystickState(bare, state));
        EXPECT_EQ(state.buttons, 0u);
    }
    EXPECT_FALSE(source->GetJoystickCapabilities(Ro3::kJoystickIds, capabilities));
    EXPECT_FALSE(source->GetJoystickCapabilities(-1, capabilities));
    EXPECT_FALSE(source->GetJoystickCapabilities(bare + 1, capabilities));
    // The later index is detached first, because removing the earlier one would move the later one
    // down.
    SDL_JoystickDetachVirtual(bare);
    SDL_JoystickDetachVirtual(index);
    EXPECT_EQ(SDL_NumJoysticks(), first);
    // A joystick gone is no longer read.
    Ro3::JoystickState state;
    EXPECT_FALSE(source->GetJoystickState(index, state));
}

TEST(SdlInputSource, WithoutAWindowTheDevicesReadNothing)
{
    Ro3::SdlInputSource source(nullptr);
    ASSERT_TRUE(source.Open());
    EXPECT_EQ(source.GetKeyboardCount(), 1);
    std::unique_ptr<Ro3::BufferedInputDevice> keyboard(source.CreateKeyboard(0));
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(source.CreateKeyboard(1), nullptr);
    ASSERT_TRUE(keyboard->SetBufferSize(100));
    EXPECT_EQ(keyboard->Acquire(), 0);
    Ro3::InputCapabilities capabilities;
    ASSERT_TRUE(keyboard->GetCapabilities(capabilities));
    EXPECT_TRUE(capabilities.attached);
    // One key for each SDL key that has a scan code.
    int32_t keys = 0;
    for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
        keys += Ro3::SdlScancodeToScanCode(static_cast<SDL_Scancode>(scancode)) != 0 ? 1 : 0;
    EXPECT_GT(keys, 0);
    EXPECT_EQ(capabilities.buttons, keys);
    InputItem items[4];
    // Starting at 5 shows that Read sets the count to 0 itself when there is nothing to hand out.
    int32_t count = 5;
    int32_t error = 0;
    EXPECT_EQ(keyboard->Read(items, 4, count, error), InputReadResult::Ok);
    EXPECT_EQ(count, 0);
    Ro3::JoystickCapabilities joystick;
    EXPECT_FALSE(source.GetJoystickCapabilities(0, joystick));
    // Starting at 1 shows that a failing GetClientSize still writes 0 to both values.
    int32_t width = 1;
    int32_t height = 1;
    EXPECT_FALSE(source.GetClientSize(width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

} // namespace SdlInputSourceTestLocal
