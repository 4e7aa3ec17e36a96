#include "ads/world/AdPolygon.h"

#include <cmath>

namespace Ro3 {

float AdPolygon::PolygonArea(const std::vector<Vector3f>& points)
{
    const auto n = static_cast<int32_t>(points.size());
    if (n < 3)
        return 0.0f;
    float area = 0.0f;
    int32_t i = 1;
    int32_t remaining = n;
    while (remaining >= 4) {
        const Vector3f d0 = points[static_cast<size_t>(i + 1)] - points[0];
        const Vector3f d1 = points[static_cast<size_t>(i + 2)] - points[static_cast<size_t>(i)];
        area += 0.5f * d0.Cross(d1).Length();
        i += 2;
        remaining -= 2;
    }
    if (remaining == 3) {
        const Vector3f d0 = points[static_cast<size_t>(i + 1)] - points[0];
        const Vector3f d1 = points[static_cast<size_t>(i + 1)] - points[static_cast<size_t>(i)];
        area += 0.5f * d0.Cross(d1).Length();
    }
    return area;
}

int32_t AdPolygon::ClassifyPointToPlane(const Vector3f& point, const Plane3f& plane)
{
    const float s = plane.DistanceTo(point);
    if (s > 0.001f)
        return IN_FRONT;
    if (s < -0.001f)
        return BEHIND;
    return ON_PLANE;
}

Vector3f AdPolygon::IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane3f& plane)
{
    Vector3f direction = b - a;
    direction.Normalize();
    const float along = plane.normal.Dot(direction);
    if (along == 0.0f)
        return a;
    const float t = (plane.constant - plane.normal.Dot(a)) / along;
    return a + direction * t;
}

std::vector<Vector3f> AdPolygon::ClipPolygonByPlane(const std::vector<Vector3f>& points, const Plane3f& plane)
{
    std::vector<Vector3f> front;
    if (points.empty())
        return front;
    Vector3f previous = points.back();
    int32_t previousSide = ClassifyPointToPlane(previous, plane);
    for (const Vector3f& point : points) {
        const int32_t side = ClassifyPointToPlane(point, plane);
        if ((side == IN_FRONT && previousSide == BEHIND) || (side == BEHIND && previousSide == IN_FRONT))
            front.push_back(IntersectSegmentPlane(previous, point, plane));
        if (side != BEHIND)
            front.push_back(point);
        previous = point;
        previousSide = side;
    }
    return front;
}

float AdPolygon::SignedScreenArea(const std::vector<Vector2f>& points)
{
    const size_t n = points.size();
    if (n < 3)
        return 0.0f;
    float s = 0.0f;
    for (size_t i = 0; i < n; ++i)
        s += points[i].x * (points[(i + 1) % n].y - points[(i + n - 1) % n].y);
    return s;
}

float AdPolygon::RectangleScreenArea(const Vector2f corners[4])
{
    const float s = corners[0].x * (corners[1].y - corners[3].y) + corners[1].x * (corners[2].y - corners[0].y) +
                    corners[2].x * (corners[3].y - corners[1].y) + corners[3].x * (corners[0].y - corners[2].y);
    return s > 0.0f ? 0.0f : -s / 2.0f;
}

} // namespace Ro3
