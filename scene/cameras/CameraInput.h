#pragma once
// What the steered game cameras read of the application, the platform system
// and the input devices: key and mouse states, the clocks, the mouse movement
// of the frame, the screen ratio, the developer flag, the active profile's
// game options and the race mode's active camera, and where they register for
// mouse-wheel events. The scene graph lies below all of those, so the
// application installs its own implementation; until it does, the default
// one answers as a machine without input would: no key down, the mouse at
// rest, both clocks at 0, a 4:3 screen, no developer mode, every option off,
// no active camera, and wheel listeners kept in a list that Dispatch feeds.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Camera;
class String;

// One input event as the cameras see it: device, key, a state (for the wheel
// positive on a forward step) and a value.
struct CameraInputEvent {
    int32_t device = 0;
    int32_t key = 0;
    float state = 0.0f;
    double value = 0.0;
};

// What a camera registers to receive the wheel: each batch of input events.
class CameraInputListener {
public:
    virtual ~CameraInputListener() = default;
    virtual void OnInputEvents(const std::vector<CameraInputEvent>& events) = 0;
    // Kept for the input manager's device announcements; the cameras ignore it.
    virtual void SetDeviceCount(int32_t count) { (void)count; }
};

class CameraInput {
public:
    static constexpr int32_t DEVICE_KEYBOARD = 0;
    static constexpr int32_t DEVICE_MOUSE = 1;
    static constexpr int32_t KEY_MOUSE_LEFT = 1000;
    static constexpr int32_t KEY_MOUSE_RIGHT = 1001;
    static constexpr int32_t KEY_MOUSE_MIDDLE = 1002;
    static constexpr int32_t KEY_MOUSE_WHEEL = -1005;

    virtual ~CameraInput();

    // The installed implementation, else the default one. Installing null
    // restores the default; the caller keeps ownership.
    static CameraInput& Get();
    static void Install(CameraInput* input);

    // A handle for the key of a character; negative when there is none.
    virtual int32_t GetKeyHandle(wchar_t character);
    // Non-zero while the key is down.
    virtual float GetKeyStateByHandle(int32_t handle);
    virtual float GetKeyState(int32_t device, int32_t key);
    virtual bool IsShiftDown();
    virtual bool IsControlDown();
    virtual bool IsDeveloperMode();
    // The application's time, and the seconds of the current frame.
    virtual double GetTime();
    virtual double GetElapsedTime();
    // The mouse movement of the current frame.
    virtual Vector2f GetMouseDelta();
    virtual float GetScreenRatio();
    // A game option of the active profile ("box_jitter"); false without one.
    virtual bool GetGameOption(const String& name);
    // The camera the race mode shows now; null outside a race.
    virtual Camera* GetActiveRaceCamera();

    // Registration with the input manager. HasInputManager false makes the
    // cameras skip the removal when they go.
    virtual bool HasInputManager();
    virtual void AddListener(CameraInputListener* listener);
    virtual void RemoveListener(CameraInputListener* listener);

    // Hands a batch to every listener added to this object, in the order
    // they were added (the default implementation's event source).
    void Dispatch(const std::vector<CameraInputEvent>& events);
    int32_t GetListenerQuantity() const { return static_cast<int32_t>(mListeners.size()); }

private:
    std::vector<CameraInputListener*> mListeners;
};

} // namespace Ro3
