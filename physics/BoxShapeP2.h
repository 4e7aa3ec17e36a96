#pragma once
// A box of half extents hx, hy, hz centred on the body origin. Each of its six
// faces can be switched off, so that a point inside is never pushed out through
// it (the skier's boxes use this).
#include "physics/GeometricSchapeP2.h"

namespace Ro3 {

class BoxShapeP2 : public GeometricSchapeP2 {
public:
    enum Face { FACE_POS_X = 0, FACE_POS_Y, FACE_POS_Z, FACE_NEG_X, FACE_NEG_Y, FACE_NEG_Z };

    BoxShapeP2(float hx, float hy, float hz);

    // |x| < hx and |y| < hy and |z| < hz.
    bool IsInside(const Vector3f& point) const override;
    // The 8 corners (bit 0 of the index: +x, bit 1: +y, bit 2: +z) and 24 edges:
    // every corner pair but the 4 space diagonals.
    void BuildProbeMesh(Array<Vector3f>& vertices, Array<int32_t>& edges) const override;
    void ComputeBounds(const Vector3f& position, const Matrix3f& rotation, float bounds[6]) const override;
    // The enabled face nearest to the point, in the order +X, +Y, +Z, -X, -Y, -Z
    // (the earlier face wins a tie); with every face off, depth FLT_MAX along +Y.
    bool GetPointInfo(const Vector3f& point, PointContactP2& out) const override;

    void SetFaceEnabled(int32_t face, bool enabled);
    bool IsFaceEnabled(int32_t face) const;
    float GetHalfExtent(int32_t axis) const { return axis <= 0 ? mHx : (axis == 1 ? mHy : mHz); }

private:
    bool mFaces[6];
    float mHx;
    float mHy;
    float mHz;
};

} // namespace Ro3
