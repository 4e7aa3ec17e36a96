#pragma once
// The records of the terrain quadtree: its triangles, its inner nodes and its
// leaves. They only make sense inside HeightMapPolySoupP2.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

// One kept triangle; its vertices are the terrain's own copies.
struct HeightMapTriangleP2 {
    int32_t vertex[3];
    // Always 0; copied into query results.
    int32_t surfaceId;
    // Inverse of the matrix with rows (e1.x, e2.x) and (e1.z, e2.z), e1 = T1 − T0,
    // e2 = T2 − T0: maps a horizontal offset from T0 to the triangle's (u, w).
    Matrix2f projectionInverse;
    // normalise((T0 − T1) × (T1 − T2)).
    Vector3f normal;
    Vector3f boundsMinimum;
    Vector3f boundsMaximum;
};

struct HeightMapNodeP2;

// What inner nodes and leaves share, so that a child slot can hold either.
struct HeightMapCellP2 {
    explicit HeightMapCellP2(bool leaf) : isLeaf(leaf), parent(nullptr) {}
    bool isLeaf;
    HeightMapNodeP2* parent;
};

// Child i covers the quarter of the node's square with x above the centre when
// bit 0 of i is set and z above the centre when bit 1 is set.
struct HeightMapNodeP2 : HeightMapCellP2 {
    HeightMapNodeP2() : HeightMapCellP2(false), centre(0, 0, 0), children{nullptr, nullptr, nullptr, nullptr} {}
    Vector3f centre;
    HeightMapCellP2* children[4];
};

struct HeightMapLeafP2 : HeightMapCellP2 {
    HeightMapLeafP2();
    // Every triangle overlapping the leaf's square, in insertion order; not owned.
    Array<HeightMapTriangleP2*> triangles;
    // The plane of the first triangle: normal · p = d; -FLT_MAX in an empty leaf.
    float d;
    float fitError;
    Vector3f planeNormal;
    int32_t surfaceId;
};

} // namespace Ro3
