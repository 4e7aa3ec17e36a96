/*
 * Maps a label id to its style and a mouse x to a slider position, without keeping any state.
 */
#include "platform/launcher/LauncherControls.h"

#include <cstdint>

namespace Ro3 {

LabelStyle StyleOfLabel(int32_t id)
{
    LabelStyle style;
    if (id == 3)
        style.align = LabelAlign::RIGHT;
    else if (id == 10) {
        style.align = LabelAlign::CENTRE;
        style.bold = true;
    }
    return style;
}

int32_t SliderPositionFromX(int32_t x, int32_t width, int32_t minimum, int32_t maximum)
{
    if (width <= 0 || maximum <= minimum)
        return minimum;
    if (x < 0)
        x = 0;
    if (x >= width)
        x = width - 1;
    const int64_t range = int64_t(maximum) - minimum;
    // With width 100 and positions 0 to 4, x 50 gives 5 * 50 / 100 = 2, and x 99 gives 4.
    int64_t part = (range + 1) * x / width;
    if (part > range)
        part = range;
    return static_cast<int32_t>(minimum + part);
}

} // namespace Ro3
