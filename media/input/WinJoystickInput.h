#pragma once
// A joystick read through the platform's input layer: its state is read on
// every poll, axes that moved by more than 0.01 and buttons that changed
// become joystick events. At most 6 axes (X, Y, Z, U, V, R) and 32 buttons.
#include "media/input/InputDevice.h"
#include "platform/window/InputSource.h"

#include <cstdint>

namespace Ro3 {

class WinJoystickInput : public JoystickInput {
public:
    WinJoystickInput(InputSource* source, int32_t id, const JoystickCapabilities& capabilities);

    void Poll(InputManager* manager) override;
    // The joystick is read without being taken.
    bool Enable() override { return true; }
    void Disable() override {}

    int32_t GetId() const { return mId; }

    // The buttons one state word holds.
    static constexpr int32_t kMaxButtons = 32;

private:
    InputSource* mSource;
    int32_t mId;
    float mAxisValues[kJoystickAxisSlots];
    bool mButtons[kMaxButtons];
    JoystickCapabilities mCapabilities;
};

} // namespace Ro3
