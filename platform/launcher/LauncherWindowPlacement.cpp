/*
 * Computes the launcher window's opening position from sizes alone.
 */
#include "platform/launcher/LauncherWindowPlacement.h"

namespace Ro3 {

LauncherWindowPlacement PlaceLauncherWindow(bool workAreaKnown, int32_t workWidth, int32_t workHeight,
                                            int32_t windowWidth, int32_t windowHeight)
{
    LauncherWindowPlacement placement;
    if (!workAreaKnown)
        return placement;
    // A 2560 by 1024 area is halved, as 2048 < 2560; a window 640 wide then gets x = (1280 - 640)
    // / 2 = 320.
    if (int64_t(workHeight) * 2 < workWidth)
        workWidth /= 2;
    placement.useDefault = false;
    placement.x = (workWidth - windowWidth) / 2;
    placement.y = (workHeight - windowHeight) / 2;
    return placement;
}

} // namespace Ro3
