/*
 * Composes the dress texture on the CPU, mip level by mip level, from up to three source images
 * and two colours. CreateImage checks the detail's edges, turns the colours into bytes, then asks
 * SourceLevel for the pixels of the mask, detail and overlay and layers them channel by channel in
 * that order. SourceLevel checks format, edges and buffer length beforehand, so the pixel loop has
 * to test a source only for null data. The result depends on the members as they stand at the
 * call; mDirty is neither read nor cleared here.
 */
#include "skier/dress/DressTextureDefinition.h"

#include "core/system/LogCategories.h"

#include <cstring>
#include <memory>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DressTextureDefinition, "DressTextureDefinition", DynamicImageDefinition);

namespace {

// A colour channel (0 to 1) as a byte, truncated; out of range and NaN clamp.
int32_t ChannelByte(float channel)
{
    const float scaled = channel * 255.0f;
    // The negated test also catches NaN, which fails an ordered comparison and must not reach the
    // integer cast. A channel of 0.5 scales to 127.5 and gives 127.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<int32_t>(scaled);
}

// Halves the edge once per level but stays at 1 or more: 64 becomes 8 at level 3 and 1 from level
// 6 on. The guard on the level keeps the shift below the width of an int32_t.
int32_t EdgeAtLevel(int32_t edge, int32_t level)
{
    const int32_t shifted = level < 31 ? edge >> level : 0;
    return shifted > 0 ? shifted : 1;
}

bool IsPowerOfTwo(int32_t value)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
    // Zero would pass the bit test, hence the first condition.
    return value > 0 && (value & (value - 1)) == 0;
}

// One source's pixels at one level: null data when the source adds nothing.
struct LevelPixels {
    const uint8_t* data = nullptr;
    int32_t stride = 0;
};

// The level's pixels of a source when the source can give them for a level of
// width x height: a byte format the rule reads (the mask any of A8, RGB8 and
// RGBA8; the detail and overlay 3 or 4 bytes), the same edges at that level as
// the composed image, and a buffer that holds every pixel. Anything else is
// logged once per composition and contributes nothing.
LevelPixels SourceLevel(const Image* image, int32_t level, int32_t width, int32_t height, bool mask,
                        const char* role, bool& logged)
{
    LevelPixels pixels;
    if (image == nullptr)
        return pixels;
    const int32_t format = image->GetFormat();
    const bool colorFormat = format == Image::RGB8 || format == Image::RGBA8;
    if (!colorFormat && !(mask && format == Image::A8)) {
        if (!logged)
            LogWarningTo(gLogTexture, "DressTextureDefinition::CreateImage: %s has pixel format %d", role, format);
        logged = true;
        return pixels;
    }
    const int32_t stride = Image::GetBitsPerPixel(format) / 8;
    if (level >= image->GetLevelCount())
        return pixels;
    // The pixel loop uses one index for the output and the sources alike, so a source with other
    // edges would be read at the wrong place.
    if (EdgeAtLevel(image->GetWidth(), level) != width ||
        EdgeAtLevel(image->GetHeight(), level) != height) {
        if (!logged)
            LogWarningTo(gLogTexture, "DressTextureDefinition::CreateImage: %s of %dx%d does not fit %dx%d at level %d",
                         role, image->GetWidth(), image->GetHeight(), width, height, level);
        logged = true;
        return pixels;
    }
    const uint8_t* data = image->GetLevelData(level);
    // Multiplied in 64 bits so that large edges cannot overflow. A missing or short buffer drops
    // the source without a log line.
    const int64_t needed = static_cast<int64_t>(width) * height * stride;
    if (data == nullptr || image->GetLevelSize(level) < needed)
        return pixels;
    pixels.data = data;
    pixels.stride = stride;
    return pixels;
}

// A covering layer: a 3-byte pixel replaces the value, a 4-byte one blends
// over it by its alpha.
int32_t Cover(int32_t value, const LevelPixels& layer, int64_t pixel, int32_t channel)
{
    const uint8_t* source = layer.data + pixel * layer.stride;
    if (layer.stride == 3)
        return source[channel];
    const int32_t alpha = source[3];
    // The shift divides by 256 and drops the fraction: source 200 at alpha 128 over 100 gives
    // (25600 + 12700) >> 8 = 149.
    return (source[channel] * alpha + (255 - alpha) * value) >> 8;
}

Ptr<Image> BlankImage()
{
    Ptr<Image> image(new Image(Image::RGBA8, DressTextureDefinition::BLANK_SIZE, DressTextureDefinition::BLANK_SIZE,
                               1, 1, Image::ALL_LEVELS, nullptr, false));
    // The image is constructed with null data, so the levels are filled with zeros one by one,
    // giving transparent black.
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        const int32_t size = image->GetLevelSize(level);
        uint8_t* bytes = new uint8_t[static_cast<size_t>(size)];
        std::memset(bytes, 0, static_cast<size_t>(size));
        image->SetLevelData(level, 0, bytes);
    }
    return image;
}

} // namespace

DressTextureDefinition::DressTextureDefinition() : mMaskColor(0.0f, 0.0f, 0.0f, 0.0f), mDirty(true) {}

DressTextureDefinition::~DressTextureDefinition() = default;

Ptr<Image> DressTextureDefinition::CreateImage()
{
    if (!mDetail)
        return BlankImage();
    const int32_t width = mDetail->GetWidth() > 0 ? mDetail->GetWidth() : 1;
    const int32_t height = mDetail->GetHeight() > 0 ? mDetail->GetHeight() : 1;
    if (width > MAX_SIZE || height > MAX_SIZE || !IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
        LogWarningTo(gLogTexture, "DressTextureDefinition::CreateImage: detail of %dx%d is no power of two up to %d",
                     width, height, MAX_SIZE);
        return BlankImage();
    }

    // Without a material the alpha is 0 as well as the colour.
    const ColorRGBA base = mBaseColor ? mBaseColor->Diffuse : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t baseBytes[3] = {ChannelByte(base.r), ChannelByte(base.g), ChannelByte(base.b)};
    const int32_t maskBytes[3] = {ChannelByte(mMaskColor.r), ChannelByte(mMaskColor.g), ChannelByte(mMaskColor.b)};
    const uint8_t alphaByte = static_cast<uint8_t>(ChannelByte(base.a));

    Ptr<Image> image(new Image(Image::RGBA8, width, height, 1, 1, Image::ALL_LEVELS, nullptr, false));
    // The flags live outside the level loop, so a source that fails at several levels is logged
    // once.
    bool maskLogged = false;
    bool detailLogged = false;
    bool overlayLogged = false;
    int32_t levelWidth = width;
    int32_t levelHeight = height;
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        const LevelPixels mask = SourceLevel(mMask.Get(), level, levelWidth, levelHeight, true, "mask", maskLogged);
        const LevelPixels detail =
            SourceLevel(mDetail.Get(), level, levelWidth, levelHeight, false, "detail", detailLogged);
        const LevelPixels overlay =
            SourceLevel(mOverlay.Get(), level, levelWidth, levelHeight, false, "overlay", overlayLogged);
        const int64_t pixelCount = static_cast<int64_t>(levelWidth) * levelHeight;
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(pixelCount * 4)]);
        for (int64_t pixel = 0; pixel < pixelCount; ++pixel) {
            uint8_t* out = bytes.get() + pixel * 4;
            for (int32_t channel = 0; channel < 3; ++channel) {
                int32_t value = baseBytes[channel];
                if (mask.data != nullptr) {
                    // Only the first byte of a mask pixel counts, whatever its format. Subtracting
                    // value * (weight - 255) adds value * (255 - weight): base 100, mask colour
                    // 200 and weight 51 give (10200 + 20400) >> 8 = 119.
                    const int32_t weight = mask.data[pixel * mask.stride];
                    value = (maskBytes[channel] * weight - value * (weight - 255)) >> 8;
                }
                if (detail.data != nullptr)
                    value = Cover(value, detail, pixel, channel);
                if (overlay.data != nullptr)
                    value = Cover(value, overlay, pixel, channel);
                out[channel] = static_cast<uint8_t>(value);
            }
            // The alpha comes from the base colour alone; that of the detail and overlay only
            // steers their blending.
            out[3] = alphaByte;
        }
        // release() gives up the pointer, so the unique_ptr does not delete the bytes passed to
        // the image.
        image->SetLevelData(level, 0, bytes.release());
        // Must shrink in step with EdgeAtLevel, or SourceLevel would reject the sources at the
        // next level.
        levelWidth = levelWidth > 1 ? levelWidth / 2 : 1;
        levelHeight = levelHeight > 1 ? levelHeight / 2 : 1;
    }
    return image;
}

} // namespace Ro3
