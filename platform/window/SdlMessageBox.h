#pragma once
// Modal message boxes and the usable part of the display, over SDL2, for the
// small windows of the updater and the launcher.
#include <SDL.h>

#include <string>
#include <vector>

namespace Ro3 {

class SdlMessageBox {
public:
    enum Icon { Error, Warning, Information };

    // Shows a modal box (with parent as owner, or none) with the buttons from
    // left to right; Enter picks defaultButton, Escape cancelButton. Returns
    // the index of the button chosen, or -1 when no box could be shown (no
    // display, or a video driver without message boxes). A request to end the
    // program (SIGTERM, SIGINT) while the box is open closes it (its process
    // ends) and then takes its usual course; no box shows after one.
    static int Show(SDL_Window* parent, const std::string& title, const std::string& text, Icon icon,
                    const std::vector<std::string>& buttons, int defaultButton, int cancelButton);

    // The usable area of the first display (without panels and docks); false
    // when the video system cannot tell.
    static bool GetUsableDisplayBounds(SDL_Rect& bounds);
};

} // namespace Ro3
