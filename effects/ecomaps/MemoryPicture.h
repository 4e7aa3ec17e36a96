#pragma once
// A picture whose pixels were made in memory rather than read from a file:
// the vegetation demo paints its density map, and tests build small maps.
#include "app/images/Picture.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Ro3 {

class MemoryPicture : public Picture {
public:
    // The pixels row by row, bytesPerPixel bytes each; missing bytes are 0
    // and bytes past width x height x bytesPerPixel are dropped.
    MemoryPicture(int32_t width, int32_t height, int32_t bytesPerPixel, std::vector<uint8_t> pixels)
        : mWidth(width > 0 ? width : 0), mHeight(height > 0 ? height : 0),
          mBytesPerPixel(bytesPerPixel > 0 ? bytesPerPixel : 0), mPixels(std::move(pixels))
    {
        mPixels.resize(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * static_cast<size_t>(mBytesPerPixel));
    }
    const uint8_t* GetData() override { return mPixels.empty() ? nullptr : mPixels.data(); }
    int32_t GetWidth() override { return mWidth; }
    int32_t GetHeight() override { return mHeight; }
    int32_t GetBytesPerPixel() override { return mBytesPerPixel; }

private:
    int32_t mWidth;
    int32_t mHeight;
    int32_t mBytesPerPixel;
    std::vector<uint8_t> mPixels;
};

} // namespace Ro3
