#pragma once
// An ellipsoid of radii rx, ry, rz along the body axes, centred on the body
// origin. Its probe mesh is a globe of 5 meridians and 4 latitude bands about
// the y axis: three rings of five vertices and the two poles.
#include "physics/GeometricSchapeP2.h"

namespace Ro3 {

class EllipsoidShapeP2 : public GeometricSchapeP2 {
public:
    EllipsoidShapeP2(float rx, float ry, float rz);

    // (x/rx)² + (y/ry)² + (z/rz)² < 1, with the inverse radii.
    bool IsInside(const Vector3f& point) const override;
    // 17 vertices and 35 edges.
    void BuildProbeMesh(Array<Vector3f>& vertices, Array<int32_t>& edges) const override;
    // The box of the ellipsoid's own box at the pose.
    void ComputeBounds(const Vector3f& position, const Matrix3f& rotation, float bounds[6]) const override;
    // The contact at the surface point whose normal passes through the point,
    // found by up to 7 rounds of casting from the point along the normal. The
    // normal is written also for a point outside (then false and nothing else).
    bool GetPointInfo(const Vector3f& point, PointContactP2& out) const override;

    // The outward normal where the ray from the centre through the point meets
    // the surface; (0, 1, 0) at the exact centre.
    Vector3f NormalAt(const Vector3f& point) const;
    // Where the ray from the point along the direction leaves the ellipsoid
    // (the far root); false when the line misses it.
    bool RayHit(const Vector3f& point, const Vector3f& direction, Vector3f& hit) const;

    float GetRadius(int32_t axis) const { return axis <= 0 ? mRx : (axis == 1 ? mRy : mRz); }

private:
    float mRx;
    float mRy;
    float mRz;
    float mInverseRx;
    float mInverseRy;
    float mInverseRz;
    int32_t mMeridians;
    int32_t mBands;
};

} // namespace Ro3
