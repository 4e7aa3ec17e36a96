#pragma once
// A connected group of triangles that carries one copy of a banner, found by
// its texture coordinates: triangles whose uv centroid lies inside the slot's
// rectangle are grouped per unit cell of the uv layer and joined where they
// share a vertex. A least-squares affine map from the patch's texture
// coordinates to its positions turns the banner's rectangle into four
// corners in space.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Ro3 {

class AdUvPatch {
public:
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;

    // The unit cell of a texture coordinate: trunc(t), one less below 0
    // (-1.0 lies in cell -2, 0.999 in cell 0).
    static int32_t GetCell(float t);
    // The mean texture coordinate; the largest float for an empty patch.
    Vector2f GetMeanUv() const;
    // Appends b to a when both lie in one cell and share a vertex (position
    // and coordinate equal byte for byte).
    static bool Merge(AdUvPatch& a, const AdUvPatch& b);
    // The corners (unit-square coordinates, placed in the patch's cell) on
    // the plane that fits the patch best; false, corners untouched, when the
    // fit has no solution (all coordinates on one line).
    static bool FitCorners(const AdUvPatch& patch, const Vector2f uvCorners[4], std::array<Vector3f, 4>& corners);

    // The rectangles of one slot on a triangle list: triangles whose uv
    // centroid (fractional part) lies in the outer corners' box, grouped and
    // merged per cell; every patch of more than one triangle gives the inner
    // corners mapped into space. Indices outside the positions or
    // coordinates skip their triangle.
    static std::vector<std::array<Vector3f, 4>> BuildRectangles(const std::vector<int32_t>& indices,
                                                                const std::vector<Vector3f>& positions,
                                                                const std::vector<Vector2f>& uvs,
                                                                const Vector2f outerCorners[4],
                                                                const Vector2f innerCorners[4]);
};

} // namespace Ro3
