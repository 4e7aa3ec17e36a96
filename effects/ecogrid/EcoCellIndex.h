#pragma once
// What the eco grids share about cell numbers and scene updates.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace Ro3 {

// The time the grids update their nodes with, so that every controller
// under them counts as already up to date.
inline constexpr double kEcoEarliestTime = std::numeric_limits<double>::lowest();

// A cell index from a quotient, held to the 32-bit range (NaN counts as 0) so
// that a camera far off or a broken position cannot overflow the conversion.
inline int32_t EcoCellIndex(double quotient)
{
    if (!(quotient == quotient))
        return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::max(lowest, std::min(highest, quotient)));
}

} // namespace Ro3
