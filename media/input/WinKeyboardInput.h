#pragma once
// A keyboard read through the platform's input layer: buffered key items
// (scan code, pressed bit, time stamp) become keyboard events. A device that
// loses its acquisition (the window lost the focus) resets the keyboard's
// keys once and is acquired again by a later poll.
#include "media/input/InputDevice.h"

namespace Ro3 {

class BufferedInputDevice;
class InputSource;

class WinKeyboardInput : public KeyboardInput {
public:
    // Probes the keyboard's capabilities (fallback: no axes, 105 keys) and
    // releases it again: the platform's device is held only while enabled.
    WinKeyboardInput(InputSource* source, int32_t index);
    ~WinKeyboardInput() override;

    void Poll(InputManager* manager) override;
    bool Enable() override;
    void Disable() override;

    bool IsAcquired() const { return mAcquired; }
    bool HasDevice() const { return mDevice != nullptr; }

private:
    InputSource* mSource;
    int32_t mIndex;
    BufferedInputDevice* mDevice;
    bool mAcquired;
};

} // namespace Ro3
