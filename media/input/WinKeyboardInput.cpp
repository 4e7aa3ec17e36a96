/*
 * Reads buffered key items from a platform keyboard and inserts them into the input manager as key
 * values of 1 or 0. Construction opens the device briefly to learn its capabilities; enabling
 * creates the one that polling reads. Polling runs in two states: while acquired it reads items,
 * and otherwise it tries to acquire the device again. Losing the device resets its keys and
 * switches to the second state.
 */
#include "media/input/WinKeyboardInput.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/input/InputManager.h"
#include "media/input/WinInputManager.h"
#include "platform/window/InputSource.h"

namespace Ro3 {

namespace {
constexpr int32_t kFallbackKeys = 105;
constexpr uint32_t kLastScanCode = 255;
} // namespace

WinKeyboardInput::WinKeyboardInput(InputSource* source, int32_t index)
    : mSource(source), mIndex(index), mDevice(nullptr), mAcquired(false)
{
    if (mSource == nullptr)
        return;
    mName = InputDeviceName(mSource->GetKeyboardName(index));
    BufferedInputDevice* probe = mSource->CreateKeyboard(index);
    if (probe == nullptr) {
        LogErrorTo(gLogInput, "could not create keyboard device");
        return;
    }
    InputCapabilities capabilities;
    // A probe that fails or reports a detached device still leaves usable counts, so construction
    // goes on.
    if (probe->GetCapabilities(capabilities) && capabilities.attached) {
        mAxes = capabilities.axes;
        mKeys = capabilities.buttons;
    } else {
        LogError("WinKeyboardInput: device is not attached");
        mAxes = 0;
        mKeys = kFallbackKeys;
    }
    probe->Unacquire();
    delete probe;
}

WinKeyboardInput::~WinKeyboardInput()
{
    Disable();
}

// Starts from a released device, so enabling twice does not leak the first one. Returns true even
// if the acquisition fails, because Poll tries again; false means that no device is held.
bool WinKeyboardInput::Enable()
{
    Disable();
    if (mSource == nullptr || (mDevice = mSource->CreateKeyboard(mIndex)) == nullptr) {
        LogErrorTo(gLogInput, "could not create keyboard device");
        return false;
    }
    if (!mDevice->SetBufferSize(kInputDeviceBufferItems)) {
        LogErrorTo(gLogInput, "could not set keyboard buffer size");
        delete mDevice;
        mDevice = nullptr;
        return false;
    }
    LogInfoTo(gLogInput, "keyboard device created");
    if (mDevice->Acquire() == 0)
        mAcquired = true;
    else
        LogWarningTo(gLogInput, "keyboard device could not be acquired");
    return true;
}

void WinKeyboardInput::Disable()
{
    if (mDevice == nullptr)
        return;
    mDevice->Unacquire();
    delete mDevice;
    mDevice = nullptr;
    mAcquired = false;
}

// Does nothing while disabled. A successful read returns early; the code after the switch is
// reached when the device was not acquired or has just been lost.
void WinKeyboardInput::Poll(InputManager* manager)
{
    if (mDevice == nullptr || manager == nullptr)
        return;
    if (mAcquired) {
        InputItem items[kInputDeviceBufferItems];
        int32_t count = 0;
        int32_t error = 0;
        switch (mDevice->Read(items, kInputDeviceBufferItems, count, error)) {
        case InputReadResult::Overflow:
            // An overflow loses items, but those that were read are still delivered.
            LogInfoTo(gLogInput, "DirectInput buffer overflow, input events lost");
            [[fallthrough]];
        case InputReadResult::Ok:
            for (int32_t i = 0; i < count && i < kInputDeviceBufferItems; ++i) {
                const InputItem& item = items[i];
                // Keyboard items name scan codes 0 to 255; anything else is no key
                // (and a key of -1 would pass for a reset that presses every key).
                if (item.offset > kLastScanCode)
                    continue;
                // An item with offset 30 and the pressed bit set becomes key 30 with value 1,
                // stamped in the application's seconds.
                manager->InsertEvent(this, static_cast<int32_t>(item.offset),
                                     InputStampToSeconds(item.timeStamp, manager->GetTimeOffset()),
                                     (item.data & kInputItemPressed) != 0 ? 1.0f : 0.0f);
            }
            return;
        case InputReadResult::Lost:
        case InputReadResult::NotAcquired:
            LogInfoTo(gLogInput, "DirectInput device lost, resetting states");
            // Releases keys whose release can no longer be read. With mAcquired cleared below,
            // later polls skip the read until the device is back, so the reset is not repeated
            // during one loss.
            manager->ResetDevice(this);
            break;
        case InputReadResult::Failed:
            LogErrorTo(gLogInput, "DirectInput::GetDeviceData failed, error %d", error);
            // The device stays marked as acquired, so the next poll reads again without a reset.
            return;
        }
    }
    mAcquired = false;
    // Also tried in the same poll that noticed the loss; on failure the next poll tries again.
    if (mDevice->Acquire() == 0) {
        LogInfoTo(gLogInput, "DirectInput: reacquiring device succeeded");
        mAcquired = true;
    }
}

} // namespace Ro3
