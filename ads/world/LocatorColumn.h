#pragma once
// The layout of a locator texture: the distinct banner pictures of a locator
// stacked from the top down, each across the full width of the widest one,
// in a texture whose height is the next power of two; where each banner lies
// (its v range) and how many rows of the tallest banner the texture holds.
// A cached texture is read back assuming banners of equal height.
#include "ads/world/ImageComposer.h"
#include "core/objects/Ptr.h"
#include "render/images/Image.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class LocatorColumn {
public:
    struct Place {
        // False for a banner without a picture: it takes no room.
        bool placed = false;
        float v0 = 0.0f;
        float v1 = 0.0f;
    };

    // One entry per distinct banner in order; null for a banner whose picture
    // is missing.
    explicit LocatorColumn(const std::vector<Ptr<Image>>& pictures);

    // Nothing placed: no texture can be made.
    bool IsEmpty() const { return mPlacedCount == 0; }
    int32_t GetPlacedCount() const { return mPlacedCount; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    // Rows of the tallest banner that fit the height.
    int32_t GetRows() const { return mRows; }
    const std::vector<Place>& GetPlaces() const { return mPlaces; }

    // Sizes the composer and gives each placed banner its layer.
    void FillComposer(ImageComposer& composer) const;

private:
    std::vector<Ptr<Image>> mPictures;
    std::vector<Place> mPlaces;
    std::vector<int32_t> mTops;
    int32_t mPlacedCount;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mRows;
};

} // namespace Ro3
