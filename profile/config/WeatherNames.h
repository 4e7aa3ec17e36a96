#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// The weather ids of tracks and races and their names in configuration texts.
// The track readers and the race modes both name weathers, and the race modes
// stand above the readers, so the table lives here.
class WeatherNames {
public:
    // "default" 1, "ice" 2, "sun" 3, "snow" 4, "rain" 6; "" for any other id.
    static String NameOf(int32_t weatherId);
    // Exact names; -1 for any other text.
    static int32_t IdOf(const String& name);
};

} // namespace Ro3
