#pragma once
// How one dialog element is replaced for an edition or language: the element
// that takes its place, and its scale, alignment, ad slot and offset.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

struct DialogReplacement {
    enum Align { ALIGN_LEFT_TOP = 0, ALIGN_CENTER = 1, ALIGN_RIGHT_BOTTOM = 2 };

    String id;
    String to;
    float scale = 1.0f;
    int32_t halign = ALIGN_CENTER; // left, center, right
    int32_t valign = ALIGN_CENTER; // top, center, bottom
    int32_t slotid = -1;
    float x = 0.0f;
    float y = 0.0f;
};

} // namespace Ro3
