/*
 * IsInside, NormalAt and RayHit divide by the radii, which turns the ellipsoid into the unit
 * sphere, and the last two scale their answer back. GetPointInfo turns outside points away with
 * IsInside, then alternates RayHit and NormalAt until the normal settles. The constructor fixes
 * all the state used here and the other methods only read it, so the radii must be positive from
 * the start.
 */
#include "physics/EllipsoidShapeP2.h"

#include <cmath>

namespace Ro3 {

EllipsoidShapeP2::EllipsoidShapeP2(float rx, float ry, float rz)
    : mRx(rx), mRy(ry), mRz(rz), mInverseRx(1.0f / rx), mInverseRy(1.0f / ry), mInverseRz(1.0f / rz), mMeridians(5),
      mBands(4)
{
    // Half the diagonal of the enclosing box, so larger than the largest radius: radii 1, 2, 3
    // give about 3.74.
    mBoundingRadius = std::sqrt(rx * rx + ry * ry + rz * rz);
    // Solid ellipsoid of unit mass: radii 1, 2, 3 give 2.6, 2.0 and 1.0 on the diagonal.
    mInertia = Matrix3f(0.2f * (ry * ry + rz * rz), 0.0f, 0.0f, 0.0f, 0.2f * (rx * rx + rz * rz), 0.0f, 0.0f, 0.0f,
                        0.2f * (rx * rx + ry * ry));
}

bool EllipsoidShapeP2::IsInside(const Vector3f& point) const
{
    const float x = point.x * mInverseRx;
    const float y = point.y * mInverseRy;
    const float z = point.z * mInverseRz;
    return x * x + y * y + z * z < 1.0f;
}

void EllipsoidShapeP2::BuildProbeMesh(Array<Vector3f>& vertices, Array<int32_t>& edges) const
{
    // Edge indices start at what the array already holds, so the mesh can follow others in it.
    const int32_t first = vertices.GetQuantity();
    const int32_t m = mMeridians;
    const int32_t b = mBands;
    const float pi = Mathf::PI;
    for (int32_t i = 1; i <= b - 1; ++i) {
        const float theta = static_cast<float>(i) * pi / static_cast<float>(b);
        // The minus sign puts the first ring lowest, at about -0.71 mRy; the pole edges below rely
        // on that order.
        const float y = -std::cos(theta) * mRy;
        const float sineTheta = std::sin(theta);
        for (int32_t j = 0; j < m; ++j) {
            const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(m);
            vertices.Append(Vector3f(std::cos(phi) * sineTheta * mRx, y, std::sin(phi) * sineTheta * mRz));
        }
    }
    const int32_t lowerPole = first + (b - 1) * m;
    const int32_t upperPole = lowerPole + 1;
    vertices.Append(Vector3f(0.0f, -mRy, 0.0f));
    vertices.Append(Vector3f(0.0f, mRy, 0.0f));

    // Every ring but the last links each vertex to the ring above and to its neighbour; the modulo
    // closes the ring.
    for (int32_t r = 0; r <= b - 3; ++r) {
        for (int32_t j = 0; j < m; ++j) {
            edges.Append(first + r * m + j);
            edges.Append(first + (r + 1) * m + j);
            edges.Append(first + r * m + j);
            edges.Append(first + r * m + (j + 1) % m);
        }
    }
    const int32_t lastRing = first + (b - 2) * m;
    for (int32_t j = 0; j < m; ++j) {
        edges.Append(lastRing + j);
        edges.Append(lastRing + (j + 1) % m);
        edges.Append(lastRing + j);
        edges.Append(upperPole);
        edges.Append(first + j);
        edges.Append(lowerPole);
    }
}

void EllipsoidShapeP2::ComputeBounds(const Vector3f& position, const Matrix3f& rotation, float bounds[6]) const
{
    for (int k = 0; k < 3; ++k) {
        // Reach of the turned box, which is cautious: a unit sphere turned 45 degrees about z gets
        // 1.41 along x, not 1.
        const float reach = std::fabs(rotation(k, 0)) * mRx + std::fabs(rotation(k, 1)) * mRy +
                            std::fabs(rotation(k, 2)) * mRz;
        bounds[k] = position[k] - reach;
        bounds[k + 3] = position[k] + reach;
    }
}

Vector3f EllipsoidShapeP2::NormalAt(const Vector3f& point) const
{
    Vector3f u(point.x / mRx, point.y / mRy, point.z / mRz);
    u.Normalize();
    static const Vector3f kAxes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    int32_t axis = -1;
    if (std::fabs(u.x) > 0.1f)
        axis = 0;
    else if (std::fabs(u.y) > 0.1f)
        axis = 1;
    else if (std::fabs(u.z) > 0.1f)
        axis = 2;
    // Only the zero vector has no component above 0.1: the exact centre.
    if (axis < 0)
        return Vector3f(0.0f, 1.0f, 0.0f);
    // The first auxiliary axis is the one u leans on most often; when u runs
    // along it (a point on a coordinate axis) the tangent u × h vanishes, and
    // the next axis gives the same normal instead of the zero vector.
    Vector3f t1 = u.Cross(kAxes[axis]);
    for (int32_t tries = 1; tries < 3 && t1.Length() <= 0.000001f; ++tries)
        t1 = u.Cross(kAxes[(axis + tries) % 3]);
    Vector3f t2 = u.Cross(t1);
    t1.Normalize();
    t2.Normalize();
    // Scaled sphere tangents stay tangent to the ellipsoid, while a scaled normal would not stay
    // perpendicular, hence the two tangents. Since t1 × (u × t1) points along u, the result faces
    // outward.
    t1 = Vector3f(t1.x * mRx, t1.y * mRy, t1.z * mRz);
    t2 = Vector3f(t2.x * mRx, t2.y * mRy, t2.z * mRz);
    Vector3f normal = t1.Cross(t2);
    normal.Normalize();
    return normal;
}

bool EllipsoidShapeP2::RayHit(const Vector3f& point, const Vector3f& direction, Vector3f& hit) const
{
    const Vector3f p(point.x / mRx, point.y / mRy, point.z / mRz);
    const Vector3f d(direction.x / mRx, direction.y / mRy, direction.z / mRz);
    const float qa = d.Dot(d);
    const float qb = 2.0f * p.Dot(d);
    const float qc = p.Dot(p) - 1.0f;
    const float discriminant = qb * qb - 4.0f * qa * qc;
    if (discriminant < 0.0f)
        return false;
    // Scaling leaves t unchanged. Radii 2, 1, 1 with point and direction (1, 0, 0) give 0.25t² +
    // 0.5t - 0.75 = 0, so t = 1 and the hit is (2, 0, 0).
    const float t = (std::sqrt(discriminant) - qb) / (2.0f * qa);
    const Vector3f scaled = p + d * t;
    hit = Vector3f(scaled.x * mRx, scaled.y * mRy, scaled.z * mRz);
    return true;
}

bool EllipsoidShapeP2::GetPointInfo(const Vector3f& point, PointContactP2& out) const
{
    Vector3f normal = NormalAt(point);
    out.normal = normal;
    // Leaving the depth alone matters to Init: a cell centre outside keeps its -FLT_MAX, so
    // GetPointInfo2 finds no hit from that cell.
    if (!IsInside(point))
        return false;
    Vector3f surface = point;
    for (int32_t iteration = 0; iteration < 7; ++iteration) {
        if (!RayHit(point, normal, surface))
            continue;
        const Vector3f next = NormalAt(surface);
        out.normal = next;
        // Normals within about 0.18 degrees of each other count as settled.
        if ((normal - next).SquaredLength() < 0.00001f)
            break;
        normal = next;
    }
    const float depth = out.normal.Dot(surface - point);
    out.hit = depth > 0.0f;
    // The queried point is stored, not the surface point, because GetPointInfo2 measures its shift
    // from here.
    out.point = point;
    out.depth = depth;
    out.surfaceId = 0;
    return out.hit;
}

} // namespace Ro3
