#pragma once
// The first mode by the option "initialmode".
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class InitialModeTable {
public:
    // The mode number of the value, compared ignoring case; 0 (splash) for
    // any value outside the table.
    static int32_t Find(const String& value);
};

} // namespace Ro3
