#pragma once
// The system mouse read through the platform's input layer: buffered motion,
// wheel and button items become mouse events, and the cursor over the
// window's client area becomes pointer positions (fractions of the client
// area). Buttons held while the pointer leaves the window are released to the
// game, and pressed again when it comes back while still held.
#include "media/input/InputDevice.h"

#include <cstdint>

namespace Ro3 {

class BufferedInputDevice;
class InputSource;
struct InputItem;

class WinMouseInput : public MouseInput {
public:
    // Named "SysMouse"; probes the capabilities (fallback: 2 axes, 2 keys) and
    // releases the device again.
    explicit WinMouseInput(InputSource* source);
    ~WinMouseInput() override;

    void Poll(InputManager* manager) override;
    bool Enable() override;
    void Disable() override;

    bool IsAcquired() const { return mAcquired; }
    bool HasDevice() const { return mDevice != nullptr; }

private:
    // The button items of one read: the last state and time of each button,
    // and whether an earlier item of it held the other state (a press whose
    // release came in the same read, as a tap or a click on a slow frame
    // brings them), with that item's time.
    struct ButtonBatch {
        bool changed[4] = {};
        float state[4] = {};
        double time[4] = {};
        bool passedOther[4] = {};
        double otherTime[4] = {};
    };
    // False when the device was lost (after its reset was queued).
    bool ReadAndSend(InputManager* manager);
    void SendItems(InputManager* manager, const InputItem* items, int32_t count, ButtonBatch& batch);
    // The pointer's position and the buttons, by where the cursor is and was.
    void SendPointer(InputManager* manager, const ButtonBatch& batch);

    InputSource* mSource;
    BufferedInputDevice* mDevice;
    bool mAcquired;
    int32_t mLastX;
    int32_t mLastY;
    bool mButtons[4];
};

} // namespace Ro3
