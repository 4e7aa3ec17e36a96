#include "ads/world/LocatorColumn.h"

#include <algorithm>

namespace Ro3 {

namespace {

int32_t LocatorSideAtLeastOne(int32_t side)
{
    return side == 0 ? 1 : side;
}

} // namespace

LocatorColumn::LocatorColumn(const std::vector<Ptr<Image>>& pictures)
    : mPictures(pictures), mPlaces(pictures.size()), mTops(pictures.size(), 0), mPlacedCount(0), mWidth(0),
      mHeight(0), mRows(0)
{
    int32_t maxHeight = 0;
    int64_t y = 0;
    for (size_t k = 0; k < pictures.size(); ++k) {
        const Image* picture = pictures[k].Get();
        if (picture == nullptr)
            continue;
        const int32_t w = LocatorSideAtLeastOne(picture->GetWidth());
        const int32_t h = LocatorSideAtLeastOne(picture->GetHeight());
        mWidth = std::max(mWidth, w);
        maxHeight = std::max(maxHeight, h);
        mTops[k] = static_cast<int32_t>(std::min<int64_t>(y, INT32_MAX));
        mPlaces[k].placed = true;
        y += h;
        ++mPlacedCount;
    }
    if (y == 0)
        return;
    // Heights of downloaded pictures are bounded by the loaders; a column
    // beyond the composer's limit yields no texture instead of an overflow.
    int64_t height = 1;
    while (height < y && height <= ImageComposer::MAX_TARGET_SIDE)
        height *= 2;
    mHeight = static_cast<int32_t>(height);
    mRows = mHeight / maxHeight;
    for (size_t k = 0; k < pictures.size(); ++k) {
        if (!mPlaces[k].placed)
            continue;
        const int32_t h = LocatorSideAtLeastOne(pictures[k]->GetHeight());
        mPlaces[k].v0 = static_cast<float>(mTops[k]) / static_cast<float>(mHeight);
        mPlaces[k].v1 = static_cast<float>(mTops[k] + h) / static_cast<float>(mHeight);
    }
}

void LocatorColumn::FillComposer(ImageComposer& composer) const
{
    composer.SetTargetSize(mWidth, mHeight);
    int32_t layer = 0;
    for (size_t k = 0; k < mPictures.size(); ++k) {
        if (!mPlaces[k].placed)
            continue;
        const int32_t h = LocatorSideAtLeastOne(mPictures[k]->GetHeight());
        composer.SetLayerImage(layer, mPictures[k].Get());
        composer.SetLayerMode(layer, ImageComposer::MODE_COPY);
        composer.SetLayerEnabled(layer, true);
        composer.SetLayerSource(layer, 0, 0, mWidth, h);
        composer.SetLayerDest(layer, 0, mTops[k], mWidth, h);
        ++layer;
    }
}

} // namespace Ro3
