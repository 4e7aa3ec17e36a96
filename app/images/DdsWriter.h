#pragma once
// Writes DXT1 or DXT5 DDS files, the caches the image loader keeps beside
// pictures, from RGBA mip levels compressed with the squish block compressor.
// Every level must be a whole number of blocks as the DDS reader counts them
// (an edge below 4 or a multiple of 4), so that reading the file back finds
// each level where it was written.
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

    // True when a level of that size is stored as whole blocks.
    static bool IsWholeBlocks(int32_t width, int32_t height);
    // The DDS file of the levels (largest first, each half the one before);
    // false, with nothing written, when the list is empty or a level is not
    // whole blocks.
    static bool Write(const std::vector<Level>& levels, bool withAlpha, std::vector<uint8_t>& file);
};

} // namespace Ro3
