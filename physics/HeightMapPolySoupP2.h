#pragma once
// The terrain of the game's own physics: triangles copied from a track's
// collision soup, kept in a quadtree over the horizontal plane (x and z), that
// answers what lies under or over a point: the surface height and normal, and
// the penetration contact of a point. Every query projects vertically: a point
// is matched to the triangle whose horizontal projection contains it.
//
// Lifecycle: AddTriangles one or more times, Build once, then queries. Leaves
// lie nine levels below the root, so a leaf covers 1/512 of the root square's
// side and a triangle is listed in every leaf whose square it overlaps.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "physics/HeightMapNodesP2.h"
#include "physics/PointContactP2.h"
#include "physics/RayQueryP2.h"

#include <cstdint>

namespace Ro3 {

class PolySoup;

class HeightMapPolySoupP2 : public RayQueryP2 {
public:
    // The leaf entries (a triangle listed in a leaf) one build may make: 16
    // times the leaves. A track's triangles are listed in a few leaves each,
    // about a million entries for a large track; a triangle as large as the
    // terrain is listed in all 262,144 leaves, and a few thousand such would
    // take minutes and gigabytes.
    static constexpr int64_t DEFAULT_LEAF_ENTRY_BUDGET = 1 << 22;

    HeightMapPolySoupP2();
    ~HeightMapPolySoupP2() override;
    HeightMapPolySoupP2(const HeightMapPolySoupP2&) = delete;
    HeightMapPolySoupP2& operator=(const HeightMapPolySoupP2&) = delete;

    // Copies the soup's triangles whose material index is the given one (callers
    // find it with PolySoup::GetMaterialIndex); the soup is not referenced
    // afterwards. Triangles with a degenerate horizontal projection are dropped
    // silently; downward-facing ones are logged and kept. Triangles with a vertex
    // index outside the soup's vertices, without a material entry, or with a
    // coordinate that is not finite, or whose normal or projection inverse is
    // not finite (coordinates so large that their products overflow), are
    // skipped and logged (one line per reason and call, with the count).
    void AddTriangles(const PolySoup& soup, int32_t materialIndex);
    // Squares the bounds in x and z around their centre, builds the tree from
    // every triangle added so far and gives every missing child an empty leaf.
    // Logs a progress line on the "physics" category (debug level) after
    // triangles 0, 1000, 2000, ... A build that would make more leaf entries
    // than the budget is refused with a line: false, and the tree is left with
    // empty leaves only, so that every query answers no surface.
    bool Build();
    // For the next Build; at least 0.
    void SetLeafEntryBudget(int64_t budget) { mLeafEntryBudget = budget < 0 ? 0 : budget; }
    int64_t GetLeafEntryBudget() const { return mLeafEntryBudget; }
    // Leaf entries in the tree.
    int64_t GetLeafEntryCount() const { return mLeafEntries; }

    // The surface height at the point's x and z. Exact: from the first triangle
    // of the leaf that contains the point, with its normal and surface id; 0.0
    // with the outputs untouched when none does. Not exact: from the leaf's
    // plane (-FLT_MAX in an empty leaf).
    float GetHeight(const Vector3f& point, Vector3f& normal, int32_t& surfaceId, bool exact) const;
    // The exact surface point straight under or over the origin; direction,
    // distance and filter are ignored. A surface at exactly 0.0 counts as none.
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f& direction, float maximumDistance,
                 int32_t filter) const override;
    // True when the point lies below the surface of the first triangle under it
    // (out filled, in world space); false with out untouched when no triangle is.
    bool GetPointInfo(const Vector3f& point, PointContactP2& out) const;
    // The leaf holding the point, with its square; both y values are the leaf
    // plane's height at the square's centre. Null before Build.
    const HeightMapLeafP2* GetLeafBounds(const Vector3f& point, Vector3f& minimum, Vector3f& maximum) const;

    int32_t GetTriangleCount() const { return mTriangleCount; }
    const Array<HeightMapTriangleP2*>& GetTriangles() const { return mTriangles; }
    const Array<Vector3f>& GetVertices() const { return mVertices; }
    const Vector3f& GetBoundsMinimum() const { return mBoundsMinimum; }
    const Vector3f& GetBoundsMaximum() const { return mBoundsMaximum; }
    const HeightMapNodeP2* GetRoot() const { return mRoot; }
    // Leaves in the tree (for statistics and tests).
    int32_t CountLeaves() const;

private:
    struct LeafStatistics {
        uint32_t leaves;
        uint32_t triangles;
        double error;
    };

    HeightMapNodeP2* TakeNode();
    HeightMapLeafP2* TakeLeaf();
    // Frees every node block and the free lists.
    void ReleaseNodes();
    // A fresh root over the current bounds.
    void MakeRoot();
    void Insert(HeightMapNodeP2* node, HeightMapTriangleP2* triangle, const Vector3f& minimum,
                const Vector3f& maximum, int32_t depth);
    void FillEmptyChildren(HeightMapNodeP2* node);
    void GatherStatistics(const HeightMapCellP2* cell, LeafStatistics& statistics) const;
    const HeightMapLeafP2* Descend(const Vector3f& point) const;
    bool TriangleOverlapsSquare(const HeightMapTriangleP2& triangle, const Vector3f& minimum,
                                const Vector3f& maximum) const;
    bool PointInTriangle(const HeightMapTriangleP2& triangle, const Vector3f& point) const;
    const Vector3f& Vertex(const HeightMapTriangleP2& triangle, int32_t corner) const
    {
        return mVertices[triangle.vertex[corner]];
    }

    Array<Vector3f> mVertices;
    Array<HeightMapLeafP2*> mFreeLeaves;
    Array<HeightMapNodeP2*> mFreeNodes;
    Array<HeightMapLeafP2*> mLeafBlocks;
    Array<HeightMapNodeP2*> mNodeBlocks;
    int32_t mLeafLevel;
    int32_t mTriangleCount;
    Vector3f mBoundsMaximum;
    Vector3f mBoundsMinimum;
    HeightMapNodeP2* mRoot;
    Array<HeightMapTriangleP2*> mTriangles;
    int64_t mLeafEntryBudget;
    int64_t mLeafEntries;
    // Set when an insertion would pass the budget: the build stops.
    bool mOverBudget;
};

} // namespace Ro3
