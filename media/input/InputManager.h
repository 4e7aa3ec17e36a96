#pragma once
// The input manager: owns the machine's keyboards, mice and joysticks, keeps
// the devices that are enabled and the listeners, and carries one locked queue
// of time-stamped input events. Once per pass of the run loop it polls every
// enabled device, hands the whole queue to every listener and empties it. The
// lock is re-entrant: devices insert while the pass holds it, and any thread
// may insert.
#include "app/application/InputManagerAccess.h"
#include "core/containers/Array.h"
#include "core/system/Lock.h"
#include "media/input/InputEvent.h"

#include <cstdint>

namespace Ro3 {

class InputDevice;
class InputListener;

class InputManager : public InputManagerAccess {
public:
    InputManager();
    // Deletes every device; enabled devices are not disabled first, listeners
    // are not deleted.
    ~InputManager() override;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Creates the platform's devices into the three device lists.
    virtual bool CreateDevices() = 0;
    // Enables the first keyboard, mouse and joystick; false without a keyboard.
    virtual bool EnableDefaults();
    // Aligns the devices' clock with the application's; nothing in the base.
    virtual void SynchronizeTime();
    // Polls the enabled devices and dispatches the queue.
    void Update() override;
    // A listener added twice receives every queue twice.
    virtual void AddListener(InputListener* listener);
    // The listener's entries become empty; the list keeps its length.
    virtual void RemoveListener(InputListener* listener);
    // Disables the device first, so it is listed once; it is listed whether
    // or not its Enable works.
    virtual void EnableDevice(InputDevice* device);
    // The last enabled device takes the place of the one removed.
    virtual void DisableDevice(InputDevice* device);
    virtual bool IsDeviceEnabled(InputDevice* device);
    virtual void InsertEvent(InputDevice* device, int32_t key, double time, float value);
    // At the application's current time.
    virtual void InsertEvent(InputDevice* device, int32_t key, float value);
    virtual void InsertEvent(int32_t kind, int32_t key, double time, float value);
    virtual void InsertEvent(int32_t kind, int32_t key, float value);
    // Queues a reset (key -1, value 0) at the application's current time.
    virtual void ResetDevice(InputDevice* device);
    virtual void ResetDevice(int32_t kind);
    // Milliseconds between the devices' clock and the application's.
    virtual int32_t GetTimeOffset() const { return mTimeOffset; }

    void SyncClock() override { SynchronizeTime(); }
    const char* GetName() const override { return "InputManager"; }

    const Array<InputDevice*>& GetKeyboards() const { return mKeyboards; }
    const Array<InputDevice*>& GetMice() const { return mMice; }
    const Array<InputDevice*>& GetJoysticks() const { return mJoysticks; }
    const Array<InputDevice*>& GetEnabledDevices() const { return mEnabledDevices; }
    // The events waiting for the next pass.
    int32_t GetQueuedEventCount();

protected:
    // Deletes every device and empties the lists; a variant whose devices need
    // its own members calls it before those go.
    void DeleteDevices();

    Array<InputDevice*> mKeyboards;
    Array<InputDevice*> mMice;
    Array<InputDevice*> mJoysticks;
    Array<InputDevice*> mEnabledDevices;
    Array<InputListener*> mListeners;
    Array<InputEvent> mQueue;
    LockHandle mLock;
    int32_t mTimeOffset;
};

} // namespace Ro3
