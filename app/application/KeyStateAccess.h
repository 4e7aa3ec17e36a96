#pragma once
// The key-state table: the latest value of every key of every device at a given
// time, and the mouse position and movement. The input subsystem's table
// implements it; the platform system owns it.
#include <cstdint>

namespace Ro3 {

class KeyStateAccess {
public:
    virtual ~KeyStateAccess() = default;
    // 0 for a negative device.
    virtual float GetKeyState(int32_t device, int32_t key, double time) = 0;
    virtual void ApplyEventsUntil(double time) = 0;
    virtual void DispatchMouseEvents() = 0;
    virtual void GetMousePosition(float& x, float& y) = 0;
    // The movement collected since the last call, divided by 1000; the
    // collected movement is reset.
    virtual void TakeMouseMovement(float& dx, float& dy) = 0;
};

} // namespace Ro3
