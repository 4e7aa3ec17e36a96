#pragma once
// A box of any orientation: centre, three unit axes perpendicular to each other,
// and the half-size along each axis. Extents of −1 mark a box fitted to no points.
#include "core/math/MathTypes.h"

namespace Ro3 {

struct OrientedBox {
    Vector3f center;
    Vector3f axis[3];
    float extent[3];

    // Centre at the origin, axes along x, y and z, extents 1.
    OrientedBox();

    // The eight corners centre ± e0·A0 ± e1·A1 ± e2·A2.
    static void ComputeVertices(const OrientedBox& box, Vector3f vertices[8]);
    // True unless the point lies beyond some face; a point on a face is inside.
    static bool ContainsPoint(const Vector3f& point, const OrientedBox& box);
};

} // namespace Ro3
