/*
 * Reads the display's mode list once at construction, through a mode source that is either passed
 * in or created here, and keeps the usable modes in a vector. The query methods filter that vector
 * and never ask the display again, so later changes to the display go unnoticed until Enumerate is
 * called. SetMode goes back to the source, but only for a mode that the vector holds.
 */
#include "app/launcher/TobFullscreen.h"

#include "core/system/Log.h"
#include "platform/window/SdlDisplayModes.h"

#include <algorithm>

namespace Ro3 {

TobFullscreen::TobFullscreen()
    : mSource(nullptr)
    , mOwnedSource(new SdlDisplayModes())
{
    // Set in the body because mSource is declared before mOwnedSource and is therefore initialized
    // first; copying it in the initializer list would read an unset pointer.
    mSource = mOwnedSource;
    Enumerate();
}

TobFullscreen::TobFullscreen(DisplayModeSource* source)
    : mSource(source)
    , mOwnedSource(nullptr)
{
    Enumerate();
}

TobFullscreen::~TobFullscreen()
{
    // Null when the caller supplied the source, so the delete then does nothing and the caller's
    // object survives.
    delete mOwnedSource;
}

DisplayMode TobFullscreen::GetDesktopMode()
{
    DisplayMode desktop;
    ScreenMode mode;
    if (mSource != nullptr && mSource->GetDesktopMode(mode)) {
        desktop.width = mode.width;
        desktop.height = mode.height;
        desktop.colorDepth = mode.bitsPerPixel;
        desktop.frequency = mode.frequency;
    }
    return desktop;
}

// A second call adds the modes again behind the old ones, since the vector is not cleared. A
// desktop size of zero rejects every mode and leads to the single fallback entry.
void TobFullscreen::Enumerate()
{
    const DisplayMode desktop = GetDesktopMode();
    LogInfo("Enumerating screen modes");
    ScreenMode mode;
    for (int32_t index = 0; mSource != nullptr && mSource->GetMode(index, mode); ++index) {
        if (mode.width >= 640 && mode.height >= 480 && mode.width <= desktop.width && mode.height <= desktop.height)
            mModes.push_back(DisplayMode{mode.width, mode.height, true, mode.bitsPerPixel, mode.frequency});
    }
    if (mModes.empty())
        mModes.push_back(DisplayMode{640, 480, true, 32, 60});
}

void TobFullscreen::GetResolutions(std::vector<DisplayMode>& target) const
{
    for (const DisplayMode& mode : mModes) {
        const bool known = std::any_of(target.begin(), target.end(), [&](const DisplayMode& other) {
            return other.width == mode.width && other.height == mode.height;
        });
        // Depth and frequency stay 0 because the entry stands for a size only. FindMode turns such
        // zeros into 16 bits and a 60 Hz limit.
        if (!known)
            target.push_back(DisplayMode{mode.width, mode.height, true, 0, 0});
    }
}

std::vector<int32_t> TobFullscreen::GetFrequencies(int32_t width, int32_t height) const
{
    std::vector<int32_t> frequencies;
    for (const DisplayMode& mode : mModes) {
        if (mode.width == width && mode.height == height && mode.frequency > 49 &&
            std::find(frequencies.begin(), frequencies.end(), mode.frequency) == frequencies.end())
            frequencies.push_back(mode.frequency);
    }
    return frequencies;
}

std::vector<int32_t> TobFullscreen::GetColorDepths(int32_t width, int32_t height) const
{
    std::vector<int32_t> depths;
    for (const DisplayMode& mode : mModes) {
        if (mode.width == width && mode.height == height && mode.colorDepth > 15 &&
            std::find(depths.begin(), depths.end(), mode.colorDepth) == depths.end())
            depths.push_back(mode.colorDepth);
    }
    return depths;
}

DisplayMode TobFullscreen::FindMode(int32_t width, int32_t height, int32_t colorDepth, int32_t maxFrequency) const
{
    if (maxFrequency < 60)
        maxFrequency = 60;
    if (colorDepth == 0)
        colorDepth = 16;
    DisplayMode best;
    // Width 0 tells the caller that nothing matched, and frequency 0 lets the first matching mode
    // win the comparison below.
    best.width = 0;
    best.height = 0;
    best.frequency = 0;
    for (const DisplayMode& mode : mModes) {
        // With a maximum of 75 and modes of 60, 75 and 85 Hz, 60 replaces 0, 75 replaces 60, and
        // 85 is refused, so 75 remains.
        if (mode.width == width && mode.height == height && mode.colorDepth == colorDepth &&
            mode.frequency <= maxFrequency && mode.frequency >= best.frequency) {
            best = mode;
            LogWarning("TobFullscreen: mode found");
        }
    }
    return best;
}

bool TobFullscreen::Contains(const DisplayMode& mode) const
{
    // Size, depth and frequency must all be equal; the flag that Enumerate sets to true is not
    // compared.
    return std::any_of(mModes.begin(), mModes.end(), [&](const DisplayMode& other) {
        return other.width == mode.width && other.height == mode.height && other.colorDepth == mode.colorDepth &&
               other.frequency == mode.frequency;
    });
}

bool TobFullscreen::SetMode(const DisplayMode& mode)
{
    if (!Contains(mode)) {
        LogError("display mode not supported");
        return false;
    }
    LogDebug("setting fullscreen mode: %dx%d, %d, %d", mode.width, mode.height, mode.colorDepth, mode.frequency);
    const bool changed = mSource != nullptr &&
                         mSource->SetFullscreenMode(ScreenMode{mode.width, mode.height, mode.colorDepth, mode.frequency});
    LogDebug("changing display settings returned %d", changed ? 0 : -1);
    if (changed) {
        LogDebug("display mode change successful");
        return true;
    }
    LogError("display mode could not be set");
    return false;
}

} // namespace Ro3
