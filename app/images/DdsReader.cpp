/*
 * Turns the bytes of a DDS file into an engine image in two stages. Parse reads the header fields,
 * settles faces, depth and mip levels, asks ComputeSkip how many of the largest levels to leave
 * out, then walks the file and copies the kept levels into a compressed image. When the caller
 * wants plain pixels, Expand builds a second image of the same shape from it, one depth slice at a
 * time, through DxtDecoder.
 */
#include "app/images/DdsReader.h"

#include "app/images/DxtDecoder.h"
#include "app/images/ImageLoader.h"
#include "core/system/LogCategories.h"

#include <cstring>

namespace Ro3 {

namespace {
// Caps: complex surface. Caps2: cube map, its six face bits, volume.
const uint32_t kCapsComplex = 0x8;
const uint32_t kCaps2CubeMap = 0x200;
const uint32_t kCaps2CubeFaces = 0xFC00;
const uint32_t kCaps2Volume = 0x200000;

// Joins four bytes, lowest first, so the result depends on neither the host's byte order nor the
// alignment of the address: 00 02 00 00 gives 512. The caller must have checked that at + 3 is
// inside the buffer.
uint32_t Read32(const uint8_t* bytes, int32_t at)
{
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Counts the shifts needed to reach zero, less one: 5 gives 2, 1 gives 0, and 0 gives -1.
int32_t FloorLog2(uint32_t value)
{
    int32_t result = -1;
    while (value != 0) {
        value >>= 1;
        ++result;
    }
    return result;
}

// Stops at 1, as mip edges do: 5, 2, 1, 1.
int32_t Halve(int32_t value) { return value > 1 ? value / 2 : 1; }
} // namespace

int32_t DdsReader::ComputeSkip(int32_t width, int32_t height, int32_t mipmapCount, int32_t maxSize,
                               int32_t skipLevels)
{
    if (mipmapCount <= 0)
        return 0;
    int32_t skip = skipLevels > 0 ? skipLevels : 0;
    if (maxSize > 0 && (maxSize < width || maxSize < height)) {
        // The test above makes the ratio at least 1, so the logarithm is not negative. Both steps
        // round down, so the first kept level can still exceed maxSize: 1024 against 256 skips 2
        // levels and keeps 256, but 1000 against 256 gives ratio 3, skips 1 and keeps 500.
        const int32_t ratio = (width > height ? width : height) / maxSize;
        const int32_t bySize = FloorLog2(static_cast<uint32_t>(ratio));
        if (bySize > skip)
            skip = bySize;
    }
    // At least the smallest stored level must remain, or the image would have no levels.
    return skip > mipmapCount - 1 ? mipmapCount - 1 : skip;
}

bool DdsReader::Parse(const uint8_t* bytes, int32_t length, Ptr<Image>& image, bool keepCompressed, int32_t maxSize,
                      int32_t skipLevels)
{
    if (bytes == nullptr || length < HEADER_BYTES) {
        LogErrorTo(gLogImageloader, "DDS file smaller than header");
        return true;
    }
    if (std::memcmp(bytes, "DDS ", 4) != 0)
        LogErrorTo(gLogImageloader, "DDS header invalid");
    const uint32_t height = Read32(bytes, 12);
    const uint32_t width = Read32(bytes, 16);
    const uint32_t headerDepth = Read32(bytes, 24);
    const uint32_t storedMipmaps = Read32(bytes, 28);
    const uint32_t caps = Read32(bytes, 108);
    const uint32_t caps2 = Read32(bytes, 112);

    int32_t format = Image::None;
    if (std::memcmp(bytes + 84, "DXT1", 4) == 0)
        format = Image::DXT1;
    else if (std::memcmp(bytes + 84, "DXT3", 4) == 0)
        format = Image::DXT3;
    else if (std::memcmp(bytes + 84, "DXT5", 4) == 0)
        format = Image::DXT5;
    if (format == Image::None) {
        LogErrorTo(gLogImageloader, "invalid DDS pixelformat");
        return false;
    }
    // Cleared once the format is accepted, so the failures below hand back null, while the returns
    // above leave the caller's pointer as it was.
    image = nullptr;

    int32_t faces = 1;
    uint32_t depth = 1;
    // The cube map test comes first, so faces and depth are not both above 1.
    if ((caps & kCapsComplex) != 0 && (caps2 & kCaps2CubeMap) != 0 && (caps2 & kCaps2CubeFaces) != 0)
        faces = 6;
    else if ((caps2 & kCaps2Volume) != 0 && headerDepth > 0)
        depth = headerDepth;
    constexpr uint32_t maxEdge = ImageLoader::MAX_EDGE;
    // Compared as unsigned numbers, so a huge header value is refused here rather than turning
    // negative in the casts below.
    if (width == 0 || height == 0 || width > maxEdge || height > maxEdge || depth > maxEdge) {
        LogErrorTo(gLogImageloader, "DDS size %ux%ux%u refused (edges from 1 to %d)", width, height, depth,
                   ImageLoader::MAX_EDGE);
        return false;
    }
    const int32_t fullWidth = static_cast<int32_t>(width);
    const int32_t fullHeight = static_cast<int32_t>(height);
    // A file cannot hold more levels than its largest edge allows.
    const int32_t chain = FloorLog2(width > height ? width : height) + 1;
    // Compared before the cast for the same reason. A 256x64 picture can have 9 levels, so a
    // stored count of 12 becomes 9; a stored 0 stays 0 and is read as a single level with nothing
    // skipped.
    const int32_t mipmaps = storedMipmaps > static_cast<uint32_t>(chain) ? chain : static_cast<int32_t>(storedMipmaps);
    const int32_t skip = ComputeSkip(fullWidth, fullHeight, mipmaps, maxSize, skipLevels);
    const int32_t levelsInFile = mipmaps > 0 ? mipmaps : 1;
    const int32_t kept = levelsInFile - skip;
    const int32_t fullDepth = static_cast<int32_t>(depth);
    // The kept levels are measured from the first kept one: a volume's depth
    // shrinks with the skipped levels as its edges do.
    const int32_t keptDepth = (fullDepth >> skip) > 1 ? fullDepth >> skip : 1;

    Ptr<Image> compressed(new Image(format, fullWidth >> skip, fullHeight >> skip, keptDepth, faces, kept, nullptr,
                                    true));
    // The file holds all levels of one face, largest first, then those of the next face. The
    // offset is 64 bits wide so that adding a level size cannot overflow before it is compared
    // with the length.
    int64_t offset = HEADER_BYTES;
    for (int32_t face = 0; face < faces; ++face) {
        for (int32_t level = 0; level < levelsInFile; ++level) {
            // A volume's level holds one slice per depth step.
            const int64_t size = Image::ComputeLevelSize(format, fullWidth, fullHeight, fullDepth, level);
            if (offset + size > length) {
                LogErrorTo(gLogImageloader, "DDS level %d of face %d (%lld bytes at %lld) lies past the end (%d bytes)",
                           level, face, static_cast<long long>(size), static_cast<long long>(offset), length);
                return false;
            }
            // Skipped levels are measured and checked too, because the offset must step over them.
            // In an 8x8 DXT1 file with one level skipped, the 32 bytes at 128 are passed over and
            // the 8 bytes at 160 become level 0 of the image.
            if (level >= skip) {
                uint8_t* copy = new uint8_t[static_cast<size_t>(size)];
                std::memcpy(copy, bytes + offset, static_cast<size_t>(size));
                compressed->SetLevelData(level - skip, face, copy);
            }
            offset += size;
        }
    }
    if (keepCompressed) {
        image = compressed;
        return true;
    }
    image = Expand(*compressed);
    return true;
}

// Works from the kept levels, so the sizes here are already those left after skipping. Returns
// null for a format it cannot expand or a level whose data is too short for its size.
Ptr<Image> DdsReader::Expand(const Image& compressed)
{
    const int32_t format = compressed.GetFormat();
    if (format != Image::DXT1 && format != Image::DXT5) {
        LogErrorTo(gLogImageloader, "no expand strategy found");
        return nullptr;
    }
    const bool withAlpha = format == Image::DXT5;
    const int32_t pixelBytes = withAlpha ? 4 : 3;
    Ptr<Image> expanded(new Image(withAlpha ? Image::RGBA8 : Image::RGB8, compressed.GetWidth(),
                                  compressed.GetHeight(), compressed.GetDepth(), compressed.GetFaceQuantity(),
                                  compressed.GetLevelCount(), nullptr, false));
    for (int32_t face = 0; face < compressed.GetFaceQuantity(); ++face) {
        // An edge shifted to 0 by skipped levels still holds one pixel.
        int32_t w = compressed.GetWidth() > 1 ? compressed.GetWidth() : 1;
        int32_t h = compressed.GetHeight() > 1 ? compressed.GetHeight() : 1;
        int32_t d = compressed.GetDepth() > 1 ? compressed.GetDepth() : 1;
        for (int32_t level = 0; level < compressed.GetLevelCount(); ++level) {
            const uint8_t* blocks = compressed.GetLevelData(level, face);
            // Blocks cover a single slice, so a volume level is cut into d equal parts that are
            // expanded separately. This relies on d being halved in step with the level below.
            const int64_t sliceBytes = compressed.GetLevelSize(level) / d;
            const int64_t slicePixels = static_cast<int64_t>(w) * h * pixelBytes;
            if (blocks != nullptr) {
                uint8_t* pixels = new uint8_t[static_cast<size_t>(slicePixels * d)];
                bool whole = true;
                for (int32_t slice = 0; slice < d && whole; ++slice) {
                    whole = withAlpha ? DxtDecoder::ExpandDxt5(blocks + slice * sliceBytes, sliceBytes, w, h,
                                                               pixels + slice * slicePixels)
                                      : DxtDecoder::ExpandDxt1(blocks + slice * sliceBytes, sliceBytes, w, h,
                                                               pixels + slice * slicePixels);
                }
                // The buffer has not been handed to the image yet, so it must be deleted here.
                if (!whole) {
                    delete[] pixels;
                    LogErrorTo(gLogImageloader, "DDS level %d of %dx%d is no whole number of blocks", level, w, h);
                    return nullptr;
                }
                expanded->SetLevelData(level, face, pixels);
            }
            w = Halve(w);
            h = Halve(h);
            d = Halve(d);
        }
    }
    return expanded;
}

} // namespace Ro3
