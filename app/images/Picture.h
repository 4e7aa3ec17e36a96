#pragma once
// Raw pixels of a picture file for callers that want bytes rather than an
// engine image (the launcher, vegetation maps, track data).
#include <cstdint>

namespace Ro3 {

class Picture {
public:
    virtual ~Picture() = default;
    // Pixel bytes, rows top to bottom; valid while the picture lives.
    virtual const uint8_t* GetData() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetBytesPerPixel() = 0;
};

} // namespace Ro3
