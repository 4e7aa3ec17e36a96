#pragma once
// One display mode as the launcher and the full-screen switch handle it.
#include <cstdint>

namespace Ro3 {

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = true;
    int32_t colorDepth = 0;
    int32_t frequency = 0;
};

} // namespace Ro3
