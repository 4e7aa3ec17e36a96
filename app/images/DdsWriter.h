#pragma once
// Writes DXT1 or DXT5 DDS files, the caches the image loader keeps beside
// pictures, from RGBA mip levels compressed with the squish block compressor.
// Each level takes whole 4x4 blocks, those at its right and bottom edges
// partly filled when an edge is no multiple of 4, as the DDS reader counts
// them.
#include <cstdint>
#include <vector>

namespace Ro3 {

class DdsWriter {
public:
    struct Level {
        int32_t width;
        int32_t height;
        const uint8_t* rgba; // width * height * 4 bytes, rows top to bottom
    };

    // The DDS file of the levels (largest first, each half the one before);
    // false, with nothing written, when the list is empty or a level has no
    // pixels.
    static bool Write(const std::vector<Level>& levels, bool withAlpha, std::vector<uint8_t>& file);
};

} // namespace Ro3
