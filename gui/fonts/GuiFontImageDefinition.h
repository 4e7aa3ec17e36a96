#pragma once
// One page of the glyph cache: RGBA pixels in memory (fully transparent at
// first) that glyphs are copied into, and the image a texture over the page
// takes when it is (re)loaded. The image is made at once on the calling thread.
#include "core/objects/Ptr.h"
#include "render/images/DynamicImageDefinition.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Image;

class GuiFontImageDefinition : public DynamicImageDefinition {
    RO3_DECLARE_RTTI
public:
    // Sizes below 0 count as 0.
    GuiFontImageDefinition(int32_t width, int32_t height);
    ~GuiFontImageDefinition() override;

    // A new RGBA image of the page's size, one face, one level, holding a copy
    // of the current pixels.
    Ptr<Image> GetImage() override;
    bool LoadsInBackground() const override { return false; }

    // Copies a w x h RGBA rectangle (rows of w x 4 bytes) to (x, y). A
    // rectangle that runs past the page is logged and copied only where it
    // lies inside; source bytes past the given count are never read.
    void UpdateImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bytes, size_t byteCount);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    const std::vector<uint8_t>& GetPixels() const { return mPixels; }

private:
    int32_t mWidth;
    int32_t mHeight;
    std::vector<uint8_t> mPixels;
};

} // namespace Ro3
