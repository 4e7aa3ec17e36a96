#pragma once
// Pixel data in memory: one format, a width, height and depth, one face (or six
// for a cube map), and per face a list of mip levels, index 0 the largest, each
// an owned byte buffer or empty. Loaders fill images level by level; the
// renderers upload them into texture storage.
#include "core/scene/SceneObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class Image : public SceneObject {
    RO3_DECLARE_RTTI
public:
    enum Format : int32_t {
        RGB8 = 0,
        RGBA8 = 1,
        A8 = 2,
        DXT1 = 3,
        DXT3 = 4,
        DXT5 = 5,
        RGBA16F = 6,
        RGBA32F = 7,
        RG16F = 8,
        RG32F = 9,
        R32F = 10,
        None = 11,
        FORMAT_QUANTITY = 12
    };
    // The count loaders ask for when they want every level the size allows.
    static constexpr int32_t ALL_LEVELS = 2147483647;

    // The stream factory's image: format None, no faces, no levels.
    Image();
    // Every level empty. The level count is floor(log2(max(width, height))) + 1,
    // at most maxLevels. With checkPowerOfTwo a width or height that is 0 or no
    // power of two is logged (and the image is built all the same). Without a
    // name the image is called "image<number>.mif" after its address, so no two
    // live images share it.
    Image(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t faceQuantity, int32_t maxLevels,
          const char* name, bool checkPowerOfTwo);
    ~Image() override;

    // Bits per pixel of a format; 0 for None and for values outside the table.
    static int32_t GetBitsPerPixel(int32_t format);
    static bool IsCompressedFormat(int32_t format) { return format >= DXT1 && format <= DXT5; }

    int32_t GetFormat() const { return mFormat; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetDepth() const { return mDepth; }
    int32_t GetFaceQuantity() const { return mFaceQuantity; }
    bool IsCubeMap() const { return mFaceQuantity == 6; }
    bool IsCompressed() const { return IsCompressedFormat(mFormat); }
    // Levels of face 0; 0 for an image without faces.
    int32_t GetLevelCount() const;
    // Bytes of one level of one face: w = Width >> level, h = Height >> level,
    // d = Depth >> level (0 counts as 1), compressed w and h rounded up to
    // whole 4x4 blocks (at least one), then d * bitsPerPixel * h * w / 8. Sizes
    // past 32 bits answer -1.
    int32_t GetLevelSize(int32_t level) const;
    static int64_t ComputeLevelSize(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t level);
    // A format that holds pixels: 0 to 10 (None and everything else is not).
    static bool IsPixelFormat(int32_t format) { return format >= RGB8 && format <= R32F; }
    // Whether a level's size (GetLevelSize) is what an upload of that level
    // reads: its edges at least one pixel (compressed: one block) and its
    // format one of the pixel formats. A level past an edge's chain (the
    // third level of an 8 x 2 image, with a height of 0) does not match.
    bool LevelMatchesEdges(int32_t level) const;

    // Frees the old buffer of that level and face and keeps the new one; the
    // image owns the bytes from the call on, also when it refuses them (a
    // negative level, a level at or past the count, a face past the faces).
    // A negative face means face 0. The buffer must hold GetLevelSize bytes.
    void SetLevelData(int32_t level, int32_t face, uint8_t* bytes);
    // The buffer of a level of a face, null when it is empty or out of range.
    uint8_t* GetLevelData(int32_t level, int32_t face = 0) const;

    // Record after the scene-object part: format, width, height, depth, face
    // count and level count n (int32 each), then per face and level a present
    // byte and, when present, the level's bytes.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    using LevelList = std::vector<std::unique_ptr<uint8_t[]>>;

    void BuildLevels(int32_t levelCount);
    int64_t GetPresentBytes() const;

    int32_t mFormat;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mDepth;
    int32_t mFaceQuantity;
    std::vector<LevelList> mLevels;
};

} // namespace Ro3
