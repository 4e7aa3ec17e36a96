#pragma once
// The display the platform system runs in, and the frame-buffer description it
// hands to the renderer, kept together by the platform system.
#include "render/Renderer.h"

#include <cstdint>

namespace Ro3 {

using FrameBufferDescription = Renderer::FrameBufferDescription;

struct DisplaySettings {
    int32_t width = 0;
    int32_t height = 0;
    bool fullScreen = false;
    // -1 when unspecified.
    int32_t bitsPerPixel = 0;
    int32_t refreshRate = 0;
    // Width over height of the screen; 0 means "take the display's own".
    float screenRatio = 0.0f;
};

} // namespace Ro3
