#pragma once
// Builds an engine image from the bytes of a DDS file holding DXT1, DXT3 or
// DXT5 data: one face or a six-face cube map (or a volume), with as many mip
// levels as the file has, less the levels skipped for the texture quality and
// the largest wanted edge. Every level is checked to lie inside the file
// before it is read, and sizes past ImageLoader::MAX_EDGE are refused before
// anything is allocated.
#include "core/objects/Ptr.h"
#include "render/images/Image.h"

#include <cstdint>

namespace Ro3 {

class DdsReader {
public:
    static constexpr int32_t HEADER_BYTES = 128;

    // Fewer than 128 bytes: "DDS file smaller than header", true, image
    // untouched (callers set it to null first). A pixel format other than
    // DXT1, DXT3 or DXT5: "invalid DDS pixelformat", false. A damaged file
    // (refused size, a level past the end): logged, false, null image.
    // Otherwise true with the image; DXT data stays compressed with
    // keepCompressed, else DXT1 becomes RGB and DXT5 RGBA, and DXT3, which
    // cannot be expanded, gives "no expand strategy found" and a null image.
    static bool Parse(const uint8_t* bytes, int32_t length, Ptr<Image>& image, bool keepCompressed, int32_t maxSize,
                      int32_t skipLevels);

    // Levels left out: skipLevels, raised to floor(log2(max edge / maxSize))
    // when maxSize is positive and smaller than an edge; at most the mip-map
    // count - 1, and 0 without a mip-map count.
    static int32_t ComputeSkip(int32_t width, int32_t height, int32_t mipmapCount, int32_t maxSize,
                               int32_t skipLevels);

private:
    static Ptr<Image> Expand(const Image& compressed);
};

} // namespace Ro3
