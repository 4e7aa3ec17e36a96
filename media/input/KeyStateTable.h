#pragma once
// The key-state table: the input manager's first listener. It keeps, per
// device kind, the value of every key code from 0 to 3999, so game code asks
// whether a key is down at a time instead of following events; the pointer
// position and the summed motion; and it turns mouse buttons and the wheel
// into the application's mouse and key events.
//
// In each pass of the run loop: the application's update, PostMouseEvents,
// ApplyEventsUntil(the application's time), then the manager's update, which
// stamps the new events with the application's time. Events polled in one
// pass thus reach the application and the tables in the next; GetKeyState
// sees them earlier by looking ahead over the pending events.
#include "app/application/KeyStateAccess.h"
#include "core/containers/Array.h"
#include "media/input/InputListener.h"

#include <cstdint>

namespace Ro3 {

class KeyStateTable : public InputListener, public KeyStateAccess {
public:
    static constexpr int32_t kKeysPerTable = 4000;
    // Tables exist for the three device kinds only: an event or a query of
    // another kind changes and creates nothing.
    static constexpr int32_t kMaxDeviceKinds = 3;

    KeyStateTable();
    ~KeyStateTable() override;
    KeyStateTable(const KeyStateTable&) = delete;
    KeyStateTable& operator=(const KeyStateTable&) = delete;

    // Stamps each event (in the queue too) with the application's time and
    // keeps a copy as pending.
    void OnInputEvents(Array<InputEvent>* queue) override;
    // New tables start with every key 0; existing ones keep their values.
    void SetDeviceCount(int32_t count) override;
    // Turns the pending mouse events into mouse and key events for the application.
    virtual void PostMouseEvents();
    // Applies the pending events up to the first one later than the time.
    void ApplyEventsUntil(double time) override;
    // The key's value at the time, pending events included; changes nothing
    // but the number of tables. 0 for a negative device.
    float GetKeyState(int32_t device, int32_t key, double time) override;
    void GetMousePosition(float& x, float& y) override;
    // The motion summed since the last call, divided by 1000; the sums restart.
    void GetMouseDelta(float& x, float& y);

    void DispatchMouseEvents() override { PostMouseEvents(); }
    void TakeMouseMovement(float& dx, float& dy) override { GetMouseDelta(dx, dy); }

    int32_t GetDeviceCount() const { return mTables.GetQuantity(); }
    const Array<InputEvent>& GetPending() const { return mPending; }

private:
    Array<InputEvent> mPending;
    Array<Array<float>*> mTables;
    float mMouseX;
    float mMouseY;
    float mMotionX;
    float mMotionY;
};

} // namespace Ro3
