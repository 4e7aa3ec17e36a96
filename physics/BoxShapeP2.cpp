/*
 * Answers geometric questions about a box from its three half extents. Points and probe corners
 * are in the box's own frame; ComputeBounds alone takes a pose. Switching a face off changes what
 * GetPointInfo answers, but not IsInside, the probe mesh or the bounds.
 */
#include "physics/BoxShapeP2.h"

#include <cfloat>
#include <cmath>

namespace Ro3 {

BoxShapeP2::BoxShapeP2(float hx, float hy, float hz) : mFaces{true, true, true, true, true, true}, mHx(hx), mHy(hy), mHz(hz)
{
    // The distance from the centre to a corner.
    mBoundingRadius = std::sqrt(hx * hx + hy * hy + hz * hz);
    // With half extents, a solid box's inertia per unit of mass about x is (hy² + hz²) / 3, and
    // likewise for y and z.
    const float third = 0.33333334f;
    mInertia = Matrix3f((hy * hy + hz * hz) * third, 0.0f, 0.0f, 0.0f, (hx * hx + hz * hz) * third, 0.0f, 0.0f, 0.0f,
                        (hx * hx + hy * hy) * third);
}

bool BoxShapeP2::IsInside(const Vector3f& point) const
{
    return std::fabs(point.x) < mHx && std::fabs(point.y) < mHy && std::fabs(point.z) < mHz;
}

void BoxShapeP2::BuildProbeMesh(Array<Vector3f>& vertices, Array<int32_t>& edges) const
{
    // The array may already hold vertices, so the edge indices start after them.
    const int32_t first = vertices.GetQuantity();
    for (int32_t i = 0; i < 8; ++i)
        vertices.Append(Vector3f((i & 1) ? mHx : -mHx, (i & 2) ? mHy : -mHy, (i & 4) ? mHz : -mHz));
    for (int32_t j = 0; j < 7; ++j) {
        for (int32_t k = j + 1; k < 8; ++k) {
            // Corners whose three bits all differ, such as 1 and 6 (1 ^ 6 = 7), span a space
            // diagonal. Face diagonals stay in: 28 pairs less 4 leave 24.
            if ((j ^ k) == 7)
                continue;
            edges.Append(first + j);
            edges.Append(first + k);
        }
    }
}

void BoxShapeP2::ComputeBounds(const Vector3f& position, const Matrix3f& rotation, float bounds[6]) const
{
    for (int k = 0; k < 3; ++k) {
        // The farthest any corner gets along world axis k. Absolute values make each half extent
        // add to it whatever the rotation's signs.
        const float reach = std::fabs(rotation(k, 0)) * mHx + std::fabs(rotation(k, 1)) * mHy +
                            std::fabs(rotation(k, 2)) * mHz;
        bounds[k] = position[k] - reach;
        bounds[k + 3] = position[k] + reach;
    }
}

bool BoxShapeP2::GetPointInfo(const Vector3f& point, PointContactP2& out) const
{
    static const Vector3f kNormals[6] = {Vector3f(1, 0, 0),  Vector3f(0, 1, 0),  Vector3f(0, 0, 1),
                                         Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)};
    // Same order as kNormals and Face. Inside the box all six are positive: with mHx = 2 and x =
    // 1.5, +X gives 0.5 and -X gives 3.5.
    const float depths[6] = {mHx - point.x, mHy - point.y, mHz - point.z,
                             mHx + point.x, mHy + point.y, mHz + point.z};
    float depth = FLT_MAX;
    Vector3f normal(0.0f, 1.0f, 0.0f);
    for (int face = 0; face < 6; ++face) {
        if (mFaces[face] && depths[face] < depth) {
            depth = depths[face];
            normal = kNormals[face];
        }
    }
    // Only enabled faces count, so being beyond a disabled face does not by itself prevent a hit.
    // The other fields are filled on a miss too.
    out.hit = depth > 0.0f;
    out.normal = normal;
    out.point = point;
    out.depth = depth;
    out.surfaceId = 0;
    return out.hit;
}

void BoxShapeP2::SetFaceEnabled(int32_t face, bool enabled)
{
    if (face >= 0 && face < 6)
        mFaces[face] = enabled;
}

bool BoxShapeP2::IsFaceEnabled(int32_t face) const
{
    return face >= 0 && face < 6 && mFaces[face];
}

} // namespace Ro3
