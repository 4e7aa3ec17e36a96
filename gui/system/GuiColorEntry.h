#pragma once
// One "color" entry of the GUI document: a colour given by value, or by the id
// of another colour; the value is its key on a colour ramp.
#include "core/math/MathTypes.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

struct GuiColorEntry {
    String id;
    // Empty for a colour given by value.
    String ref;
    ColorRGBA color;
    int32_t value = 0;
};

} // namespace Ro3
