#pragma once
// The input manager as the platform system and its run loop use it. The input
// subsystem's managers implement it; the platform variant that runs the loop
// creates and deletes it.
namespace Ro3 {

class InputManagerAccess {
public:
    virtual ~InputManagerAccess() = default;
    // Polls the devices and hands the queued input events to the listeners.
    virtual void Update() = 0;
    // Ties event times to the application's time.
    virtual void SyncClock() = 0;
    virtual const char* GetName() const = 0;
};

} // namespace Ro3
