#pragma once
// Where the ad places of a locator mesh lie: the modeller marks each
// triangle's ad place with a second set of texture coordinates whose rounded
// value is the locator position of its item. The grid turns a vertex's
// definition coordinate into its item with one table access, and the item's
// rectangle in the locator texture receives the vertex's uv coordinate.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class AdDefinition;
class AdLocatorDefinition;

class LocatorGrid {
public:
    // Grids larger than this on a side are not made: the positions come from
    // downloaded definitions.
    static constexpr int32_t MAX_SIDE = 1024;

    // Width and height: the largest locator positions x and y (truncated)
    // over the items of every plain locator definition, plus 1; at least 1.
    explicit LocatorGrid(const std::vector<std::unique_ptr<AdDefinition>>& definitions);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }

    // Every cell back to -1, then each item i of the definition at its
    // rounded position (clamped into the grid); a later item wins.
    void Fill(const AdLocatorDefinition& definition);
    // The item index of the cell, -1 outside the grid or for an empty cell.
    int32_t GetItem(int32_t x, int32_t y) const;

    // floor(x + 0.5) from 0 up, ceil(x - 0.5) below: halves round away from 0.
    static int32_t Round(float x);
    // The cell of a definition coordinate: (round(u), 1 - round(v)).
    static void GetCell(const Vector2f& definitionUv, int32_t& x, int32_t& y);
    // A coordinate of the unit square moved into the rectangle c0 - c1.
    static Vector2f MapIntoRectangle(const Vector2f& uv, const Vector2f& c0, const Vector2f& c1);

private:
    int32_t mWidth;
    int32_t mHeight;
    std::vector<int32_t> mCells;
};

} // namespace Ro3
