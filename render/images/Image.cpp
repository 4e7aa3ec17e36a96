/*
 * Sizes, stores and streams the mip levels of an image. Level sizes come from ComputeLevelSize;
 * GetLevelSize narrows its answer to 32 bits, and Load, Save and the memory and disk totals use
 * that, because a stored buffer does not carry its own length. The format and the three edges must
 * therefore be in place before a level is read or measured. BuildLevels makes the empty slots, and
 * SetLevelData or Load fills them. Save writes the record in the order Load reads it.
 */
#include "render/images/Image.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Image, "Ro3.Image", SceneObject);
RO3_REGISTER_FACTORY(Image);

namespace {
// Indexed by the Format value, so an entry's position must match the enum: DXT1 is 3 and finds 4
// bits, None is 11 and finds 0.
const int32_t kBitsPerPixel[Image::FORMAT_QUANTITY] = {24, 32, 8, 4, 8, 8, 64, 128, 32, 64, 32, 0};
// Fields of the 32-bit layout the memory figure counts.
const int32_t kImageMemoryBytes = 44;
// Level counts above this cannot come from any 32-bit size.
const int32_t kMaxStoredLevels = 32;

// Shifting a 32-bit value by 32 or more is undefined in C++, so high levels are answered without a
// shift. A non-negative value has nothing left at level 31 anyway.
int32_t ShiftDown(int32_t value, int32_t level) { return level >= 31 ? 0 : value >> level; }

// Clearing the lowest set bit leaves zero just for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
// Zero would pass that test, so it is refused first.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// A 640x480 image has log2(640) = 9.3, so 9 + 1 = 10 levels. Edges of zero or less count as one
// level before the cap. A negative cap ends as 0, which keeps BuildLevels from casting a negative
// count to size_t.
int32_t LevelCountFor(int32_t width, int32_t height, int32_t maxLevels)
{
    const int32_t largest = width > height ? width : height;
    int32_t count = 1;
    if (largest > 0)
        count = static_cast<int32_t>(std::floor(std::log2(static_cast<double>(largest)))) + 1;
    if (count > maxLevels)
        count = maxLevels;
    return count < 0 ? 0 : count;
}
} // namespace

Image::Image() : mFormat(None), mWidth(0), mHeight(0), mDepth(1), mFaceQuantity(0)
{
    char name[48];
    std::snprintf(name, sizeof(name), "image%" PRIuPTR ".mif", reinterpret_cast<uintptr_t>(this));
    SetName(name);
}

Image::Image(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t faceQuantity, int32_t maxLevels,
             const char* name, bool checkPowerOfTwo)
    : mFormat(format), mWidth(width), mHeight(height), mDepth(depth), mFaceQuantity(faceQuantity < 0 ? 0 : faceQuantity)
{
    // Formatting a null pointer with %s is undefined, so the log lines get an empty name instead.
    const char* shownName = name != nullptr ? name : "";
    if (checkPowerOfTwo) {
        if (!IsPowerOfTwo(width))
            LogError("Image '%s' width is not power of two (%d)", shownName, width);
        if (!IsPowerOfTwo(height))
            LogError("Image '%s' height is not power of two (%d)", shownName, height);
    }
    // Uses mFaceQuantity, which the initialiser list has already raised to at least 0.
    BuildLevels(LevelCountFor(width, height, maxLevels));
    if (name != nullptr) {
        SetName(name);
    } else {
        char made[48];
        std::snprintf(made, sizeof(made), "image%" PRIuPTR ".mif", reinterpret_cast<uintptr_t>(this));
        SetName(made);
    }
}

Image::~Image() = default;

int32_t Image::GetBitsPerPixel(int32_t format)
{
    // Guards the table index; the 0 answered here also makes the level size of an unknown format
    // 0.
    if (format < 0 || format >= FORMAT_QUANTITY)
        return 0;
    return kBitsPerPixel[format];
}

int32_t Image::GetLevelCount() const
{
    // BuildLevels gives each face the same number of slots, so face 0 speaks for all of them.
    return mLevels.empty() ? 0 : static_cast<int32_t>(mLevels[0].size());
}

// A 6x6 DXT1 level is widened to 8x8 and takes 1 * 4 * 8 * 8 / 8 = 32 bytes; a 5x3 RGB8 level
// takes 1 * 24 * 3 * 5 / 8 = 45, with no row padding. The answer is 0 for a negative level and -1
// for a size past 64 bits.
int64_t Image::ComputeLevelSize(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t level)
{
    if (level < 0)
        return 0;
    int64_t w = ShiftDown(width, level);
    int64_t h = ShiftDown(height, level);
    int64_t d = ShiftDown(depth, level);
    // Depth can run out before the other edges: a 16x16x2 image has depth 0 at level 2 but still
    // holds one 4x4 slice there.
    if (d <= 0)
        d = 1;
    if (IsCompressedFormat(format)) {
        // Compressed levels are stored as whole 4x4 blocks: a 6x6 level holds
        // 2x2 blocks, as many bytes as an 8x8 one.
        w = w < 4 ? 4 : (w + 3) / 4 * 4;
        h = h < 4 ? 4 : (h + 3) / 4 * 4;
    }
    // Must come before the cast below, where a negative edge would turn into a huge unsigned
    // number. Compressed edges are at least 4 by now.
    if (w < 0 || h < 0)
        return 0;
    // Up to 2^31 * 2^7 * 2^31 * 2^31: wide enough only in 128 bits.
    const unsigned __int128 size = static_cast<unsigned __int128>(d) * GetBitsPerPixel(format) * h * w / 8;
    return size > static_cast<unsigned __int128>(INT64_MAX) ? -1 : static_cast<int64_t>(size);
}

int32_t Image::GetLevelSize(int32_t level) const
{
    const int64_t size = ComputeLevelSize(mFormat, mWidth, mHeight, mDepth, level);
    return size < 0 || size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

bool Image::LevelMatchesEdges(int32_t level) const
{
    if (!IsPixelFormat(mFormat) || level < 0 || mWidth <= 0 || mHeight <= 0 || mDepth <= 0)
        return false;
    const int32_t w = ShiftDown(mWidth, level);
    const int32_t h = ShiftDown(mHeight, level);
    const int32_t size = GetLevelSize(level);
    // Covers an overflowing size (-1) as well as an uncompressed level with an edge of 0.
    if (size <= 0)
        return false;
    // A compressed edge of 0 still counts, because the size was rounded up to a whole block: level
    // 2 of an 8x2 DXT1 image is stored as 4x4.
    if (IsCompressed())
        return true;
    return w > 0 && h > 0;
}

void Image::BuildLevels(int32_t levelCount)
{
    // Cleared first so that old buffers are freed and every slot starts empty; resize alone would
    // keep the existing ones.
    mLevels.clear();
    mLevels.resize(static_cast<size_t>(mFaceQuantity));
    for (LevelList& levels : mLevels)
        levels.resize(static_cast<size_t>(levelCount));
}

void Image::SetLevelData(int32_t level, int32_t face, uint8_t* bytes)
{
    // Ownership is taken before the range checks, so a refused buffer is freed when the method
    // returns.
    std::unique_ptr<uint8_t[]> owned(bytes);
    if (face < 0)
        face = 0;
    if (level < 0 || face >= mFaceQuantity || level >= static_cast<int32_t>(mLevels[face].size()))
        return;
    mLevels[face][level] = std::move(owned);
}

uint8_t* Image::GetLevelData(int32_t level, int32_t face) const
{
    // Unlike SetLevelData, a negative face is out of range here and does not mean face 0. The face
    // is tested before it indexes mLevels.
    if (face < 0 || face >= mFaceQuantity || level < 0 || level >= static_cast<int32_t>(mLevels[face].size()))
        return nullptr;
    return mLevels[face][level].get();
}

int64_t Image::GetPresentBytes() const
{
    int64_t total = 0;
    for (const LevelList& levels : mLevels)
        for (size_t level = 0; level < levels.size(); ++level)
            if (levels[level])
                total += GetLevelSize(static_cast<int32_t>(level));
    return total;
}

void Image::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The header goes into locals first, so a failed read or a refused record leaves the image's
    // own fields unchanged.
    int32_t format = 0, width = 0, height = 0, depth = 0, faces = 0, levelCount = 0;
    stream.Read4(format);
    stream.Read4(width);
    stream.Read4(height);
    stream.Read4(depth);
    stream.Read4(faces);
    stream.Read4(levelCount);
    if (stream.HasLoadFailed())
        return;
    // Only the stream factory's empty image (no faces) may be of format None:
    // a level of it would have no size the renderers could upload.
    const bool formatKnown = IsPixelFormat(format) || (format == None && faces == 0);
    if (!formatKnown || width < 0 || height < 0 || depth < 0 ||
        (faces != 0 && faces != 1 && faces != 6) || levelCount < 0 || levelCount > kMaxStoredLevels) {
        LogError("Image::Load: bad image record (format %d, %dx%dx%d, %d faces, %d levels)", format, width, height,
                 depth, faces, levelCount);
        stream.FailLoad();
        return;
    }
    // Every level entry takes at least its present byte.
    if (!stream.CheckCount(faces * levelCount, 1, "Image level"))
        return;
    // The fields are set before the loop because BuildLevels reads the face count and GetLevelSize
    // the format and edges. A failure further down leaves the levels read so far in place.
    mFormat = format;
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    mFaceQuantity = faces;
    BuildLevels(levelCount);
    for (int32_t face = 0; face < faces; ++face) {
        for (int32_t level = 0; level < levelCount; ++level) {
            bool present = false;
            stream.ReadBool(present);
            if (stream.HasLoadFailed())
                return;
            if (!present)
                continue;
            const int32_t size = GetLevelSize(level);
            if (!LevelMatchesEdges(level)) {
                LogError("Image::Load: level %d of face %d does not fit a %dx%d image of format %d", level, face,
                         width, height, format);
                stream.FailLoad();
                return;
            }
            // Checked before the allocation, so a damaged header cannot ask for more memory than
            // the stream has bytes left.
            if (size < 0 || size > stream.GetRemaining()) {
                LogError("Image::Load: level %d of face %d needs %d bytes, %d left", level, face, size,
                         stream.GetRemaining());
                stream.FailLoad();
                return;
            }
            uint8_t* bytes = new uint8_t[size > 0 ? size : 1];
            stream.ReadBytes(size, bytes);
            mLevels[face][level].reset(bytes);
        }
    }
}

void Image::Save(Stream& stream)
{
    SceneObject::Save(stream);
    // An image without faces writes a count of 0 here, whatever count it was built with.
    const int32_t levelCount = GetLevelCount();
    stream.Write4(mFormat);
    stream.Write4(mWidth);
    stream.Write4(mHeight);
    stream.Write4(mDepth);
    stream.Write4(mFaceQuantity);
    stream.Write4(levelCount);
    for (int32_t face = 0; face < mFaceQuantity; ++face) {
        for (int32_t level = 0; level < levelCount; ++level) {
            const uint8_t* bytes = GetLevelData(level, face);
            stream.WriteBool(bytes != nullptr);
            if (bytes != nullptr)
                stream.WriteBytes(GetLevelSize(level), bytes);
        }
    }
}

int32_t Image::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + kImageMemoryBytes + static_cast<int32_t>(GetPresentBytes());
}

int32_t Image::GetDiskUsed(const Stream& stream) const
{
    // The 24 bytes are the six int32 header fields, and each slot adds one present byte. A
    // one-face 4x4 RGBA8 image with its three levels filled adds 24 + 3 + (64 + 16 + 4) = 111.
    return SceneObject::GetDiskUsed(stream) + 24 + mFaceQuantity * GetLevelCount() +
           static_cast<int32_t>(GetPresentBytes());
}

} // namespace Ro3
