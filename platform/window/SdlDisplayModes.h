#pragma once
// The display modes of SDL2's first display. SDL switches a display only for a
// full-screen window, so a switch is remembered as the mode that the game's
// window takes when it is created full screen.
#include "platform/window/DisplayModeSource.h"

namespace Ro3 {

class SdlDisplayModes : public DisplayModeSource {
public:
    // Holds SDL's video system (SdlVideo) while it lives.
    SdlDisplayModes();
    ~SdlDisplayModes() override;
    SdlDisplayModes(const SdlDisplayModes&) = delete;
    SdlDisplayModes& operator=(const SdlDisplayModes&) = delete;

    bool GetDesktopMode(ScreenMode& mode) override;
    bool GetMode(int32_t index, ScreenMode& mode) override;
    // True when the display offers the mode; it then becomes the full-screen mode.
    bool SetFullscreenMode(const ScreenMode& mode) override;

    // The mode last switched to; false when none was.
    static bool GetChosenFullscreenMode(ScreenMode& mode);

private:
    bool mVideoStarted;
};

} // namespace Ro3
