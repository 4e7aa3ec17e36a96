#pragma once
// One GUI ad shown by an element of a dialog: the ad's slot, the element and
// the size the ad takes on screen. The dialog's stack starts and stops the
// visibility statistics of these slots as the dialog shows and hides.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

struct GuiAdSlot {
    int32_t slotId = 0;
    String elementId;
    float width = 0.0f;
    float height = 0.0f;

    GuiAdSlot() = default;
    GuiAdSlot(int32_t slot, const String& element, float w, float h)
        : slotId(slot), elementId(element), width(w), height(h)
    {}
};

} // namespace Ro3
