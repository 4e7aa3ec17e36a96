#pragma once
// What the input devices read from the machine: keyboards and the mouse as
// buffered devices that hand out items (an offset naming the key or axis, its
// data and a millisecond stamp), which must be acquired before they deliver
// and report a lost device or an overflowing buffer; the joysticks' capability
// records and states; the cursor over the window's client area; a millisecond
// clock. The SDL2 back end reads the game window; the fake is scripted by tests.
#include <cstdint>
#include <string>

namespace Ro3 {

// One buffered item. Keyboard items: the offset is the key's DirectInput scan
// code, data bit 0x80 set while pressed. Mouse items: the offsets below; motion
// and wheel data are signed numbers, buttons have bit 0x80 set while pressed.
struct InputItem {
    uint32_t offset = 0;
    uint32_t data = 0;
    // The millisecond clock (InputSource::GetMilliseconds) when it happened.
    uint32_t timeStamp = 0;
};

inline constexpr uint32_t kInputItemPressed = 0x80;
inline constexpr uint32_t kMouseOffsetX = 0;
inline constexpr uint32_t kMouseOffsetY = 4;
// Wheel data is in units of 120 per notch, positive away from the user.
inline constexpr uint32_t kMouseOffsetWheel = 8;
// Buttons 0 to 3 (left, right, middle, fourth) at 12 to 15.
inline constexpr uint32_t kMouseOffsetButton0 = 12;
inline constexpr int32_t kMouseButtons = 4;

enum class InputReadResult {
    // The items were read.
    Ok,
    // The items were read, and later ones were lost because the buffer was full.
    Overflow,
    // The device lost its acquisition (the window lost the focus); once.
    Lost,
    // The device is not acquired.
    NotAcquired,
    // Any other failure.
    Failed,
};

struct InputCapabilities {
    bool attached = false;
    int32_t axes = 0;
    int32_t buttons = 0;
};

// A keyboard or the mouse, from its creation to its release (deletion).
class BufferedInputDevice {
public:
    virtual ~BufferedInputDevice() = default;
    virtual bool GetCapabilities(InputCapabilities& out) = 0;
    // How many items the device keeps between reads; false when refused.
    virtual bool SetBufferSize(int32_t items) = 0;
    // 0 when the device is acquired, another value when not.
    virtual int32_t Acquire() = 0;
    virtual void Unacquire() = 0;
    // Takes up to capacity items, oldest first, into items; count says how many.
    // error carries the platform's code of a failed read.
    virtual InputReadResult Read(InputItem* items, int32_t capacity, int32_t& count, int32_t& error) = 0;
};

inline constexpr int32_t kJoystickIds = 15;
inline constexpr int32_t kJoystickAxisSlots = 6;

struct JoystickCapabilities {
    // The product name as UTF-8 bytes (any bytes: readers decode them).
    std::string name;
    int32_t axes = 0;
    int32_t buttons = 0;
    // Per axis X, Y, Z, U, V, R.
    uint32_t axisMinimum[kJoystickAxisSlots] = {};
    uint32_t axisMaximum[kJoystickAxisSlots] = {};
};

struct JoystickState {
    uint32_t axes[kJoystickAxisSlots] = {};
    // Bit i set while button i is pressed.
    uint32_t buttons = 0;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Starts reading; false when there is no input at all.
    virtual bool Open() = 0;
    virtual int32_t GetKeyboardCount() = 0;
    // The product name of a keyboard, UTF-8.
    virtual std::string GetKeyboardName(int32_t index) = 0;
    // A new device (the caller deletes it), or null when it cannot be made.
    virtual BufferedInputDevice* CreateKeyboard(int32_t index) = 0;
    virtual BufferedInputDevice* CreateMouse() = 0;
    // False when no joystick has the id (0 to 14).
    virtual bool GetJoystickCapabilities(int32_t id, JoystickCapabilities& out) = 0;
    // False when the joystick cannot be read (unplugged).
    virtual bool GetJoystickState(int32_t id, JoystickState& out) = 0;
    // The cursor relative to the client area's top-left corner.
    virtual bool GetCursorPosition(int32_t& x, int32_t& y) = 0;
    virtual bool GetClientSize(int32_t& width, int32_t& height) = 0;
    // A millisecond clock that wraps at 32 bits.
    virtual uint32_t GetMilliseconds() = 0;
};

} // namespace Ro3
