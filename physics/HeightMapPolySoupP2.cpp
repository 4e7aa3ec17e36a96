/*
 * Builds a quadtree over the horizontal plane from copied triangles and answers vertical height,
 * ray and contact queries from it. AddTriangles filters the source and grows the bounds, Build
 * makes those bounds square and pushes the triangles down into the leaf squares they overlap, and
 * a query walks from the root to one leaf and tests that leaf's list. The split points are fixed
 * from the bounds when the tree is made, so triangles have to be added before Build. Nodes and
 * leaves lie in blocks that are freed together, which keeps the pointers between them valid until
 * ReleaseNodes.
 */
#include "physics/HeightMapPolySoupP2.h"

#include "core/scene/PolySoup.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Ro3 {

namespace {

// Nodes come from blocks of this many, handed out from free lists.
constexpr int32_t kNodeBlockSize = 1000;
// More than one block: refilling an empty list appends 1000 pointers.
constexpr int32_t kFreeListRoom = 1100;
// Children of nodes at this depth or deeper are leaves.
constexpr int32_t kLeafLevel = 8;

// The inverse of rows (m00, m01), (m10, m11), or the zero matrix when the
// determinant is 0.000001 or less in magnitude.
Matrix2f Inverse2(float m00, float m01, float m10, float m11)
{
    // For a triangle's edges this is twice the signed area of its horizontal projection, so edges
    // of 0.001 and 0.0005 at a right angle give 0.0000005 and count as singular.
    const float determinant = m00 * m11 - m01 * m10;
    // Written as a negated comparison so that a NaN determinant takes this way out too.
    if (!(std::fabs(determinant) > 0.000001f))
        return Matrix2f();
    const float scale = 1.0f / determinant;
    return Matrix2f(scale * m11, scale * -m01, scale * -m10, scale * m00);
}

// Whether segment A0 A1 crosses segment B0 B1 in x and z. A singular system
// gives the zero inverse and so s = t = 0: parallel segments count as crossing.
bool SegmentsCross(const Vector3f& a0, const Vector3f& a1, const Vector3f& b0, const Vector3f& b1)
{
    // Example in (x, z): A from (0, 0) to (2, 0) and B from (1, -1) to (1, 1) give r = (1, -1) and
    // t = s = 0.5, a crossing in the middle of both.
    const Vector3f a = a1 - a0;
    const Vector3f b = b1 - b0;
    const Vector3f r = b0 - a0;
    // t·a − s·b = B0 − A0.
    const Matrix2f inverse = Inverse2(a.x, -b.x, a.z, -b.z);
    const float t = inverse(0, 0) * r.x + inverse(0, 1) * r.z;
    const float s = inverse(1, 0) * r.x + inverse(1, 1) * r.z;
    // Both ends are inclusive, so segments that merely touch at an end point count as crossing.
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// These values let GetHeight treat an empty leaf like a full one: at y = 10 its plane formula
// gives 10 + (-FLT_MAX - 10) / 1, which rounds to -FLT_MAX.
HeightMapLeafP2::HeightMapLeafP2()
    : HeightMapCellP2(true), triangles(0, 4), d(-FLT_MAX), fitError(0.0f), planeNormal(0, 1, 0), surfaceId(0)
{
}

// The bounds start inside out, so the first kept triangle replaces both ends on each axis. The
// root stays null until Build, and the queries test for that.
HeightMapPolySoupP2::HeightMapPolySoupP2()
    : mVertices(0, 3000), mFreeLeaves(kFreeListRoom, 100), mFreeNodes(kFreeListRoom, 100), mLeafBlocks(0, 16),
      mNodeBlocks(0, 16), mLeafLevel(kLeafLevel), mTriangleCount(0), mBoundsMaximum(-FLT_MAX, -FLT_MAX, -FLT_MAX),
      mBoundsMinimum(FLT_MAX, FLT_MAX, FLT_MAX), mRoot(nullptr), mTriangles(0, 1000),
      mLeafEntryBudget(DEFAULT_LEAF_ENTRY_BUDGET), mLeafEntries(0), mOverBudget(false)
{
}

HeightMapPolySoupP2::~HeightMapPolySoupP2()
{
    // Each triangle is a separate allocation owned by this list. Leaves hold plain pointers to it,
    // so one that is listed in many leaves is still deleted once.
    for (HeightMapTriangleP2* triangle : mTriangles)
        delete triangle;
    ReleaseNodes();
}

// Frees the tree but not the triangles or vertices. The leaf entry count is left as it is, so a
// caller that goes on using the object has to reset it, as Build does.
void HeightMapPolySoupP2::ReleaseNodes()
{
    for (HeightMapLeafP2* block : mLeafBlocks)
        delete[] block;
    for (HeightMapNodeP2* block : mNodeBlocks)
        delete[] block;
    mLeafBlocks.SetQuantity(0);
    mNodeBlocks.SetQuantity(0);
    // The free lists point into the blocks just deleted; an entry left here would be handed out
    // again by TakeLeaf or TakeNode.
    mFreeLeaves.SetQuantity(0);
    mFreeNodes.SetQuantity(0);
    mRoot = nullptr;
}

void HeightMapPolySoupP2::MakeRoot()
{
    // The centre set below does not follow later changes of the bounds, which is why Build squares
    // them before it calls this.
    mRoot = TakeNode();
    *mRoot = HeightMapNodeP2();
    // The split point Insert uses at depth 0, so that descent and insertion agree.
    mRoot->centre = mBoundsMinimum + (mBoundsMaximum - mBoundsMinimum) / 2.0f;
}

// Hands out a node in whatever state it has; the callers assign a fresh HeightMapNodeP2 before
// linking it.
HeightMapNodeP2* HeightMapPolySoupP2::TakeNode()
{
    if (mFreeNodes.GetQuantity() == 0) {
        HeightMapNodeP2* block = new HeightMapNodeP2[kNodeBlockSize];
        mNodeBlocks.Append(block);
        // The list is emptied from its end, so filling it backwards hands out block[0] first and
        // then its neighbours in memory.
        for (int32_t i = kNodeBlockSize - 1; i >= 0; --i)
            mFreeNodes.Append(&block[i]);
    }
    const int32_t last = mFreeNodes.GetQuantity() - 1;
    HeightMapNodeP2* node = mFreeNodes[last];
    mFreeNodes.SetQuantity(last);
    return node;
}

// Unlike nodes, leaves are not reset by the callers. They rely on the constructed state, which
// holds because a used leaf is not put back on the free list: it goes away with its whole block.
HeightMapLeafP2* HeightMapPolySoupP2::TakeLeaf()
{
    if (mFreeLeaves.GetQuantity() == 0) {
        HeightMapLeafP2* block = new HeightMapLeafP2[kNodeBlockSize];
        mLeafBlocks.Append(block);
        for (int32_t i = kNodeBlockSize - 1; i >= 0; --i) {
            block[i].triangles.Reserve(4, false);
            mFreeLeaves.Append(&block[i]);
        }
    }
    const int32_t last = mFreeLeaves.GetQuantity() - 1;
    HeightMapLeafP2* leaf = mFreeLeaves[last];
    mFreeLeaves.SetQuantity(last);
    return leaf;
}

// Each kept triangle gets three vertices of its own, even where the soup shares them, so its
// indices are consecutive and independent of the soup's numbering. May be called again for another
// soup or material; vertices, triangles and bounds accumulate.
void HeightMapPolySoupP2::AddTriangles(const PolySoup& soup, int32_t materialIndex)
{
    const Array<Vector3f>& vertices = soup.GetVertices();
    const Array<PolySoupTriangle>& triangles = soup.GetTriangles();
    const Array<int32_t>& materials = soup.GetTriangleMaterials();
    const int32_t vertexCount = vertices.GetQuantity();
    int32_t withoutMaterial = 0;
    int32_t badIndex = 0;
    int32_t notFinite = 0;
    int32_t normalNotFinite = 0;
    for (int32_t i = 0; i < triangles.GetQuantity(); ++i) {
        // The material list can be shorter than the triangle list, so this test has to come before
        // materials[i] is read. These triangles are counted whatever material was asked for.
        if (i >= materials.GetQuantity()) {
            ++withoutMaterial;
            continue;
        }
        if (materials[i] != materialIndex)
            continue;
        const PolySoupTriangle& source = triangles[i];
        bool indicesInside = true;
        for (int corner = 0; corner < 3; ++corner)
            if (source.vertex[corner] < 0 || source.vertex[corner] >= vertexCount)
                indicesInside = false;
        if (!indicesInside) {
            ++badIndex;
            continue;
        }
        const Vector3f t0 = vertices[source.vertex[0]];
        const Vector3f t1 = vertices[source.vertex[1]];
        const Vector3f t2 = vertices[source.vertex[2]];
        // Has to happen before the bounds grow: a single infinite coordinate would make every
        // split point useless.
        if (!IsFinite(t0) || !IsFinite(t1) || !IsFinite(t2)) {
            ++notFinite;
            continue;
        }
        const Vector3f e1 = t1 - t0;
        const Vector3f e2 = t2 - t0;
        const Matrix2f projectionInverse = Inverse2(e1.x, e2.x, e1.z, e2.z);
        // Coordinates so far out that their products overflow (near 1e20 and
        // beyond) leave no usable normal or plane: heights and rays would be NaN.
        const Vector3f cross = (t0 - t1).Cross(t1 - t2);
        Vector3f normal = cross;
        normal.Normalize();
        // The squared length is tested as well as the normal, because dividing by an overflowed
        // length could leave zeros that pass as finite. The dot product is the plane distance that
        // Insert stores in a leaf.
        if (!std::isfinite(cross.SquaredLength()) || !std::isfinite(normal.Dot(t0)) ||
            !std::isfinite(projectionInverse(0, 0)) || !std::isfinite(projectionInverse(0, 1)) ||
            !std::isfinite(projectionInverse(1, 0)) || !std::isfinite(projectionInverse(1, 1))) {
            ++normalNotFinite;
            continue;
        }

        const int32_t first = mVertices.GetQuantity();
        mVertices.Append(t0);
        mVertices.Append(t1);
        mVertices.Append(t2);
        // A triangle seen edge-on from above answers no height; its vertices stay.
        const Matrix2f zero;
        // Inverse2 returns exactly the default matrix for a singular projection, so a byte
        // comparison is enough. Skipping here keeps the triangle out of the count, the bounds and
        // the tree, and with that keeps normals without a y part away from the division in
        // GetHeight.
        if (std::memcmp(&projectionInverse, &zero, sizeof(Matrix2f)) == 0)
            continue;

        HeightMapTriangleP2* triangle = new HeightMapTriangleP2();
        triangle->vertex[0] = first;
        triangle->vertex[1] = first + 1;
        triangle->vertex[2] = first + 2;
        triangle->surfaceId = 0;
        triangle->projectionInverse = projectionInverse;
        triangle->normal = normal;
        // Height is unaffected by the facing, as the sign cancels in GetHeight's division by n.y.
        // The sign of the depth in GetPointInfo does follow the normal.
        if (triangle->normal.y < 0.0f) {
            LogError("HeightMapPolySoupP2::AddTriangles() downward Normal");
            LogError("Vertex 1 %f, %f, %f", t0.x, t0.y, t0.z);
            LogError("Vertex 2 %f, %f, %f", t1.x, t1.y, t1.z);
            LogError("Vertex 3 %f, %f, %f", t2.x, t2.y, t2.z);
        }
        ++mTriangleCount;
        for (int k = 0; k < 3; ++k) {
            triangle->boundsMinimum[k] = std::fmin(std::fmin(t0[k], t1[k]), t2[k]);
            triangle->boundsMaximum[k] = std::fmax(std::fmax(t0[k], t1[k]), t2[k]);
            if (triangle->boundsMinimum[k] < mBoundsMinimum[k])
                mBoundsMinimum[k] = triangle->boundsMinimum[k];
            if (triangle->boundsMaximum[k] > mBoundsMaximum[k])
                mBoundsMaximum[k] = triangle->boundsMaximum[k];
        }
        mTriangles.Append(triangle);
    }
    if (withoutMaterial > 0)
        LogError("HeightMapPolySoupP2::AddTriangles: %d triangles without a material entry skipped", withoutMaterial);
    if (badIndex > 0)
        LogError("HeightMapPolySoupP2::AddTriangles: %d triangles with a vertex index outside the %d vertices skipped",
                 badIndex, vertexCount);
    if (notFinite > 0)
        LogError("HeightMapPolySoupP2::AddTriangles: %d triangles with a coordinate that is not finite skipped",
                 notFinite);
    if (normalNotFinite > 0)
        LogError("HeightMapPolySoupP2::AddTriangles: %d triangles whose normal is not finite skipped",
                 normalNotFinite);
}

// Meant to run once: the triangles are inserted from the first one on, so a second call would list
// them again in the tree that already exists.
bool HeightMapPolySoupP2::Build()
{
    const float hx = (mBoundsMaximum.x - mBoundsMinimum.x) / 2.0f;
    const float hz = (mBoundsMaximum.z - mBoundsMinimum.z) / 2.0f;
    // The shorter side grows to the longer one about its own centre. Bounds of 0 to 100 in x and 0
    // to 40 in z give hx = 50 and hz = 20, and z becomes -30 to 70.
    if (hz < hx) {
        const float centre = (mBoundsMinimum.z + mBoundsMaximum.z) / 2.0f;
        mBoundsMinimum.z = centre - hx;
        mBoundsMaximum.z = centre + hx;
    } else {
        const float centre = (mBoundsMinimum.x + mBoundsMaximum.x) / 2.0f;
        mBoundsMinimum.x = centre - hz;
        mBoundsMaximum.x = centre + hz;
    }
    if (mRoot == nullptr)
        MakeRoot();
    mOverBudget = false;
    const uint32_t count = static_cast<uint32_t>(mTriangles.GetQuantity());
    for (uint32_t i = 0; i < count; ++i) {
        Insert(mRoot, mTriangles[static_cast<int32_t>(i)], mBoundsMinimum, mBoundsMaximum, 0);
        if (mOverBudget) {
            LogErrorTo(gLogPhysics,
                       "HeightMapPolySoupP2::Build: triangle %u of %u takes the leaf entries past the budget of "
                       "%lld; the terrain is refused and answers no surface",
                       i, count, static_cast<long long>(mLeafEntryBudget));
            // Nothing of a refused tree stays: its lists may hold gigabytes.
            ReleaseNodes();
            // The new root below gets four empty leaves, which hold no entries. They let queries
            // end in an empty list instead of needing a refused state of their own.
            mLeafEntries = 0;
            MakeRoot();
            FillEmptyChildren(mRoot);
            return false;
        }
        // Counting walks the whole tree: only for a line that will be written.
        if (i % 1000 == 0 && gLogPhysics.level >= LOG_DEBUG) {
            // During the build missing children are still null and are skipped, so these figures
            // cover leaves that hold triangles.
            LeafStatistics statistics{0, 0, 0.0};
            GatherStatistics(mRoot, statistics);
            const double leaves = statistics.leaves;
            LogDebugTo(gLogPhysics, "%u/%u leaves: %u avgtriangles: %f avgerror %f", i, count, statistics.leaves,
                       leaves > 0 ? statistics.triangles / leaves : 0.0, leaves > 0 ? statistics.error / leaves : 0.0);
        }
    }
    // From here on every child slot is filled, so a descent ends in a leaf for any point.
    FillEmptyChildren(mRoot);
    return true;
}

// Lists the triangle in each leaf below this node whose square it overlaps, creating nodes on the
// way. The bounds are not stored in the nodes but recomputed by halving at each level, so the root
// call has to pass the same bounds that MakeRoot used.
void HeightMapPolySoupP2::Insert(HeightMapNodeP2* node, HeightMapTriangleP2* triangle, const Vector3f& minimum,
                                 const Vector3f& maximum, int32_t depth)
{
    const Vector3f half = (maximum - minimum) / 2.0f;
    // Testing the flag here unwinds all levels of the recursion once the budget is passed.
    for (int32_t i = 0; i < 4 && !mOverBudget; ++i) {
        // In a square from 0 to 100, child 2 covers x from 0 to 50 and z from 50 to 100.
        Vector3f childMinimum((i & 1) ? minimum.x + half.x : minimum.x, minimum.y,
                              (i & 2) ? minimum.z + half.z : minimum.z);
        // The y range shrinks towards the lower bound at each level, which has no effect: neither
        // the overlap test nor the descent reads y.
        const Vector3f childMaximum(childMinimum.x + half.x, minimum.y + half.y, childMinimum.z + half.z);
        if (!TriangleOverlapsSquare(*triangle, childMinimum, childMaximum))
            continue;
        HeightMapCellP2* child = node->children[i];
        if (child == nullptr) {
            if (depth < mLeafLevel) {
                HeightMapNodeP2* inner = TakeNode();
                *inner = HeightMapNodeP2();
                inner->parent = node;
                // The same split that the recursive call computes from these bounds. If the two
                // differed, a point near the border could descend into a leaf that does not list
                // its triangle.
                inner->centre = childMinimum + (childMaximum - childMinimum) / 2.0f;
                node->children[i] = inner;
                Insert(inner, triangle, childMinimum, childMaximum, depth + 1);
            } else {
                // Counted before the entry is made: with a budget of 3 the fourth entry stops the
                // build.
                if (++mLeafEntries > mLeafEntryBudget) {
                    mOverBudget = true;
                    return;
                }
                HeightMapLeafP2* leaf = TakeLeaf();
                leaf->parent = node;
                node->children[i] = leaf;
                // The first triangle to arrive sets the leaf's plane and surface id. Later ones
                // are only appended, so insertion order decides what an inexact height query
                // returns.
                leaf->surfaceId = triangle->surfaceId;
                leaf->triangles.Append(triangle);
                leaf->planeNormal = triangle->normal;
                leaf->d = triangle->normal.Dot(Vertex(*triangle, 0));
                float error = 0.0f;
                // Corner 0 defines d, so only the other two can deviate; as the plane is the
                // triangle's own, what remains is rounding.
                for (int corner = 1; corner < 3; ++corner) {
                    const float deviation = std::fabs(triangle->normal.Dot(Vertex(*triangle, corner)) - leaf->d);
                    if (deviation > error)
                        error = deviation;
                }
                leaf->fitError = error;
            }
        } else if (!child->isLeaf) {
            Insert(static_cast<HeightMapNodeP2*>(child), triangle, childMinimum, childMaximum, depth + 1);
        } else {
            if (++mLeafEntries > mLeafEntryBudget) {
                mOverBudget = true;
                return;
            }
            static_cast<HeightMapLeafP2*>(child)->triangles.Append(triangle);
        }
    }
}

// An empty leaf can hang at any depth and then stands for the whole empty quarter. The loop
// variable refers to the slot itself, so assigning it links the leaf.
void HeightMapPolySoupP2::FillEmptyChildren(HeightMapNodeP2* node)
{
    for (HeightMapCellP2*& child : node->children) {
        if (child == nullptr) {
            HeightMapLeafP2* leaf = TakeLeaf();
            leaf->parent = node;
            child = leaf;
        } else if (!child->isLeaf) {
            FillEmptyChildren(static_cast<HeightMapNodeP2*>(child));
        }
    }
}

void HeightMapPolySoupP2::GatherStatistics(const HeightMapCellP2* cell, LeafStatistics& statistics) const
{
    if (cell == nullptr)
        return;
    if (cell->isLeaf) {
        const HeightMapLeafP2* leaf = static_cast<const HeightMapLeafP2*>(cell);
        ++statistics.leaves;
        // Sums list entries, so a triangle found in five leaves counts five times.
        statistics.triangles += static_cast<uint32_t>(leaf->triangles.GetQuantity());
        statistics.error += std::fabs(leaf->fitError);
        return;
    }
    for (const HeightMapCellP2* child : static_cast<const HeightMapNodeP2*>(cell)->children)
        GatherStatistics(child, statistics);
}

// Walks the whole tree on each call. Empty leaves are included once Build has added them, and the
// result is 0 while there is no root.
int32_t HeightMapPolySoupP2::CountLeaves() const
{
    LeafStatistics statistics{0, 0, 0.0};
    GatherStatistics(mRoot, statistics);
    return static_cast<int32_t>(statistics.leaves);
}

// Expresses the point as T0 + u·e1 + w·e2 in x and z, ignoring y. With e1 = (2, 0) and e2 = (0,
// 4), an offset of (1, 1) gives u = 0.5 and w = 0.25, whose sum of 0.75 is inside. Edges are
// inclusive, so a point on a shared edge belongs to both triangles.
bool HeightMapPolySoupP2::PointInTriangle(const HeightMapTriangleP2& triangle, const Vector3f& point) const
{
    const Vector3f& t0 = Vertex(triangle, 0);
    const float dx = point.x - t0.x;
    const float dz = point.z - t0.z;
    const Matrix2f& inverse = triangle.projectionInverse;
    const float u = inverse(0, 0) * dx + inverse(0, 1) * dz;
    const float w = inverse(1, 0) * dx + inverse(1, 1) * dz;
    return u >= 0.0f && w >= 0.0f && u <= 1.0f && w <= 1.0f && u + w <= 1.0f;
}

// Goes from cheap to costly: apart by bounding box, a triangle corner in the square, a square
// corner in the triangle, and last crossing edges, for a sliver that passes through with no corner
// of either inside the other. Borders are inclusive, so a triangle on a split line is listed on
// both sides.
bool HeightMapPolySoupP2::TriangleOverlapsSquare(const HeightMapTriangleP2& triangle, const Vector3f& minimum,
                                                 const Vector3f& maximum) const
{
    if (triangle.boundsMaximum.x < minimum.x || triangle.boundsMinimum.x > maximum.x ||
        triangle.boundsMaximum.z < minimum.z || triangle.boundsMinimum.z > maximum.z)
        return false;
    for (int corner = 0; corner < 3; ++corner) {
        const Vector3f& v = Vertex(triangle, corner);
        if (v.x >= minimum.x && v.x <= maximum.x && v.z >= minimum.z && v.z <= maximum.z)
            return true;
    }
    Vector3f corners[4];
    for (int k = 0; k < 4; ++k) {
        corners[k] = Vector3f((k & 1) ? maximum.x : minimum.x, 0.0f, (k & 2) ? maximum.z : minimum.z);
        if (PointInTriangle(triangle, corners[k]))
            return true;
    }
    for (int edge = 0; edge < 3; ++edge) {
        const Vector3f& a0 = Vertex(triangle, edge);
        const Vector3f& a1 = Vertex(triangle, (edge + 1) % 3);
        // Taken in sequence, these corners give the two sides of constant z and both diagonals.
        // That is enough, as the edge has both ends outside the square: coming in through a side
        // of constant x, it leaves through one of constant z or crosses the diagonals on its way
        // to the opposite side.
        for (int k = 0; k < 4; ++k)
            if (SegmentsCross(a0, a1, corners[k], corners[(k + 1) % 4]))
                return true;
    }
    return false;
}

// A point exactly on a centre line goes to the low side. There is no bounds test: a point outside
// the terrain ends in a leaf at the border, where the exact queries then find no triangle
// containing it.
const HeightMapLeafP2* HeightMapPolySoupP2::Descend(const Vector3f& point) const
{
    const HeightMapCellP2* cell = mRoot;
    while (cell != nullptr && !cell->isLeaf) {
        const HeightMapNodeP2* node = static_cast<const HeightMapNodeP2*>(cell);
        cell = node->children[(point.x > node->centre.x ? 1 : 0) + (point.z > node->centre.z ? 2 : 0)];
    }
    return static_cast<const HeightMapLeafP2*>(cell);
}

float HeightMapPolySoupP2::GetHeight(const Vector3f& point, Vector3f& normal, int32_t& surfaceId, bool exact) const
{
    const HeightMapLeafP2* leaf = Descend(point);
    if (exact) {
        if (leaf == nullptr)
            return 0.0f;
        for (const HeightMapTriangleP2* triangle : leaf->triangles) {
            if (!PointInTriangle(*triangle, point))
                continue;
            const Vector3f& n = triangle->normal;
            normal = n;
            surfaceId = triangle->surfaceId;
            // Moves the point vertically onto the plane. For n = (0.6, 0.8, 0) through the origin
            // and the point (4, 10, 0), n · p is 10.4, so the height is 10 - 10.4 / 0.8 = -3.
            return point.y + (n.Dot(Vertex(*triangle, 0)) - n.Dot(point)) / n.y;
        }
        return 0.0f;
    }
    if (leaf == nullptr)
        return -FLT_MAX;
    // No containment test here: the leaf's plane is extended over its whole square, and an empty
    // leaf still writes its upward normal and surface id 0.
    normal = leaf->planeNormal;
    surfaceId = leaf->surfaceId;
    return point.y + (leaf->d - leaf->planeNormal.Dot(point)) / leaf->planeNormal.y;
}

bool HeightMapPolySoupP2::CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const
{
    // Local outputs keep out unchanged on a miss.
    Vector3f normal(0, 1, 0);
    int32_t surfaceId = 0;
    const float height = GetHeight(origin, normal, surfaceId, true);
    if (height == 0.0f)
        return false;
    out.point = Vector3f(origin.x, height, origin.z);
    out.normal = normal;
    out.surfaceId = surfaceId;
    return true;
}

// The first triangle containing the point decides, even if another in the list would report a hit.
// In that case out is filled although the result may be false.
bool HeightMapPolySoupP2::GetPointInfo(const Vector3f& point, PointContactP2& out) const
{
    const HeightMapLeafP2* leaf = Descend(point);
    if (leaf == nullptr)
        return false;
    for (const HeightMapTriangleP2* triangle : leaf->triangles) {
        if (!PointInTriangle(*triangle, point))
            continue;
        out.surfaceId = triangle->surfaceId;
        out.normal = triangle->normal;
        // Distance along the normal, not vertically: a flat surface at y = 5 and a point at y = 3
        // give 2. A point exactly on the surface has depth 0 and is no hit.
        out.depth = triangle->normal.Dot(Vertex(*triangle, 0) - point);
        out.hit = out.depth > 0.0f;
        out.point = point;
        return out.hit;
    }
    return false;
}

const HeightMapLeafP2* HeightMapPolySoupP2::GetLeafBounds(const Vector3f& point, Vector3f& minimum,
                                                        Vector3f& maximum) const
{
    minimum = mBoundsMinimum;
    maximum = mBoundsMaximum;
    const HeightMapCellP2* cell = mRoot;
    // Makes the same comparisons as Descend while narrowing the square; the two have to stay
    // alike.
    while (cell != nullptr && !cell->isLeaf) {
        const HeightMapNodeP2* node = static_cast<const HeightMapNodeP2*>(cell);
        const bool highX = point.x > node->centre.x;
        const bool highZ = point.z > node->centre.z;
        if (highX)
            minimum.x = node->centre.x;
        else
            maximum.x = node->centre.x;
        if (highZ)
            minimum.z = node->centre.z;
        else
            maximum.z = node->centre.z;
        cell = node->children[(highX ? 1 : 0) + (highZ ? 2 : 0)];
    }
    if (cell == nullptr)
        return nullptr;
    Vector3f normal(0, 1, 0);
    int32_t surfaceId = 0;
    // The square's centre descends to this same leaf, so GetHeight below evaluates this leaf's
    // plane. In an empty leaf both y values become -FLT_MAX.
    const Vector3f centre((minimum.x + maximum.x) / 2.0f, 0.0f, (minimum.z + maximum.z) / 2.0f);
    minimum.y = maximum.y = GetHeight(centre, normal, surfaceId, false);
    return static_cast<const HeightMapLeafP2*>(cell);
}

} // namespace Ro3
