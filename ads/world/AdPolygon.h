#pragma once
// The polygon work of the visibility measure: the area of a convex polygon in
// space, the part of it in front of a plane, and the area a rectangle's
// projected corners cover on the screen (0 when its back side is seen).
#include "core/math/MathTypes.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class AdPolygon {
public:
    enum : int32_t { IN_FRONT = 0, BEHIND = 1, ON_PLANE = 2 };

    // Quadrilaterals (p0, pi, pi+1, pi+2) and a last triangle fan from p0.
    static float PolygonArea(const std::vector<Vector3f>& points);
    static int32_t ClassifyPointToPlane(const Vector3f& point, const Plane3f& plane);
    // Where the line from a towards b meets the plane.
    static Vector3f IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane3f& plane);
    // The points in front of or on the plane, with the crossing points of the
    // edges that pass through it, in order.
    static std::vector<Vector3f> ClipPolygonByPlane(const std::vector<Vector3f>& points, const Plane3f& plane);
    // Twice the signed area of screen points in order (shoelace); a
    // clockwise polygon on the screen (front side) gives a value <= 0.
    static float SignedScreenArea(const std::vector<Vector2f>& points);
    // The screen area of a rectangle's four projected corners: 0 when they
    // run counter-clockwise (its back side is seen).
    static float RectangleScreenArea(const Vector2f corners[4]);
};

} // namespace Ro3
