#pragma once
// The input devices over SDL2. An event watch copies every keyboard and mouse
// event of the game window (told by its window id, as the window's pump tells
// them) into the buffers of the devices that are acquired, at the moment the
// event is queued, from whichever thread queues it; the run loop's pump takes
// the same events off the queue on its own. One keyboard and one mouse exist;
// joysticks are SDL's first 15, opened when first asked for.
#include "platform/window/InputSource.h"

#include <SDL.h>

#include <memory>

namespace Ro3 {

class SdlWindow;

class SdlInputSource : public InputSource {
public:
    // A null window (the window-less system) gives a keyboard and a mouse that
    // read nothing, and no joysticks.
    explicit SdlInputSource(SdlWindow* window);
    ~SdlInputSource() override;
    SdlInputSource(const SdlInputSource&) = delete;
    SdlInputSource& operator=(const SdlInputSource&) = delete;

    bool Open() override;
    int32_t GetKeyboardCount() override { return 1; }
    std::string GetKeyboardName(int32_t index) override;
    BufferedInputDevice* CreateKeyboard(int32_t index) override;
    BufferedInputDevice* CreateMouse() override;
    bool GetJoystickCapabilities(int32_t id, JoystickCapabilities& out) override;
    bool GetJoystickState(int32_t id, JoystickState& out) override;
    bool GetCursorPosition(int32_t& x, int32_t& y) override;
    bool GetClientSize(int32_t& width, int32_t& height) override;
    // SDL's tick count, which stamps SDL's events too.
    uint32_t GetMilliseconds() override;

    struct Shared;

private:
    SDL_Joystick* OpenJoystick(int32_t id);

    SDL_Window* mWindow;
    std::shared_ptr<Shared> mShared;
    bool mWatching;
    bool mJoysticksStarted;
    SDL_Joystick* mJoysticks[kJoystickIds];
};

} // namespace Ro3
