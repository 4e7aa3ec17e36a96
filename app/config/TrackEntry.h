#pragma once
// One configured track as the application configuration lists it: the track's
// text name (such as "schl_vip") and its numeric id.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

struct TrackEntry {
    String name;
    int32_t id = 0;
};

} // namespace Ro3
