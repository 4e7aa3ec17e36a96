#pragma once
// Checks the bytes of a picture before they reach the image library. The
// library's PNG reader never returns from some PNG files cut short (it keeps
// asking for bytes past the end), so a PNG must be whole before it is
// handed over: every chunk inside the bytes with a matching CRC-32, up to
// and including the end chunk. Other kinds of picture pass unchecked.
#include <cstdint>

namespace Ro3 {

class PictureCheck {
public:
    static bool IsPng(const uint8_t* bytes, int64_t size);
    // True for bytes that are no PNG, and for a whole PNG.
    static bool IsSafeToLoad(const uint8_t* bytes, int64_t size);
};

} // namespace Ro3
