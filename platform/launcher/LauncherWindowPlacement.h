#pragma once
// Where the launcher window opens: centred on the desktop's work area, or on
// its left half when the work area is more than twice as wide as high (two
// screens side by side), so the window never straddles the two.
#include <cstdint>

namespace Ro3 {

struct LauncherWindowPlacement {
    // No work area to go by: the window system's own default position.
    bool useDefault = true;
    int32_t x = 0;
    int32_t y = 0;
};

// x = (work width - window width) / 2 and y likewise from the heights, with
// the work width halved first when twice the height is less than it. The work
// area's origin is not added: the position is counted from the screen's
// corner, as the window system takes it.
LauncherWindowPlacement PlaceLauncherWindow(bool workAreaKnown, int32_t workWidth, int32_t workHeight,
                                            int32_t windowWidth, int32_t windowHeight);

} // namespace Ro3
