/*
 * Builds a DDS file in memory in two passes over the mip levels. The first checks each level and
 * adds up the sizes, so a refusal leaves the output vector untouched; the second compresses the
 * levels one after another behind the header, in the order DdsReader walks them.
 */
#include "app/images/DdsWriter.h"

#include "app/images/DdsReader.h"
#include "render/images/Image.h"

#include <squish.h>

#include <cstring>

namespace Ro3 {

namespace {
// Header flags: caps, height, width, pixel format, mip-map count, linear size.
const uint32_t kHeaderFlags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000;
// Pixel format flag: the format is named by its four-character code.
const uint32_t kFourCcFlag = 0x4;
// Caps: texture, complex, mip-mapped.
const uint32_t kCaps = 0x1000 | 0x8 | 0x400000;

// Stores the lowest byte first, matching the reader: 124 becomes 7C 00 00 00.
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Uses the size function the reader uses, so both agree on where each level starts; a 5x5 DXT1
// level takes 2x2 blocks, 32 bytes.
int64_t LevelBytes(const DdsWriter::Level& level, bool withAlpha)
{
    return Image::ComputeLevelSize(withAlpha ? Image::DXT5 : Image::DXT1, level.width, level.height, 1, 0);
}
} // namespace

bool DdsWriter::Write(const std::vector<Level>& levels, bool withAlpha, std::vector<uint8_t>& file)
{
    if (levels.empty())
        return false;
    int64_t total = DdsReader::HEADER_BYTES;
    for (const Level& level : levels) {
        if (level.rgba == nullptr || level.width <= 0 || level.height <= 0)
            return false;
        total += LevelBytes(level, withAlpha);
    }
    // DdsReader takes the length as a signed 32-bit number.
    if (total > INT32_MAX)
        return false;
    // Zero filling also sets the header fields not written below, so the reader finds no cube map
    // or volume.
    file.assign(static_cast<size_t>(total), 0);
    std::memcpy(file.data(), "DDS ", 4);
    Put32(file, 4, 124);
    Put32(file, 8, kHeaderFlags);
    Put32(file, 12, static_cast<uint32_t>(levels[0].height));
    Put32(file, 16, static_cast<uint32_t>(levels[0].width));
    Put32(file, 20, static_cast<uint32_t>(LevelBytes(levels[0], withAlpha)));
    Put32(file, 28, static_cast<uint32_t>(levels.size()));
    Put32(file, 76, 32);
    Put32(file, 80, kFourCcFlag);
    std::memcpy(file.data() + 84, withAlpha ? "DXT5" : "DXT1", 4);
    Put32(file, 108, kCaps);
    size_t offset = DdsReader::HEADER_BYTES;
    const int flags = (withAlpha ? squish::kDxt5 : squish::kDxt1) | squish::kColourClusterFit;
    for (const Level& level : levels) {
        squish::CompressImage(level.rgba, level.width, level.height, file.data() + offset, flags);
        offset += static_cast<size_t>(LevelBytes(level, withAlpha));
    }
    return true;
}

} // namespace Ro3
