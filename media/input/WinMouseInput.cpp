/*
 * Reads buffered mouse items and the cursor's position and inserts both into the input manager.
 * Motion and wheel items go out at once, while button items are gathered in a batch, because
 * whether they are sent depends on where the cursor is. The cursor step then sends positions and
 * buttons for a pointer inside the client area and releases held buttons when it leaves. The last
 * position and the button states carry over between polls, so entering and leaving can be
 * recognized. When the device is lost, its states are reset and polling turns to acquiring it
 * again.
 */
#include "media/input/WinMouseInput.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/input/InputManager.h"
#include "media/input/WinInputManager.h"
#include "platform/window/InputSource.h"

#include <algorithm>

namespace Ro3 {

namespace {
constexpr int32_t kFallbackAxes = 2;
constexpr int32_t kMouseFallbackKeys = 2;
constexpr int32_t kPositionX = -1000;
constexpr int32_t kPositionY = -1001;
constexpr int32_t kMotionX = -1003;
constexpr int32_t kMotionY = -1004;
constexpr int32_t kWheel = -1005;
constexpr int32_t kFirstMouseButton = 1000;

// Both edges count as inside, so a position sent for x equal to the width is exactly 1.
bool IsInside(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return x >= 0 && x <= width && y >= 0 && y <= height;
}
} // namespace

// Opens the mouse just to learn its axes and buttons, then releases it; Enable creates the device
// that is read. A probe that reports nothing attached leaves two axes and two keys.
WinMouseInput::WinMouseInput(InputSource* source)
    : mSource(source), mDevice(nullptr), mAcquired(false), mLastX(0), mLastY(0), mButtons{}
{
    mName = "SysMouse";
    if (mSource == nullptr)
        return;
    BufferedInputDevice* probe = mSource->CreateMouse();
    if (probe == nullptr) {
        LogError("WinMouseInput: could not create mouse device");
        return;
    }
    InputCapabilities capabilities;
    if (probe->GetCapabilities(capabilities) && capabilities.attached) {
        mAxes = capabilities.axes;
        mKeys = capabilities.buttons;
    } else {
        LogError("WinMouseInput: device is not attached");
        mAxes = kFallbackAxes;
        mKeys = kMouseFallbackKeys;
    }
    probe->Unacquire();
    delete probe;
}

WinMouseInput::~WinMouseInput()
{
    Disable();
}

// Releases an earlier device first, so repeated calls do not leak. A failed acquisition still
// returns true, since Poll retries it.
bool WinMouseInput::Enable()
{
    Disable();
    if (mSource == nullptr || (mDevice = mSource->CreateMouse()) == nullptr) {
        LogError("WinMouseInput: could not create mouse device");
        return false;
    }
    if (!mDevice->SetBufferSize(kInputDeviceBufferItems)) {
        LogError("WinMouseInput: could not set buffer size");
        delete mDevice;
        mDevice = nullptr;
        return false;
    }
    if (mDevice->Acquire() == 0)
        mAcquired = true;
    else
        LogWarning("mouse device could not be acquired");
    return true;
}

void WinMouseInput::Disable()
{
    if (mDevice == nullptr)
        return;
    mDevice->Unacquire();
    // The pointer is cleared after the delete because Poll and Enable take a non-null one for a
    // live device.
    delete mDevice;
    mDevice = nullptr;
    mAcquired = false;
}

void WinMouseInput::Poll(InputManager* manager)
{
    if (mDevice == nullptr || manager == nullptr)
        return;
    // A false result means that the device was lost, so the acquisition is tried in the same poll.
    if (mAcquired && ReadAndSend(manager))
        return;
    mAcquired = false;
    if (mDevice->Acquire() == 0) {
        LogInfoTo(gLogInput, "WinMouseInput:: reacquiring device succeeded");
        mAcquired = true;
    }
}

// Returns false just for a lost device. A failed read returns true, which keeps the acquisition
// and lets the next poll read again.
bool WinMouseInput::ReadAndSend(InputManager* manager)
{
    InputItem items[kInputDeviceBufferItems];
    int32_t count = 0;
    int32_t error = 0;
    switch (mDevice->Read(items, kInputDeviceBufferItems, count, error)) {
    case InputReadResult::Overflow:
        LogInfoTo(gLogInput, "WinMouseInput: DirectInput buffer overflow, input events lost");
        // The items that were read are still used after an overflow.
        break;
    case InputReadResult::Ok:
        break;
    case InputReadResult::Lost:
    case InputReadResult::NotAcquired:
        LogInfoTo(gLogInput, "WinMouseInput:: device lost, resetting states");
        manager->ResetDevice(this);
        return false;
    case InputReadResult::Failed:
        LogErrorTo(gLogInput, "WinMouseInput:: GetDeviceData failed, error %d", error);
        return true;
    }
    ButtonBatch batch;
    // The items must come first, since they fill the batch that SendPointer reads. The clamp keeps
    // the walk inside the buffer whatever count the device reports.
    SendItems(manager, items, std::clamp(count, 0, kInputDeviceBufferItems), batch);
    SendPointer(manager, batch);
    return true;
}

void WinMouseInput::SendItems(InputManager* manager, const InputItem* items, int32_t count, ButtonBatch& batch)
{
    const int32_t offset = manager->GetTimeOffset();
    for (int32_t i = 0; i < count; ++i) {
        const InputItem& item = items[i];
        const double time = InputStampToSeconds(item.timeStamp, offset);
        // Movement arrives as a signed number in an unsigned field: 0xFFFFFFFD stands for -3.
        const float signedData = static_cast<float>(static_cast<int32_t>(item.data));
        if (item.offset == kMouseOffsetX) {
            manager->InsertEvent(this, kMotionX, time, signedData);
        } else if (item.offset == kMouseOffsetY) {
            manager->InsertEvent(this, kMotionY, time, signedData);
        } else if (item.offset == kMouseOffsetWheel) {
            // Data of 120 becomes 1, and -240 becomes -2.
            manager->InsertEvent(this, kWheel, time, signedData / 120.0f);
        } else if (item.offset >= kMouseOffsetButton0 && item.offset < kMouseOffsetButton0 + kMouseButtons) {
            // A later item of the same button replaces an earlier one; the
            // other state it replaced is kept, so that a press and its release
            // read together still make a click.
            const int32_t button = static_cast<int32_t>(item.offset - kMouseOffsetButton0);
            const float state = item.data != 0 ? 1.0f : 0.0f;
            // For a press at 1.00 and a release at 1.05, the batch ends with state 0 at 1.05 and
            // remembers 1.00 as the time of the other state. At most one earlier change per button
            // is kept.
            if (batch.changed[button] && batch.state[button] != state) {
                batch.passedOther[button] = true;
                batch.otherTime[button] = batch.time[button];
            }
            batch.changed[button] = true;
            batch.state[button] = state;
            batch.time[button] = time;
        } else {
            LogInfoTo(gLogInput, "unknown mouse event: %d, %d", static_cast<int32_t>(item.offset),
                      static_cast<int32_t>(item.data));
        }
    }
}

// Compares the cursor with its place at the last poll. Inside, positions and buttons are sent; on
// leaving, held buttons are released for the game; while the pointer stays outside, nothing is
// sent. The button states are still tracked there, so re-entry starts from the real ones.
void WinMouseInput::SendPointer(InputManager* manager, const ButtonBatch& batch)
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    mSource->GetCursorPosition(x, y);
    mSource->GetClientSize(width, height);
    const bool inside = IsInside(x, y, width, height);
    const bool wasInside = IsInside(mLastX, mLastY, width, height);
    if (wasInside && !inside) {
        // Leaving: the game must not keep a button held that it will not see released.
        for (int32_t button = 0; button < kMouseButtons; ++button) {
            // Sends the release but leaves mButtons set, so a button still held when the pointer
            // returns is pressed again for the game.
            if (mButtons[button])
                manager->InsertEvent(this, kFirstMouseButton + button, 0.0f);
        }
    } else if (inside) {
        // A client area without width or height (minimised) has no positions to give.
        if (width > 0 && height > 0) {
            // Sent as a fraction of the client area, and just for a coordinate that changed: x 400
            // in a width of 800 gives 0.5.
            if (x != mLastX)
                manager->InsertEvent(this, kPositionX, static_cast<float>(x) / static_cast<float>(width));
            if (y != mLastY)
                manager->InsertEvent(this, kPositionY, static_cast<float>(y) / static_cast<float>(height));
        }
        for (int32_t button = 0; button < kMouseButtons; ++button) {
            // The state the button passed through comes first, unless the game
            // holds it already (a second press while held is no new press).
            const float other = 1.0f - batch.state[button];
            // For a button that was up, the click at 1.00 and 1.05 sends 1 at 1.00 here and 0 at
            // 1.05 below. For press, release and press in one read, the other state is 0, which
            // the game already holds, so just the last press is sent.
            if (batch.changed[button] && batch.passedOther[button] && (other > 0.0f) != mButtons[button])
                manager->InsertEvent(this, kFirstMouseButton + button, batch.otherTime[button], other);
            // A changed button sends its final state with the item's time. An unchanged one is
            // sent again just on re-entry while held, to undo the release sent on leaving.
            if (batch.changed[button])
                manager->InsertEvent(this, kFirstMouseButton + button, batch.time[button], batch.state[button]);
            else if (!wasInside && mButtons[button])
                manager->InsertEvent(this, kFirstMouseButton + button, 1.0f);
        }
    }
    // Stored outside the client area as well, since the next poll derives wasInside from it.
    mLastX = x;
    mLastY = y;
    for (int32_t button = 0; button < kMouseButtons; ++button) {
        // Updated after the sending, because the comparisons above need the states from before
        // this batch.
        if (batch.changed[button])
            mButtons[button] = batch.state[button] > 0.0f;
    }
}

} // namespace Ro3
