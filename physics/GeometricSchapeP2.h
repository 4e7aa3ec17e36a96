#pragma once
// The collision shape of a rigid body, in the body's own coordinates: whether a
// point lies inside, the penetration contact of a point, the world box at a
// pose, and a wire mesh of probe points and probe edges that stands for the
// shape when it is tested against other shapes and the terrain.
//
// Init tabulates the contact of the cell centres of a small 3D grid over the
// shape's box (widened by margins), so that GetPointInfo2 answers a point from
// its cell's contact extended as a plane through the cell instead of solving
// the contact again.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "physics/PointContactP2.h"

#include <cstdint>

namespace Ro3 {

class GeometricSchapeP2 {
public:
    GeometricSchapeP2();
    virtual ~GeometricSchapeP2();
    GeometricSchapeP2(const GeometricSchapeP2&) = delete;
    GeometricSchapeP2& operator=(const GeometricSchapeP2&) = delete;

    // Strictly inside: a point on the surface is outside.
    virtual bool IsInside(const Vector3f& point) const = 0;
    // Appends the probe vertices and the probe edges (pairs of vertex indices).
    virtual void BuildProbeMesh(Array<Vector3f>& vertices, Array<int32_t>& edges) const = 0;
    // The world box (minimum x, y, z, then maximum x, y, z) at a pose.
    virtual void ComputeBounds(const Vector3f& position, const Matrix3f& rotation, float bounds[6]) const = 0;
    // The exact contact of a point; true on a hit (depth > 0).
    virtual bool GetPointInfo(const Vector3f& point, PointContactP2& out) const = 0;

    // Builds the contact table over the shape's box widened by the margins on
    // both sides of each axis, and the probe mesh with its edge samples. Called
    // once, before the first collision test; a second call starts afresh. Margins
    // that give no usable table (not positive, more than 1024 cells on an axis
    // or 2^20 cells in all) are logged and leave the table empty.
    void Init(float marginX, float marginY, float marginZ);
    // False (out untouched) for a point outside the shape, or one whose cell lies
    // outside the table (logged). Otherwise the cell's contact moved to the
    // point along its normal, and true, also when that contact is no hit.
    bool GetPointInfo2(const Vector3f& point, PointContactP2& out) const;

    // True when no probe point or edge sample of this shape, with the shape's
    // origin at `origin` in the other shape's space and turned by a matrix close
    // to a rotation, can lie inside the other shape: a sphere around the origin
    // that holds this probe mesh misses the other shape's box. False until both
    // shapes are initialised. Relies on IsInside holding only inside the box
    // that ComputeBounds gives at the origin without rotation.
    bool ProbesMiss(const Vector3f& origin, const GeometricSchapeP2& other) const
    {
        if (mProbeReach < 0.0f || other.mProbeReach < 0.0f)
            return false;
        const float* box = other.mLocalBounds;
        return origin.x + mProbeReach < box[0] || origin.x - mProbeReach > box[3] ||
               origin.y + mProbeReach < box[1] || origin.y - mProbeReach > box[4] ||
               origin.z + mProbeReach < box[2] || origin.z - mProbeReach > box[5];
    }
    // True when every point within `margin` of the segment from a to b (in this
    // shape's space) lies outside this shape's box; false before Init.
    bool SegmentMisses(const Vector3f& a, const Vector3f& b, float margin) const
    {
        if (mProbeReach < 0.0f)
            return false;
        for (int axis = 0; axis < 3; ++axis) {
            const float low = a[axis] < b[axis] ? a[axis] : b[axis];
            const float high = a[axis] < b[axis] ? b[axis] : a[axis];
            if (high + margin < mLocalBounds[axis] || low - margin > mLocalBounds[axis + 3])
                return true;
        }
        return false;
    }
    // True when the point lies clear of this shape's box at the origin by more
    // than rounding could move IsInside's answer, so that IsInside is false
    // there; false before Init. A NaN coordinate never counts as clear.
    bool PointMisses(const Vector3f& point) const
    {
        return mProbeReach >= 0.0f &&
               (point.x < mClearBounds[0] || point.x > mClearBounds[3] || point.y < mClearBounds[1] ||
                point.y > mClearBounds[4] || point.z < mClearBounds[2] || point.z > mClearBounds[5]);
    }
    // True when the box from low to high, widened by the margin, lies clear of
    // this shape's box as PointMisses sees it; false before Init.
    bool BoxMisses(const Vector3f& low, const Vector3f& high, float margin) const
    {
        if (mProbeReach < 0.0f)
            return false;
        for (int axis = 0; axis < 3; ++axis)
            if (high[axis] + margin < mClearBounds[axis] || low[axis] - margin > mClearBounds[axis + 3])
                return true;
        return false;
    }
    // The largest interior sample count of any probe edge; 0 before Init.
    int32_t GetMostEdgeSamples() const { return mMostEdgeSamples; }
    float GetBoundingRadius() const { return mBoundingRadius; }
    // The inertia tensor for unit mass, in the shape's axes.
    const Matrix3f& GetInertia() const { return mInertia; }
    const Array<Vector3f>& GetProbeVertices() const { return mProbeVertices; }
    const Array<int32_t>& GetProbeEdges() const { return mProbeEdges; }
    // Per probe edge: the number of interior samples n and the step 1 / (n + 1).
    const Array<int32_t>& GetEdgeSampleCounts() const { return mEdgeSampleCounts; }
    const Array<float>& GetEdgeSampleSteps() const { return mEdgeSampleSteps; }
    int32_t GetTableSize() const { return mTableSize; }
    int32_t GetCellCount(int32_t axis) const { return mCellCounts[axis < 0 ? 0 : (axis > 2 ? 2 : axis)]; }
    const Vector3f& GetTableOrigin() const { return mTableOrigin; }
    // The table record of a cell index, or null outside the table.
    const PointContactP2* GetTableRecord(int32_t index) const;

protected:
    float mBoundingRadius;
    Matrix3f mInertia;

private:
    // The table index of a point; may lie outside the table.
    int64_t CellIndex(const Vector3f& point) const;

    Array<float> mEdgeSampleSteps;
    Array<int32_t> mEdgeSampleCounts;
    Array<int32_t> mProbeEdges;
    Array<Vector3f> mProbeVertices;
    float mInverseCellSize[3];
    int32_t mCellCounts[3];
    Vector3f mTableOrigin;
    PointContactP2* mColBoxes;
    int32_t mTableSize;
    // Set by Init: the box at the origin without rotation, and the radius of a
    // sphere around the origin that holds every probe vertex with room for a
    // turning matrix a little off a rotation (negative before Init).
    float mLocalBounds[6];
    float mProbeReach;
    // The local box widened by a millimetre and a millionth of its reach.
    float mClearBounds[6];
    int32_t mMostEdgeSamples;
};

} // namespace Ro3
