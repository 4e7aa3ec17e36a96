#pragma once
// One entry of the input manager's queue: which kind of device produced it,
// the key, button or axis, its value and when it happened.
#include <cstdint>

namespace Ro3 {

// Device kinds; the kind, not the device, is recorded, so two keyboards' events
// look alike.
enum InputDeviceKind : int32_t {
    INPUT_KEYBOARD = 0,
    INPUT_MOUSE = 1,
    INPUT_JOYSTICK = 2,
};

// The key of a device reset event.
inline constexpr int32_t kInputResetKey = -1;

struct InputEvent {
    int32_t device = 0;
    // The code of that kind of device's key, button or axis; -1 for a reset.
    int32_t key = 0;
    // 1 pressed and 0 released for keys and buttons; else a position, motion or axis value.
    float value = 0.0f;
    // Seconds on the application's clock.
    double time = 0.0;
};

} // namespace Ro3
