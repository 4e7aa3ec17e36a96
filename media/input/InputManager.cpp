/*
 * Collects input from the enabled devices into one queue and passes it to the listeners. A device
 * has to be in a device list, then enabled, before Update polls it; its Poll receives the manager
 * and comes back through InsertEvent or ResetDevice, which take the lock again on the same thread.
 * The overloads taking a device reduce it to its kind, so queue entries hold no device pointers.
 * The lock guards the queue and the listener list.
 */
#include "media/input/InputManager.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/input/InputDevice.h"
#include "media/input/InputHost.h"
#include "media/input/InputListener.h"

namespace Ro3 {

namespace {
// Holds the manager's lock for a scope.
class LockScope {
public:
    explicit LockScope(LockHandle lock) : mLock(lock) { EnterLock(mLock); }
    ~LockScope() { LeaveLock(mLock); }
    // A copy would leave the lock a second time when destroyed.
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    LockHandle mLock;
};

void DeleteAll(Array<InputDevice*>& devices)
{
    for (InputDevice* device : devices)
        delete device;
    // Emptying the list lets the deletion run twice without harm, as it does when a derived
    // destructor has already called DeleteDevices before the base one does.
    devices.SetQuantity(0);
}
} // namespace

InputManager::InputManager() : mLock(CreateLock()), mTimeOffset(0) {}

InputManager::~InputManager()
{
    DeleteDevices();
    DestroyLock(mLock);
    mLock = nullptr;
}

void InputManager::DeleteDevices()
{
    // This list only borrows pointers owned by the three lists below, so it is emptied before they
    // dangle.
    mEnabledDevices.SetQuantity(0);
    DeleteAll(mKeyboards);
    DeleteAll(mMice);
    DeleteAll(mJoysticks);
}

bool InputManager::EnableDefaults()
{
    // Checked before anything is enabled, so a failure leaves the mouse and joystick untouched.
    if (mKeyboards.GetQuantity() == 0) {
        LogErrorTo(gLogInput, "InputManager::EnableDefaults: no keyboard found");
        return false;
    }
    EnableDevice(mKeyboards[0]);
    if (mMice.GetQuantity() > 0)
        EnableDevice(mMice[0]);
    if (mJoysticks.GetQuantity() > 0)
        EnableDevice(mJoysticks[0]);
    return true;
}

void InputManager::SynchronizeTime() {}

void InputManager::Update()
{
    // Held from the first poll to the clearing of the queue. An insert from another thread waits
    // until then and lands in the next pass, so it cannot be wiped between dispatch and clearing.
    LockScope scope(mLock);
    for (int32_t i = 0; i < mEnabledDevices.GetQuantity(); ++i)
        mEnabledDevices[i]->Poll(this);
    if (mQueue.GetQuantity() > 0) {
        // By index: a listener may add or remove listeners while it runs.
        for (int32_t i = 0; i < mListeners.GetQuantity(); ++i) {
            // Removed listeners leave null entries, which keeps the indices of the others steady
            // during this loop. A listener added during dispatch is still reached in the same
            // pass.
            if (InputListener* listener = mListeners[i])
                listener->OnInputEvents(&mQueue);
        }
    }
    // An event that a listener inserts while running is seen by the listeners after it, but not by
    // earlier ones, and is dropped here with the rest.
    mQueue.SetQuantity(0);
}

void InputManager::AddListener(InputListener* listener)
{
    if (listener == nullptr)
        return;
    LockScope scope(mLock);
    mListeners.Append(listener);
    listener->SetDeviceCount(1);
}

void InputManager::RemoveListener(InputListener* listener)
{
    LockScope scope(mLock);
    // Clears every match: removing A from {A, B, A} leaves {null, B, null}.
    for (InputListener*& entry : mListeners) {
        if (entry == listener)
            entry = nullptr;
    }
}

void InputManager::EnableDevice(InputDevice* device)
{
    if (device == nullptr)
        return;
    DisableDevice(device);
    LogInfo("Enabling inputdevice '%s', type=%d, keys=%d, axes=%d", device->GetName().GetText(), device->GetKind(),
            device->GetKeyCount(), device->GetAxisCount());
    device->Enable();
    mEnabledDevices.Append(device);
}

void InputManager::DisableDevice(InputDevice* device)
{
    if (device == nullptr)
        return;
    // Called even when the device is not listed, as on its first enabling, so a device's Disable
    // must cope with that.
    device->Disable();
    const int32_t count = mEnabledDevices.GetQuantity();
    for (int32_t i = 0; i < count; ++i) {
        if (mEnabledDevices[i] == device) {
            // Removing K from {K, M, J} gives {J, M}, so polling order can change. One match is
            // enough, because EnableDevice never lists a device twice.
            mEnabledDevices[i] = mEnabledDevices[count - 1];
            mEnabledDevices.SetQuantity(count - 1);
            return;
        }
    }
}

bool InputManager::IsDeviceEnabled(InputDevice* device)
{
    for (InputDevice* enabled : mEnabledDevices) {
        if (enabled == device)
            return true;
    }
    return false;
}

void InputManager::InsertEvent(InputDevice* device, int32_t key, double time, float value)
{
    if (device != nullptr)
        InsertEvent(device->GetKind(), key, time, value);
}

void InputManager::InsertEvent(InputDevice* device, int32_t key, float value)
{
    if (device != nullptr)
        InsertEvent(device->GetKind(), key, value);
}

// The other overloads end here. Entries keep the order of insertion and are not sorted by time.
void InputManager::InsertEvent(int32_t kind, int32_t key, double time, float value)
{
    LockScope scope(mLock);
    InputEvent event;
    event.device = kind;
    event.key = key;
    event.value = value;
    event.time = time;
    mQueue.Append(event);
    // Keystrokes are never logged: raising the category would write out every
    // typed password.
    if (kind != INPUT_KEYBOARD)
        LogInfoTo(gLogInput, "Input: Inserted event for device %d, key %d, pressed %f", kind, key, value);
}

void InputManager::InsertEvent(int32_t kind, int32_t key, float value)
{
    InsertEvent(kind, key, GetApplicationTime(), value);
}

void InputManager::ResetDevice(InputDevice* device)
{
    if (device != nullptr)
        ResetDevice(device->GetKind());
}

void InputManager::ResetDevice(int32_t kind)
{
    LockScope scope(mLock);
    InputEvent event;
    event.device = kind;
    event.key = kInputResetKey;
    event.value = 0.0f;
    event.time = GetApplicationTime();
    // The reset queues behind events already waiting and discards none of them, so listeners meet
    // those first.
    mQueue.Append(event);
    LogInfoTo(gLogInput, "Input: device reset event for device %d", kind);
}

int32_t InputManager::GetQueuedEventCount()
{
    LockScope scope(mLock);
    return mQueue.GetQuantity();
}

} // namespace Ro3
