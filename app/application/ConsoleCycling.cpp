/*
 * Finds the current page by a linear search of the registered pages and makes its successor
 * current.
 */
#include "app/application/ConsoleCycling.h"

#include "app/console/ConsolePage.h"

#include <cstdint>

namespace Ro3 {

ConsolePage* CycleConsolePage()
{
    ConsolePage* current = GetCurrentConsolePage();
    const int32_t count = GetConsolePageCount();
    if (current == nullptr) {
        SetCurrentConsolePage(count > 0 ? GetConsolePageAt(0) : nullptr);
        return GetCurrentConsolePage();
    }
    for (int32_t i = 0; i < count; ++i) {
        if (GetConsolePageAt(i) == current) {
            // With three pages, index 2 has no successor, so null is set and the next call starts
            // again at page 0.
            SetCurrentConsolePage(i + 1 < count ? GetConsolePageAt(i + 1) : nullptr);
            break;
        }
    }
    return GetCurrentConsolePage();
}

} // namespace Ro3
