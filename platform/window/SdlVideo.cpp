/*
 * Shares SDL's video subsystem through a hold count under one mutex: the first hold starts video
 * and the last release stops it.
 */
#include "platform/window/SdlVideo.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace Ro3 {

namespace {
std::mutex gVideoLock;
int gHolds = 0;

bool IsUnset(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr || *value == 0;
}
} // namespace

bool SdlVideo::Start()
{
    std::lock_guard<std::mutex> guard(gVideoLock);
    if (gHolds == 0) {
        if (IsUnset("DISPLAY") && IsUnset("WAYLAND_DISPLAY") && IsUnset("SDL_VIDEODRIVER"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // A failed start leaves the count at 0, so the next call tries again and no Stop is owed.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    ++gHolds;
    return true;
}

void SdlVideo::Stop()
{
    std::lock_guard<std::mutex> guard(gVideoLock);
    if (gHolds == 0)
        return;
    if (--gHolds == 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace Ro3
