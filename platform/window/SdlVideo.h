#pragma once
// SDL's video system shared by the game window, the display-mode list and the
// launcher window: each holder starts it and lets go of it, and video stops
// only when the last holder has let go.
namespace Ro3 {

class SdlVideo {
public:
    // Takes one hold; the first starts video, choosing SDL's offscreen driver
    // when neither an X nor a Wayland display is set and no driver is asked
    // for. False (SDL's reason in SDL_GetError) when video cannot start.
    static bool Start();
    // Lets go of one hold taken by Start; the last one stops video.
    static void Stop();
};

} // namespace Ro3
