#pragma once
// The visibility statistics of GUI ads as the GUI drives them: a dialog stack
// starts counting a slot when a dialog showing it appears and stops when it goes.
#include <cstdint>

namespace Ro3 {

class AdStatsGuiAccess {
public:
    virtual ~AdStatsGuiAccess() = default;
    virtual void GuiAdBegin(int32_t slotId, float width, float height) = 0;
    // Logs when the slot was not being counted.
    virtual void AdStop(int32_t slotId) = 0;
};

} // namespace Ro3
