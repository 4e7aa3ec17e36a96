#pragma once
// The input devices as the input manager sees them: a name, its axis and key
// counts, its kind, and the poll that turns what it buffered into events. The
// three kinds fix their kind and leave the rest to the platform's devices.
#include "core/text/String.h"
#include "media/input/InputEvent.h"

#include <cstdint>

namespace Ro3 {

class InputManager;

class InputDevice {
public:
    InputDevice() : mAxes(0), mKeys(0) {}
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // The device kind: 0 keyboard, 1 mouse, 2 joystick.
    virtual int32_t GetKind() const = 0;
    // Reads what the device buffered and inserts events into the manager.
    virtual void Poll(InputManager* manager) = 0;
    // True when the platform's device was taken; a device that failed stays
    // usable and tries again on its next enabling.
    virtual bool Enable() = 0;
    virtual void Disable() = 0;

    const String& GetName() const { return mName; }
    int32_t GetAxisCount() const { return mAxes; }
    int32_t GetKeyCount() const { return mKeys; }

protected:
    String mName;
    int32_t mAxes;
    int32_t mKeys;
};

class KeyboardInput : public InputDevice {
public:
    int32_t GetKind() const override { return INPUT_KEYBOARD; }
};

class MouseInput : public InputDevice {
public:
    int32_t GetKind() const override { return INPUT_MOUSE; }
};

class JoystickInput : public InputDevice {
public:
    int32_t GetKind() const override { return INPUT_JOYSTICK; }
};

} // namespace Ro3
