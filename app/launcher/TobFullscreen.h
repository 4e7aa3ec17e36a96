#pragma once
// The usable display modes of the primary display, in the order the display
// lists them (duplicates kept), with the choice of the best mode for a
// requested size, colour depth and frame rate and the switch to it.
#include "app/launcher/DisplayMode.h"

#include <vector>

namespace Ro3 {

class DisplayModeSource;

class TobFullscreen {
public:
    // Enumerates the modes of SDL's first display.
    TobFullscreen();
    // Enumerates the modes of the source, which stays the caller's and must
    // outlive this list.
    explicit TobFullscreen(DisplayModeSource* source);
    ~TobFullscreen();
    TobFullscreen(const TobFullscreen&) = delete;
    TobFullscreen& operator=(const TobFullscreen&) = delete;

    // Appends every mode of at least 640 x 480 and at most the desktop's size;
    // the single mode 640 x 480, 32 bits, 60 Hz when none is usable.
    void Enumerate();
    // The current mode of the display (a zero mode when it cannot be told).
    DisplayMode GetDesktopMode();
    // Appends every size not yet in the target, in first-seen order.
    void GetResolutions(std::vector<DisplayMode>& target) const;
    // The distinct frequencies above 49 Hz of the modes of that size.
    std::vector<int32_t> GetFrequencies(int32_t width, int32_t height) const;
    // The distinct colour depths above 15 bits of the modes of that size.
    std::vector<int32_t> GetColorDepths(int32_t width, int32_t height) const;
    // The mode of that size and depth with the highest frequency up to the
    // maximum (the later one on ties); a maximum below 60 counts as 60 and a
    // depth of 0 as 16. A mode of width 0 when none matches.
    DisplayMode FindMode(int32_t width, int32_t height, int32_t colorDepth, int32_t maxFrequency) const;
    bool Contains(const DisplayMode& mode) const;
    bool SetMode(const DisplayMode& mode);

    const std::vector<DisplayMode>& GetModes() const { return mModes; }

private:
    DisplayModeSource* mSource;
    DisplayModeSource* mOwnedSource;
    std::vector<DisplayMode> mModes;
};

} // namespace Ro3
