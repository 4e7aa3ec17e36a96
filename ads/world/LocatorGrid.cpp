#include "ads/world/LocatorGrid.h"

#include "ads/AdDefinitions.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

// Truncated towards zero, kept inside 0 .. MAX_SIDE - 1 (positions are
// downloaded: NaN and huge values must not size the grid).
int32_t LocatorGridSide(float position)
{
    if (!(position >= 1.0f))
        return 0;
    if (position >= static_cast<float>(LocatorGrid::MAX_SIDE - 1))
        return LocatorGrid::MAX_SIDE - 1;
    return static_cast<int32_t>(position);
}

} // namespace

LocatorGrid::LocatorGrid(const std::vector<std::unique_ptr<AdDefinition>>& definitions) : mWidth(1), mHeight(1)
{
    for (const auto& definition : definitions) {
        if (definition == nullptr || definition->GetType() != AdDefinition::kLocator)
            continue;
        const auto* locator = dynamic_cast<const AdLocatorDefinition*>(definition.get());
        if (locator == nullptr)
            continue;
        for (int32_t i = 0; i < locator->GetItemCount(); ++i) {
            const AdLocatorItem* item = locator->GetItem(i);
            mWidth = std::max(mWidth, LocatorGridSide(item->lx) + 1);
            mHeight = std::max(mHeight, LocatorGridSide(item->ly) + 1);
        }
    }
    mCells.assign(static_cast<size_t>(mWidth) * mHeight, -1);
}

int32_t LocatorGrid::Round(float x)
{
    const float rounded = x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
    // Coordinates are downloaded or modelled: NaN and values past the int
    // range give a cell no grid holds.
    if (!(rounded > -1.0e9f && rounded < 1.0e9f))
        return INT32_MIN / 2;
    return static_cast<int32_t>(rounded);
}

void LocatorGrid::GetCell(const Vector2f& definitionUv, int32_t& x, int32_t& y)
{
    x = Round(definitionUv.x);
    y = 1 - Round(definitionUv.y);
}

void LocatorGrid::Fill(const AdLocatorDefinition& definition)
{
    std::fill(mCells.begin(), mCells.end(), -1);
    for (int32_t i = 0; i < definition.GetItemCount(); ++i) {
        const AdLocatorItem* item = definition.GetItem(i);
        const int32_t x = std::clamp(Round(item->lx), 0, mWidth - 1);
        const int32_t y = std::clamp(Round(item->ly), 0, mHeight - 1);
        mCells[static_cast<size_t>(y) * mWidth + x] = i;
    }
}

int32_t LocatorGrid::GetItem(int32_t x, int32_t y) const
{
    if (x < 0 || x >= mWidth || y < 0 || y >= mHeight)
        return -1;
    return mCells[static_cast<size_t>(y) * mWidth + x];
}

Vector2f LocatorGrid::MapIntoRectangle(const Vector2f& uv, const Vector2f& c0, const Vector2f& c1)
{
    return Vector2f(c0.x + (c1.x - c0.x) * uv.x, c0.y + (c1.y - c0.y) * uv.y);
}

} // namespace Ro3
