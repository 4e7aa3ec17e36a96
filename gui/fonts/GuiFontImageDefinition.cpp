/*
 * Keeps the pixels of a page in a byte vector and serves them to textures as separate images.
 * UpdateImage clips a glyph's rectangle to the page and writes it into the vector, while GetImage
 * copies out what has been written so far. An image already handed out does not follow later
 * writes, so a texture has to ask again to show them.
 */
#include "gui/fonts/GuiFontImageDefinition.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/images/Image.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiFontImageDefinition, "Ro3.GuiFontImageDefinition", DynamicImageDefinition);

GuiFontImageDefinition::GuiFontImageDefinition(int32_t width, int32_t height)
    : mWidth(std::max(width, 0)), mHeight(std::max(height, 0)),
      mPixels(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4, 0)
{
}

GuiFontImageDefinition::~GuiFontImageDefinition() = default;

Ptr<Image> GuiFontImageDefinition::GetImage()
{
    Ptr<Image> image(new Image(Image::RGBA8, mWidth, mHeight, 1, 1, 1, nullptr, true));
    uint8_t* copy = new uint8_t[mPixels.size()];
    if (!mPixels.empty())
        std::memcpy(copy, mPixels.data(), mPixels.size());
    image->SetLevelData(0, 0, copy);
    return image;
}

void GuiFontImageDefinition::UpdateImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bytes,
                                         size_t byteCount)
{
    if (width <= 0 || height <= 0)
        return;
    // The sums are taken in 64 bits, since x + width could overflow 32 bits and slip past the
    // check below.
    const int64_t right = static_cast<int64_t>(x) + width;
    const int64_t bottom = static_cast<int64_t>(y) + height;
    if (x < 0 || y < 0 || right > mWidth || bottom > mHeight)
        LogErrorTo(gLogGui, "GuiFontImageDefinition::UpdateImage -> buffer overflow!");
    if (bytes == nullptr || byteCount == 0)
        return;
    // Only the part of the rectangle inside the page is written.
    const int32_t firstColumn = std::max(0, -x);
    // On a page 512 wide, a rectangle 20 wide at x = 500 gives min(20, 12) = 12, so its columns 0
    // to 11 are written.
    const int32_t lastColumn = static_cast<int32_t>(std::min<int64_t>(width, mWidth - static_cast<int64_t>(x)));
    const int32_t firstRow = std::max(0, -y);
    const int32_t lastRow = static_cast<int32_t>(std::min<int64_t>(height, mHeight - static_cast<int64_t>(y)));
    if (firstColumn >= lastColumn || firstRow >= lastRow)
        return;
    const size_t sourceRowBytes = static_cast<size_t>(width) * 4;
    const size_t runBytes = static_cast<size_t>(lastColumn - firstColumn) * 4;
    for (int32_t r = firstRow; r < lastRow; ++r) {
        // The source offset steps by the full row width, not the clipped one, so that clipped rows
        // stay aligned.
        const size_t source = static_cast<size_t>(r) * sourceRowBytes + static_cast<size_t>(firstColumn) * 4;
        uint8_t* target =
            mPixels.data() + ((static_cast<size_t>(y + r) * mWidth + static_cast<size_t>(x + firstColumn)) * 4);
        // With width 2 and 12 bytes given, row 1 starts at byte 8 and needs 8: bytes 8 to 11 are
        // copied, then byte 11 is repeated four times.
        if (source + runBytes <= byteCount) {
            std::memcpy(target, bytes + source, runBytes);
            continue;
        }
        // A short source repeats its last byte, as a clamped read would.
        for (size_t k = 0; k < runBytes; ++k)
            target[k] = bytes[std::min(source + k, byteCount - 1)];
    }
}

} // namespace Ro3
