/*
 * Turns SDL events into buffered keyboard and mouse items, and reads joysticks by polling. Open
 * registers a watch that hands events to the shared state, which filters them by window,
 * translates them and appends them to the acquired devices of the matching kind, from where Read
 * drains them. One mutex guards the window id, focus, cursor and device buffers, because events
 * may arrive on another thread than the reader's. Losing the focus drops acquisition, and a device
 * must be acquired again before it buffers anything more. Joystick state bypasses the buffers and
 * that mutex.
 */
#include "platform/window/SdlInputSource.h"

#include "platform/window/KeyMap.h"
#include "platform/window/SdlWindow.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

namespace Ro3 {

namespace {

enum class DeviceKind { Keyboard, Mouse };

// Where the cursor is reported while it is not over the window.
constexpr int32_t kOutside = -1;
// A read that finds the device in no state to read.
constexpr int32_t kAcquireRefused = -1;
// Buffers are made for a handful of frames of input, never more.
constexpr int32_t kLargestBuffer = 4096;
// Wheel data per notch.
constexpr int64_t kWheelUnitsPerNotch = 120;

// How many keys SDL's keyboard can deliver: those with a scan code.
int32_t CountDeliverableKeys()
{
    int32_t count = 0;
    for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (SdlScancodeToScanCode(static_cast<SDL_Scancode>(scancode)) != 0)
            ++count;
    }
    return count;
}

// Items carry unsigned data, so a signed movement is stored as its 32-bit two's complement
// pattern: -3 becomes 0xFFFFFFFD, and a reader casts it back. Clamping first keeps an oversized
// value at the limit instead of letting it wrap to the other sign.
uint32_t SignedData(int64_t value)
{
    const int64_t clamped = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max());
    return static_cast<uint32_t>(static_cast<int32_t>(clamped));
}

class SdlBufferedDevice;

} // namespace

// Held through shared_ptr by the source and by its devices, so a device can still lock and
// unregister itself after the source is gone.
struct SdlInputSource::Shared {
    std::mutex lock;
    // 0 when there is no window: nothing is ever buffered then.
    uint32_t windowId = 0;
    // No focus event yet counts as focused: the offscreen driver sends none.
    bool focused = true;
    int32_t cursorX = kOutside;
    int32_t cursorY = kOutside;
    // Not owned: a device adds itself on construction and removes itself on destruction, both
    // under the lock.
    std::vector<SdlBufferedDevice*> devices;

    void HandleEvent(const SDL_Event& event);
    void Append(DeviceKind kind, const InputItem& item);
};

namespace {

// A device is idle, acquired or lost. Acquire makes it acquired, Unacquire makes it idle, and
// losing the focus turns an acquired device into a lost one, which the next Read reports before it
// counts as idle. Items are buffered only while it is acquired, and its changing fields are
// touched under the shared lock.
class SdlBufferedDevice : public BufferedInputDevice {
public:
    SdlBufferedDevice(DeviceKind kind, std::shared_ptr<SdlInputSource::Shared> shared)
        : kind(kind), mShared(std::move(shared))
    {
        std::lock_guard<std::mutex> guard(mShared->lock);
        mShared->devices.push_back(this);
    }
    ~SdlBufferedDevice() override
    {
        // Unregistering under the lock means an event on another thread has either finished with
        // this device or no longer finds it, before its buffer is destroyed.
        std::lock_guard<std::mutex> guard(mShared->lock);
        auto& devices = mShared->devices;
        devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
    }

    bool GetCapabilities(InputCapabilities& out) override
    {
        out.attached = true;
        if (kind == DeviceKind::Keyboard) {
            // Counted on the first call and kept, since the scan code table does not change.
            static const int32_t keys = CountDeliverableKeys();
            out.axes = 0;
            out.buttons = keys;
        } else {
            // x, y and the wheel; the four buttons items are made for.
            out.axes = 3;
            out.buttons = kMouseButtons;
        }
        return true;
    }

    bool SetBufferSize(int32_t items) override
    {
        if (items < 0 || items > kLargestBuffer)
            return false;
        std::lock_guard<std::mutex> guard(mShared->lock);
        capacity = items;
        // Shrinking discards the newest items and keeps the oldest: with five buffered and a new
        // size of 3, the last two go. The overflow flag is not set for them.
        while (static_cast<int32_t>(buffer.size()) > capacity)
            buffer.pop_back();
        return true;
    }

    int32_t Acquire() override
    {
        std::lock_guard<std::mutex> guard(mShared->lock);
        // Without the focus the device cannot be acquired, so a caller has to retry until the
        // focus is back.
        if (!mShared->focused)
            return kAcquireRefused;
        acquired = true;
        // A loss not yet read is forgotten here; otherwise the first Read after reacquiring would
        // report Lost.
        lost = false;
        return 0;
    }

    void Unacquire() override
    {
        std::lock_guard<std::mutex> guard(mShared->lock);
        acquired = false;
        buffer.clear();
        overflow = false;
    }

    // The order of checks matters: a loss is reported once, ahead of NotAcquired, so the reader
    // can tell losing the device from not having acquired it. Items come out oldest first, and
    // whatever does not fit in itemCapacity stays for the next call. Overflow is still a
    // successful read: count items are valid.
    InputReadResult Read(InputItem* items, int32_t itemCapacity, int32_t& count, int32_t& error) override
    {
        count = 0;
        error = 0;
        std::lock_guard<std::mutex> guard(mShared->lock);
        if (lost) {
            lost = false;
            return InputReadResult::Lost;
        }
        if (!acquired)
            return InputReadResult::NotAcquired;
        if (items == nullptr || itemCapacity < 0) {
            error = kAcquireRefused;
            return InputReadResult::Failed;
        }
        while (count < itemCapacity && !buffer.empty()) {
            items[count++] = buffer.front();
            buffer.pop_front();
        }
        // Later items were dropped while the buffer was full; the reader learns it once.
        const bool overflowed = overflow;
        overflow = false;
        return overflowed ? InputReadResult::Overflow : InputReadResult::Ok;
    }

    // Called under the shared lock.
    void Append(const InputItem& item)
    {
        if (!acquired)
            return;
        // Capacity starts at 0, so until SetBufferSize is called with a larger value an acquired
        // device stores nothing and its reads report Overflow.
        if (static_cast<int32_t>(buffer.size()) >= capacity) {
            overflow = true;
            return;
        }
        buffer.push_back(item);
    }
    // Runs under the shared lock, taken by HandleEvent. Only an acquired device becomes lost; an
    // idle one has nothing to report. Pending items are dropped, so presses from before the loss
    // do not surface after reacquiring.
    void LoseFocus()
    {
        if (acquired) {
            acquired = false;
            lost = true;
        }
        buffer.clear();
        overflow = false;
    }

    const DeviceKind kind;
    std::deque<InputItem> buffer;
    int32_t capacity = 0;
    bool overflow = false;
    bool acquired = false;
    bool lost = false;

private:
    std::shared_ptr<SdlInputSource::Shared> mShared;
};

// The id sits in a different member of the event union for each type, so the type must be checked
// before reading it. 0 means the event names no window.
uint32_t WindowIdOf(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    default:
        return 0;
    }
}

// Button index of an SDL button: left, right, middle, the first extra button; -1 for others.
int32_t ButtonIndex(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

int Watch(void* userData, SDL_Event* event)
{
    if (event != nullptr)
        static_cast<SdlInputSource::Shared*>(userData)->HandleEvent(*event);
    // SDL ignores the result of an event watch, so this filters nothing out of the queue.
    return 1;
}

} // namespace

// The caller holds the lock. It must not be taken again here, as std::mutex is not recursive.
void SdlInputSource::Shared::Append(DeviceKind kind, const InputItem& item)
{
    for (SdlBufferedDevice* device : devices) {
        if (device->kind == kind)
            device->Append(item);
    }
}

void SdlInputSource::Shared::HandleEvent(const SDL_Event& event)
{
    // Held for the whole event, so the x and y items of one movement cannot be split by a
    // concurrent Read.
    std::lock_guard<std::mutex> guard(lock);
    if (windowId == 0)
        return;
    const uint32_t eventWindow = WindowIdOf(event);
    // Events SDL gives no window belong to every window, as in the window's pump.
    if (eventWindow != 0 && eventWindow != windowId)
        return;
    const uint32_t stamp = event.common.timestamp;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A held key's repeats are not new presses.
        if (event.key.repeat != 0)
            return;
        const int32_t scanCode = SdlScancodeToScanCode(ScancodeOf(event.key.keysym));
        if (scanCode == 0)
            return;
        Append(DeviceKind::Keyboard,
               {static_cast<uint32_t>(scanCode), event.type == SDL_KEYDOWN ? kInputItemPressed : 0u, stamp});
        return;
    }
    case SDL_MOUSEMOTION:
        // While a button is held SDL keeps reporting the pointer outside the window too.
        cursorX = event.motion.x;
        cursorY = event.motion.y;
        // A movement becomes up to two items with the same stamp, one per axis that changed: a
        // purely horizontal move of 5 appends just an x item with data 5.
        if (event.motion.xrel != 0)
            Append(DeviceKind::Mouse, {kMouseOffsetX, SignedData(event.motion.xrel), stamp});
        if (event.motion.yrel != 0)
            Append(DeviceKind::Mouse, {kMouseOffsetY, SignedData(event.motion.yrel), stamp});
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int32_t button = ButtonIndex(event.button.button);
        if (button < 0)
            return;
        Append(DeviceKind::Mouse, {kMouseOffsetButton0 + static_cast<uint32_t>(button),
                                   event.type == SDL_MOUSEBUTTONDOWN ? kInputItemPressed : 0u, stamp});
        return;
    }
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports the opposite sign, so it is negated back to one convention. Two
        // notches up give 240; one notch down gives -120, stored as 0xFFFFFF88.
        int64_t notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (notches != 0)
            Append(DeviceKind::Mouse, {kMouseOffsetWheel, SignedData(notches * kWheelUnitsPerNotch), stamp});
        return;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused = false;
            for (SdlBufferedDevice* device : devices)
                device->LoseFocus();
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Regaining the focus only permits Acquire again; devices that were lost stay so until
            // their owner calls it.
            focused = true;
            return;
        case SDL_WINDOWEVENT_LEAVE:
            cursorX = kOutside;
            cursorY = kOutside;
            return;
        default:
            return;
        }
    default:
        return;
    }
}

// The joystick array is value-initialised to null, which OpenJoystick and the destructor read as
// not opened.
SdlInputSource::SdlInputSource(SdlWindow* window)
    : mWindow(window != nullptr ? window->GetHandle() : nullptr)
    , mShared(std::make_shared<Shared>())
    , mWatching(false)
    , mJoysticksStarted(false)
    , mJoysticks()
{
}

SdlInputSource::~SdlInputSource()
{
    // After this no event reaches the shared state from any thread.
    if (mWatching)
        SDL_DelEventWatch(&Watch, mShared.get());
    for (SDL_Joystick*& joystick : mJoysticks) {
        if (joystick != nullptr)
            SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    // Joysticks are closed above, while their subsystem is still running.
    if (mJoysticksStarted)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool SdlInputSource::Open()
{
    // Without a window this succeeds but leaves windowId at 0 and joysticks unstarted. A repeated
    // call must not add a second watch, which would append each item twice.
    if (mWindow == nullptr || mWatching)
        return true;
    {
        std::lock_guard<std::mutex> guard(mShared->lock);
        mShared->windowId = SDL_GetWindowID(mWindow);
        // Seeds the cursor when the pointer is already over the window, since no motion event
        // arrives until it moves.
        if (SDL_GetMouseFocus() == mWindow)
            SDL_GetMouseState(&mShared->cursorX, &mShared->cursorY);
    }
    SDL_AddEventWatch(&Watch, mShared.get());
    mWatching = true;
    // Joysticks are read whatever window has the focus (SDL would drop their
    // changes while none of its windows has it); the environment may say otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Without joysticks the keyboard and the mouse still work.
    mJoysticksStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return true;
}

std::string SdlInputSource::GetKeyboardName(int32_t /*index*/)
{
    return "Keyboard";
}

BufferedInputDevice* SdlInputSource::CreateKeyboard(int32_t index)
{
    // Keyboard 0 is the single one offered. The source keeps no owning pointer to the device it
    // returns; deleting it unregisters it.
    if (index != 0)
        return nullptr;
    return new SdlBufferedDevice(DeviceKind::Keyboard, mShared);
}

BufferedInputDevice* SdlInputSource::CreateMouse()
{
    return new SdlBufferedDevice(DeviceKind::Mouse, mShared);
}

SDL_Joystick* SdlInputSource::OpenJoystick(int32_t id)
{
    if (!mJoysticksStarted || id < 0 || id >= kJoystickIds)
        return nullptr;
    // Opened on first use and kept until the destructor, so later calls return the same handle. An
    // id with no joystick yet stays null and is tried again next time.
    if (mJoysticks[id] == nullptr && id < SDL_NumJoysticks())
        mJoysticks[id] = SDL_JoystickOpen(id);
    return mJoysticks[id];
}

bool SdlInputSource::GetJoystickCapabilities(int32_t id, JoystickCapabilities& out)
{
    SDL_Joystick* joystick = OpenJoystick(id);
    if (joystick == nullptr)
        return false;
    out = JoystickCapabilities();
    const char* name = SDL_JoystickName(joystick);
    out.name = name != nullptr ? name : "";
    // SDL returns a negative count on failure, which becomes 0 here.
    out.axes = std::max(SDL_JoystickNumAxes(joystick), 0);
    out.buttons = std::max(SDL_JoystickNumButtons(joystick), 0);
    // SDL's axes run from -32768 to 32767; they are handed out shifted by 32768.
    for (int32_t axis = 0; axis < kJoystickAxisSlots; ++axis) {
        out.axisMinimum[axis] = 0;
        out.axisMaximum[axis] = 65535;
    }
    return true;
}

bool SdlInputSource::GetJoystickState(int32_t id, JoystickState& out)
{
    // Does not open anything: state is available once GetJoystickCapabilities has opened this id.
    if (!mJoysticksStarted || id < 0 || id >= kJoystickIds || mJoysticks[id] == nullptr)
        return false;
    SDL_Joystick* joystick = mJoysticks[id];
    // Refreshes SDL's joystick state first, so the values below do not depend on the event pump
    // having run.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick))
        return false;
    out = JoystickState();
    const int32_t axes = std::min(SDL_JoystickNumAxes(joystick), kJoystickAxisSlots);
    // Widened to 32 bits before the shift so it cannot overflow: -32768 becomes 0, the centre 0
    // becomes 32768 and 32767 becomes 65535. Slots beyond the joystick's axes keep their default.
    for (int32_t axis = 0; axis < axes; ++axis)
        out.axes[axis] = static_cast<uint32_t>(static_cast<int32_t>(SDL_JoystickGetAxis(joystick, axis)) + 32768);
    const int32_t buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
    for (int32_t button = 0; button < buttons; ++button) {
        // One bit per button, which is why 32 is the limit: buttons 0 and 3 held give 0x9.
        if (SDL_JoystickGetButton(joystick, button) != 0)
            out.buttons |= 1u << button;
    }
    return true;
}

bool SdlInputSource::GetCursorPosition(int32_t& x, int32_t& y)
{
    // The lock keeps x and y from the same event. The call succeeds with -1, -1 too, when the
    // pointer is outside.
    std::lock_guard<std::mutex> guard(mShared->lock);
    x = mShared->cursorX;
    y = mShared->cursorY;
    return true;
}

bool SdlInputSource::GetClientSize(int32_t& width, int32_t& height)
{
    // Both stay 0 without a window, so the outputs are set even when the result is false.
    int w = 0;
    int h = 0;
    if (mWindow != nullptr)
        SDL_GetWindowSize(mWindow, &w, &h);
    width = w;
    height = h;
    return mWindow != nullptr;
}

uint32_t SdlInputSource::GetMilliseconds()
{
    return SDL_GetTicks();
}

} // namespace Ro3
