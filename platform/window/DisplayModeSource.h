#pragma once
// Where the display modes of the primary display come from: the list the
// display offers, its current mode, and the switch to a mode. SDL2 is the
// real one (SdlDisplayModes); tests give their own lists.
#include <cstdint>

namespace Ro3 {

struct ScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t frequency = 0;
};

class DisplayModeSource {
public:
    virtual ~DisplayModeSource() = default;
    // The current mode of the primary display; false when it cannot be told.
    virtual bool GetDesktopMode(ScreenMode& mode) = 0;
    // Mode number index of the primary display; false past the last one.
    virtual bool GetMode(int32_t index, ScreenMode& mode) = 0;
    // Switches the display to the mode for full-screen windows; false when refused.
    virtual bool SetFullscreenMode(const ScreenMode& mode) = 0;
};

} // namespace Ro3
