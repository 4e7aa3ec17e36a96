/*
 * Reads the modes of SDL's display 0, converts them to ScreenMode and remembers one of them as the
 * full-screen choice. Nothing here switches the display: the choice goes into file-level state
 * under a mutex, where the static getter finds it without an object. Queries fail while SDL's
 * video system is not running, which the constructor tries to start.
 */
#include "platform/window/SdlDisplayModes.h"

#include "platform/window/SdlVideo.h"

#include <SDL.h>

#include <mutex>

namespace Ro3 {

namespace {
std::mutex gChosenLock;
bool gChosen = false;
ScreenMode gChosenMode;

ScreenMode FromSdl(const SDL_DisplayMode& sdlMode)
{
    ScreenMode mode;
    mode.width = sdlMode.w;
    mode.height = sdlMode.h;
    mode.bitsPerPixel = static_cast<int32_t>(SDL_BITSPERPIXEL(sdlMode.format));
    // 24-bit colour in a 32-bit pixel is what the original list called 32 bits.
    if (mode.bitsPerPixel == 24 && SDL_BYTESPERPIXEL(sdlMode.format) == 4)
        mode.bitsPerPixel = 32;
    mode.frequency = sdlMode.refresh_rate;
    return mode;
}
} // namespace

SdlDisplayModes::SdlDisplayModes()
    : mVideoStarted(false)
{
    mVideoStarted = SdlVideo::Start();
}

SdlDisplayModes::~SdlDisplayModes()
{
    // Stop is paired with a Start that succeeded; after a failed Start there is nothing to give
    // back.
    if (mVideoStarted)
        SdlVideo::Stop();
}

bool SdlDisplayModes::GetDesktopMode(ScreenMode& mode)
{
    SDL_DisplayMode sdlMode;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &sdlMode) != 0)
        return false;
    mode = FromSdl(sdlMode);
    return true;
}

bool SdlDisplayModes::GetMode(int32_t index, ScreenMode& mode)
{
    // The range is checked against the current mode count, so callers can count up from 0 until
    // the first false.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || index < 0 || index >= SDL_GetNumDisplayModes(0))
        return false;
    SDL_DisplayMode sdlMode;
    if (SDL_GetDisplayMode(0, index, &sdlMode) != 0)
        return false;
    mode = FromSdl(sdlMode);
    return true;
}

bool SdlDisplayModes::SetFullscreenMode(const ScreenMode& mode)
{
    // Ends at the first index GetMode refuses. Width, height, depth and frequency must all be
    // equal, so 1920x1080 at 60 does not match an offered 59; after a failure the earlier choice
    // stays.
    for (int32_t index = 0;; ++index) {
        ScreenMode offered;
        if (!GetMode(index, offered))
            return false;
        if (offered.width == mode.width && offered.height == mode.height &&
            offered.bitsPerPixel == mode.bitsPerPixel && offered.frequency == mode.frequency) {
            std::lock_guard<std::mutex> guard(gChosenLock);
            gChosen = true;
            gChosenMode = mode;
            return true;
        }
    }
}

bool SdlDisplayModes::GetChosenFullscreenMode(ScreenMode& mode)
{
    std::lock_guard<std::mutex> guard(gChosenLock);
    if (!gChosen)
        return false;
    mode = gChosenMode;
    return true;
}

} // namespace Ro3
