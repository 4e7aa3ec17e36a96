/*
 * Checks the box and ellipsoid contact shapes, in each shape's own coordinates, against values
 * worked out by hand. GetPointInfo answers from the shape's geometry and works on a freshly built
 * shape. GetPointInfo2 answers from a table of grid cells that Init lays over the bounds, so the
 * table tests call Init with margins first and then compare the two answers or probe the table's
 * edges. Init also fills the probe mesh and the sample counts along its edges. The miss queries at
 * the end are early rejections: true means nothing can touch, and before Init they answer false,
 * which claims nothing.
 */
#include "physics/BoxShapeP2.h"
#include "physics/EllipsoidShapeP2.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace ShapeP2TestLocal {

using namespace Ro3;

namespace {

Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

// The margins the course collision set gives: a quarter of each extent.
void InitWithQuarterMargins(GeometricSchapeP2& shape)
{
    // Bounds are stored as the three minima followed by the three maxima, so axis i spans
    // bounds[i] to bounds[i + 3]. A box with half extent 1 spans 2 and gets a margin of 0.5, which
    // is also the cell size on that axis.
    float bounds[6];
    shape.ComputeBounds(Vector3f(0, 0, 0), Identity(), bounds);
    shape.Init((bounds[3] - bounds[0]) * 0.25f, (bounds[4] - bounds[1]) * 0.25f, (bounds[5] - bounds[2]) * 0.25f);
}

// Inside everywhere, with the box's table: points far out reach cells beyond it.
class EverywhereInsideShape : public BoxShapeP2 {
public:
    // ComputeBounds is not overridden, so the table still covers the box from -1 to 1 plus a
    // margin. With IsInside out of the way, the range check on the cell index is what has to stop
    // a distant point.
    EverywhereInsideShape() : BoxShapeP2(1, 1, 1) {}
    bool IsInside(const Vector3f&) const override { return true; }
};

// A box far from its origin, where float spacing (2 at 2^24) moves the last cell
// centres of the table one cell further than they belong.
class FarOffsetShape : public GeometricSchapeP2 {
public:
    bool IsInside(const Vector3f&) const override { return false; }
    // The mesh stays empty, so Init also has to cope with a shape that has no vertices and no
    // edges.
    void BuildProbeMesh(Array<Vector3f>&, Array<int32_t>&) const override {}
    void ComputeBounds(const Vector3f&, const Matrix3f&, float bounds[6]) const override
    {
        // The two x bounds are neighbouring floats, so cell centres half a unit apart cannot all
        // be represented there and some round up to the next float. The y and z ranges start at 0,
        // where such steps are exact, which confines the rounding to x.
        const float box[6] = {16777216.0f, 0, 0, 16777218.0f, 2, 2};
        for (int i = 0; i < 6; ++i)
            bounds[i] = box[i];
    }
    bool GetPointInfo(const Vector3f& point, PointContactP2& out) const override
    {
        // A hit is reported whatever the point, so the contact itself gives no reason to leave a
        // cell out.
        out = PointContactP2{true, Vector3f(0, 1, 0), point, 1.0f, 0};
        return true;
    }
};

} // namespace

TEST(BoxShapeP2, InsideIsStrict)
{
    BoxShapeP2 box(1.0f, 2.0f, 3.0f);
    struct Case {
        Vector3f point;
        bool inside;
    };
    // A coordinate equal to the half extent counts as outside, on positive and negative faces
    // alike. This matches GetPointInfo, which reports a hit only for a depth above 0.
    const Case cases[] = {{Vector3f(0, 0, 0), true},        {Vector3f(0.999f, 1.999f, 2.999f), true},
                          {Vector3f(1.0f, 0, 0), false},    {Vector3f(0, -2.0f, 0), false},
                          {Vector3f(0, 0, 3.0f), false},    {Vector3f(-0.5f, -1.5f, -2.5f), true},
                          {Vector3f(1.5f, 0, 0), false}};
    for (const Case& c : cases)
        EXPECT_EQ(box.IsInside(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(BoxShapeP2, NearestEnabledFaceWinsAndEarlierFaceWinsTies)
{
    BoxShapeP2 box(1.0f, 1.0f, 1.0f);
    struct Case {
        Vector3f point;
        Vector3f normal;
        float depth;
    };
    // Depth is the half extent minus the coordinate along the face normal. At the centre all six
    // faces tie at 1 and +X wins. At (-0.5, 0.5, 0) the faces -X and +Y tie at 0.5 and +Y wins, so
    // +Y is tried before -X. Changing the order in which faces are tried changes these normals.
    const Case cases[] = {
        {Vector3f(0.75f, 0, 0), Vector3f(1, 0, 0), 0.25f},   {Vector3f(0, -0.75f, 0), Vector3f(0, -1, 0), 0.25f},
        {Vector3f(0, 0, 0.5f), Vector3f(0, 0, 1), 0.5f},     {Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f},
        {Vector3f(0.5f, 0.5f, 0), Vector3f(1, 0, 0), 0.5f},  {Vector3f(-0.5f, 0.5f, 0), Vector3f(0, 1, 0), 0.5f},
        {Vector3f(0, 0, -0.9f), Vector3f(0, 0, -1), 0.1f},   {Vector3f(1.5f, 0, 0), Vector3f(1, 0, 0), -0.5f},
    };
    for (const Case& c : cases) {
        PointContactP2 out{};
        const bool hit = box.GetPointInfo(c.point, out);
        EXPECT_EQ(out.normal, c.normal) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_FLOAT_EQ(out.depth, c.depth);
        // The return value follows the sign of the depth. At x = 1.5 the depth is 1 - 1.5 = -0.5,
        // so the call returns false, yet normal, depth and point have been filled in. The
        // ellipsoid behaves differently and leaves all but the normal alone when the point is
        // outside.
        EXPECT_EQ(hit, c.depth > 0.0f);
        EXPECT_EQ(out.hit, hit);
        EXPECT_EQ(out.point, c.point);
        EXPECT_EQ(out.surfaceId, 0);
    }
}

TEST(BoxShapeP2, FaceSwitchedOffIsNeverReported)
{
    BoxShapeP2 box(1.0f, 2.0f, 1.0f);
    box.SetFaceEnabled(BoxShapeP2::FACE_NEG_Y, false);
    PointContactP2 out{};
    // -0.9 hy: the -Y face would be nearest at depth 0.2.
    EXPECT_TRUE(box.GetPointInfo(Vector3f(0, -1.8f, 0), out));
    EXPECT_NE(out.normal, Vector3f(0, -1, 0));
    // With -Y gone, +Y is 3.8 away and the four side faces tie at depth 1, so the tie rule picks
    // +X.
    EXPECT_EQ(out.normal, Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(out.depth, 1.0f);

    // With no face left to choose, the depth keeps its starting value FLT_MAX and the normal its
    // default of +Y. The call still returns true because FLT_MAX is above 0, so a caller has to
    // expect this depth from a box with all faces off.
    for (int face = 0; face < 6; ++face)
        box.SetFaceEnabled(face, false);
    EXPECT_TRUE(box.GetPointInfo(Vector3f(0.5f, 0.5f, 0.5f), out));
    EXPECT_EQ(out.depth, FLT_MAX);
    EXPECT_EQ(out.normal, Vector3f(0, 1, 0));
}

TEST(BoxShapeP2, BoundsOfARotatedBoxAndUnitInertia)
{
    BoxShapeP2 box(1.0f, 2.0f, 3.0f);
    // A quarter turn about z: world x takes the box's y extent.
    const Matrix3f turn(0, -1, 0, 1, 0, 0, 0, 0, 1);
    float bounds[6];
    box.ComputeBounds(Vector3f(10, 20, 30), turn, bounds);
    // Each world half extent is the sum of the box's half extents weighted by the absolute values
    // in one matrix row. Row 0 gives 2, row 1 gives 1 and row 2 gives 3, so x runs from 10 - 2 to
    // 10 + 2.
    const float expected[6] = {8, 19, 27, 12, 21, 33};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bounds[i], expected[i]) << i;
    EXPECT_EQ(box.GetBoundingRadius(), std::sqrt(14.0f));
    // For unit mass, a solid box has (hy² + hz²) / 3 about x when written with half extents: (4 +
    // 9) / 3. The comparison is exact, so the expected value is formed with the same rounded float
    // for one third.
    EXPECT_EQ(box.GetInertia()(0, 0), 13.0f * 0.33333334f);
    EXPECT_EQ(box.GetInertia()(1, 1), 10.0f * 0.33333334f);
    EXPECT_EQ(box.GetInertia()(2, 2), 5.0f * 0.33333334f);
    EXPECT_EQ(box.GetInertia()(0, 1), 0.0f);
}

TEST(ShapeP2, ProbeMeshesHaveTheirVertexAndEdgeCounts)
{
    BoxShapeP2 box(0.5f, 1.0f, 1.5f);
    EllipsoidShapeP2 ellipsoid(1.0f, 1.0f, 1.0f);
    struct Case {
        GeometricSchapeP2* shape;
        int32_t vertices;
        int32_t edges;
    };
    // Eight corners form 28 pairs, and leaving out the 4 space diagonals gives 24. The ellipsoid
    // has 3 rings of 5 vertices plus 2 poles, which makes 17. Its edges are 15 along the rings, 10
    // between neighbouring rings and 10 to the poles, which makes 35.
    const Case cases[] = {{&box, 8, 24}, {&ellipsoid, 17, 35}};
    for (const Case& c : cases) {
        Array<Vector3f> vertices;
        Array<int32_t> edges;
        // One vertex is already in the list, so the mesh's indices have to start at 1 instead of
        // 0. A mesh that ignored the existing contents would refer to this vertex and fail the
        // lower limit below.
        vertices.Append(Vector3f(9, 9, 9));
        c.shape->BuildProbeMesh(vertices, edges);
        EXPECT_EQ(vertices.GetQuantity(), c.vertices + 1);
        EXPECT_EQ(edges.GetQuantity(), 2 * c.edges);
        std::set<std::pair<int32_t, int32_t>> distinct;
        for (int32_t e = 0; e < edges.GetQuantity() / 2; ++e) {
            // Appended after what the lists held.
            EXPECT_GE(edges[2 * e], 1);
            EXPECT_LE(edges[2 * e + 1], c.vertices);
            // Each pair is put in ascending order first, so an edge listed once in each direction
            // counts as a duplicate and makes the set smaller than the expected count.
            distinct.insert({std::min(edges[2 * e], edges[2 * e + 1]), std::max(edges[2 * e], edges[2 * e + 1])});
        }
        EXPECT_EQ(static_cast<int32_t>(distinct.size()), c.edges);
    }
}

TEST(BoxShapeP2, ProbeEdgesAreBoxEdgesAndFaceDiagonalsInPairOrder)
{
    BoxShapeP2 box(0.5f, 1.0f, 1.5f);
    Array<Vector3f> vertices;
    Array<int32_t> edges;
    box.BuildProbeMesh(vertices, edges);
    // The vertex number encodes the corner: bit 0 picks the sign of x, bit 1 that of y and bit 2
    // that of z. Vertex 5 is binary 101, hence +x, -y, +z.
    EXPECT_EQ(vertices[0], Vector3f(-0.5f, -1.0f, -1.5f));
    EXPECT_EQ(vertices[5], Vector3f(0.5f, -1.0f, 1.5f));
    EXPECT_EQ(vertices[7], Vector3f(0.5f, 1.0f, 1.5f));
    int32_t previous = -1;
    for (int32_t e = 0; e < 24; ++e) {
        const int32_t j = edges[2 * e];
        const int32_t k = edges[2 * e + 1];
        EXPECT_LT(j, k);
        // The exclusive or marks the axes on which two corners differ. One bit set is a box edge,
        // two bits a face diagonal, and all three, 7, a line through the inside of the box.
        EXPECT_NE(j ^ k, 7) << "space diagonal " << j << "-" << k;
        // Since k is below 8, j * 8 + k orders the pairs by j first and then by k. Strict growth
        // rules out duplicates as well as a changed order.
        EXPECT_GT(j * 8 + k, previous);
        previous = j * 8 + k;
    }
    EXPECT_EQ(edges[0], 0);
    EXPECT_EQ(edges[1], 1);
    EXPECT_EQ(edges[46], 6);
    EXPECT_EQ(edges[47], 7);
}

TEST(EllipsoidShapeP2, ProbeMeshIsAGlobeAboutY)
{
    EllipsoidShapeP2 sphere(1.0f, 1.0f, 1.0f);
    Array<Vector3f> vertices;
    Array<int32_t> edges;
    // Unit radii put every vertex at distance 1, so positions can be checked without scaling.
    // Vertices 0 to 4 form the lower ring at 45 degrees below the equator, 5 to 9 the middle one
    // and 10 to 14 the upper one, with the poles at 15 and 16.
    sphere.BuildProbeMesh(vertices, edges);
    // The middle ring (band 2) lies in y = 0 up to float error.
    for (int32_t j = 5; j < 10; ++j)
        EXPECT_NEAR(vertices[j].y, 0.0f, 1e-6f) << j;
    for (int32_t j = 0; j < 5; ++j)
        EXPECT_NEAR(vertices[j].y, -std::sqrt(0.5f), 1e-6f) << j;
    EXPECT_EQ(vertices[15], Vector3f(0, -1, 0));
    EXPECT_EQ(vertices[16], Vector3f(0, 1, 0));
    for (const Vector3f& v : vertices)
        EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
    // First edges: ring 0 to ring 1, then along ring 0; last: along ring 2, ring 2
    // to the upper pole, ring 0 to the lower pole.
    EXPECT_EQ(edges[0], 0);
    EXPECT_EQ(edges[1], 5);
    EXPECT_EQ(edges[2], 0);
    EXPECT_EQ(edges[3], 1);
    // Vertex 14 is the last of the upper ring, so its edge along the ring wraps back to 10 instead
    // of going on to 15, which is a pole. The 35 edges fill 70 entries, and the last three edges
    // start at entry 64.
    const int32_t lastThree[6] = {14, 10, 14, 16, 4, 15};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(edges[64 + i], lastThree[i]) << i;
}

TEST(EllipsoidShapeP2, InsideIsStrictAndBoundsUseTheRadii)
{
    EllipsoidShapeP2 ellipsoid(2.0f, 1.0f, 0.5f);
    struct Case {
        Vector3f point;
        bool inside;
    };
    // The last point lies within the bounding box but not in the ellipsoid: (1.5 / 2)² + 0.8² =
    // 0.5625 + 0.64 = 1.2025, which is above 1.
    const Case cases[] = {{Vector3f(0, 0, 0), true},   {Vector3f(2.0f, 0, 0), false}, {Vector3f(1.99f, 0, 0), true},
                          {Vector3f(0, 0, 0.5f), false}, {Vector3f(0, -0.99f, 0), true}, {Vector3f(1.5f, 0.8f, 0), false}};
    for (const Case& c : cases)
        EXPECT_EQ(ellipsoid.IsInside(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    float bounds[6];
    ellipsoid.ComputeBounds(Vector3f(1, 1, 1), Identity(), bounds);
    const float expected[6] = {-1, 0, 0.5f, 3, 2, 1.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bounds[i], expected[i]) << i;
    // For unit mass, a solid ellipsoid has (b² + c²) / 5 about x: 0.2 * (1 + 0.25). About z the
    // radii 2 and 1 give 0.2 * (4 + 1).
    EXPECT_FLOAT_EQ(ellipsoid.GetInertia()(0, 0), 0.2f * 1.25f);
    EXPECT_FLOAT_EQ(ellipsoid.GetInertia()(2, 2), 0.2f * 5.0f);
}

TEST(EllipsoidShapeP2, NormalsPointOutwardsAlsoOnTheAxesAndAtTheCentre)
{
    EllipsoidShapeP2 ellipsoid(2.0f, 1.0f, 0.5f);
    struct Case {
        Vector3f point;
        Vector3f normal;
    };
    // The centre has no direction of its own, so it falls back to +Y instead of dividing by a zero
    // length. The point at x = -3 lies outside and still gets its outward normal.
    const Case cases[] = {{Vector3f(0, 0, 0), Vector3f(0, 1, 0)},      {Vector3f(1, 0, 0), Vector3f(1, 0, 0)},
                          {Vector3f(0, -0.5f, 0), Vector3f(0, -1, 0)}, {Vector3f(0, 0, 0.2f), Vector3f(0, 0, 1)},
                          {Vector3f(-3, 0, 0), Vector3f(-1, 0, 0)},     {Vector3f(0, 0.9f, 0), Vector3f(0, 1, 0)}};
    for (const Case& c : cases) {
        const Vector3f n = ellipsoid.NormalAt(c.point);
        EXPECT_NEAR(n.x, c.normal.x, 1e-6f) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(n.y, c.normal.y, 1e-6f) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(n.z, c.normal.z, 1e-6f) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    // Off the axes: the gradient direction at the surface point on the ray.
    const Vector3f p(1.0f, 0.5f, 0.1f);
    // Each term is a coordinate divided by its radius, then squared: (1 / 2)², (0.5 / 1)² and (0.1
    // / 0.5)². Dividing p by the root of their sum moves it along its ray onto the surface. The
    // gradient then divides each coordinate by the squared radius: 4, 1 and 0.25.
    const float scale = 1.0f / std::sqrt(0.25f + 0.25f + 0.04f);
    const Vector3f s = p * scale;
    Vector3f gradient(s.x / 4.0f, s.y / 1.0f, s.z / 0.25f);
    gradient.Normalize();
    const Vector3f n = ellipsoid.NormalAt(p);
    EXPECT_NEAR(n.x, gradient.x, 1e-5f);
    EXPECT_NEAR(n.y, gradient.y, 1e-5f);
    EXPECT_NEAR(n.z, gradient.z, 1e-5f);
}

TEST(EllipsoidShapeP2, ContactOfASphereIsTheRadialDepth)
{
    EllipsoidShapeP2 sphere(1.0f, 1.0f, 1.0f);
    struct Case {
        Vector3f point;
        float depth;
    };
    // On a unit sphere the normal is radial, so the depth is 1 minus the distance from the centre.
    // The point (0.3, 0.4, 0) is 0.5 away and has depth 0.5.
    const Case cases[] = {{Vector3f(0.5f, 0, 0), 0.5f}, {Vector3f(0, 0, 0), 1.0f}, {Vector3f(0.3f, 0.4f, 0), 0.5f},
                          {Vector3f(0, -0.9f, 0), 0.1f}};
    for (const Case& c : cases) {
        PointContactP2 out{};
        EXPECT_TRUE(sphere.GetPointInfo(c.point, out));
        EXPECT_NEAR(out.depth, c.depth, 1e-5f) << c.point.x << " " << c.point.y;
        EXPECT_EQ(out.point, c.point);
    }
    // Outside: only the normal is written.
    PointContactP2 out{true, Vector3f(0, 0, 0), Vector3f(7, 7, 7), 5.0f, 3};
    EXPECT_FALSE(sphere.GetPointInfo(Vector3f(2, 0, 0), out));
    EXPECT_NEAR(out.normal.x, 1.0f, 1e-6f);
    EXPECT_EQ(out.point, Vector3f(7, 7, 7));
    EXPECT_EQ(out.depth, 5.0f);
    EXPECT_TRUE(out.hit);
}

TEST(EllipsoidShapeP2, ContactsCastAtMostSevenTimesAndStopWhenTheNormalSettles)
{
    // The rule spelled out with the ellipsoid's own building blocks: cast from
    // the point along the normal, take the normal where the cast lands, stop
    // after the given number of rounds or once the normal moved by less than
    // the threshold (squared).
    const EllipsoidShapeP2 ellipsoid(2.0f, 1.0f, 0.5f);
    // A cast that finds nothing uses up a round and leaves the normal as it was. The new normal is
    // kept before the threshold is tested, so the round that settles still counts. The depth is
    // the way from p to the last landing point, measured along the kept normal.
    auto iterate = [&](const Vector3f& p, int32_t rounds, float threshold) {
        Vector3f normal = ellipsoid.NormalAt(p);
        Vector3f kept = normal;
        Vector3f surface = p;
        for (int32_t i = 0; i < rounds; ++i) {
            if (!ellipsoid.RayHit(p, normal, surface))
                continue;
            const Vector3f next = ellipsoid.NormalAt(surface);
            kept = next;
            if ((normal - next).SquaredLength() < threshold)
                break;
            normal = next;
        }
        return std::make_pair(kept, kept.Dot(surface - p));
    };
    struct Case {
        Vector3f point;
        // Whether the point still moves after six rounds and after seven, or
        // settles within seven by the threshold's margin.
        bool unsettledAfterSeven;
    };
    const Case cases[] = {{Vector3f(-0.32f, 0.69f, 0.04f), true},
                          {Vector3f(0.77f, -0.6f, 0.03f), true},
                          {Vector3f(-0.28f, 0.12f, -0.04f), false},
                          {Vector3f(-0.81f, 0.5f, 0.16f), false}};
    for (const Case& c : cases) {
        const auto seven = iterate(c.point, 7, 0.00001f);
        PointContactP2 out{};
        EXPECT_TRUE(ellipsoid.GetPointInfo(c.point, out));
        // The comparison is exact on purpose: neighbouring round counts and thresholds give depths
        // close to each other, and a tolerance could hide the difference. It also means that
        // reordering the arithmetic in GetPointInfo can fail this test.
        EXPECT_EQ(out.depth, seven.second) << c.point.x;
        EXPECT_EQ(out.normal, seven.first) << c.point.x;
        // Each case tells the rule apart from a plausible other one.
        if (c.unsettledAfterSeven) {
            // For a point still moving, six, seven and eight rounds give different depths, which
            // pins the limit at seven. For a settling point, a threshold ten times smaller or
            // larger changes the depth, which pins the threshold.
            EXPECT_NE(iterate(c.point, 6, 0.00001f).second, seven.second) << c.point.x;
            EXPECT_NE(iterate(c.point, 8, 0.00001f).second, seven.second) << c.point.x;
        } else {
            EXPECT_NE(iterate(c.point, 7, 0.000001f).second, seven.second) << c.point.x;
            EXPECT_NE(iterate(c.point, 7, 0.0001f).second, seven.second) << c.point.x;
        }
    }
}

TEST(GeometricSchapeP2, TableHasSixCellsPerAxisAndEdgeSamples)
{
    BoxShapeP2 box(0.3f, 0.9f, 0.15f);
    InitWithQuarterMargins(box);
    // The table reaches one margin beyond the bounds on both sides: 4 margins of extent plus 2
    // make 6 cells. Rounding in the division can add another cell, so six is a lower limit.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_GE(box.GetCellCount(axis), 6);
    EXPECT_EQ(box.GetTableSize(), box.GetCellCount(0) * box.GetCellCount(1) * box.GetCellCount(2));
    // The lower x bound is -0.3 and the margin a quarter of 0.6, so the table starts at -0.3 -
    // 0.15.
    EXPECT_FLOAT_EQ(box.GetTableOrigin().x, -0.45f);
    ASSERT_EQ(box.GetProbeVertices().GetQuantity(), 8);
    ASSERT_EQ(box.GetEdgeSampleCounts().GetQuantity(), 24);
    for (int32_t e = 0; e < 24; ++e) {
        const Vector3f& p = box.GetProbeVertices()[box.GetProbeEdges()[2 * e]];
        const Vector3f& q = box.GetProbeVertices()[box.GetProbeEdges()[2 * e + 1]];
        const int32_t n = box.GetEdgeSampleCounts()[e];
        EXPECT_EQ(n, static_cast<int32_t>(std::floor((p - q).Length() / 0.1f))) << e;
        // n interior samples cut an edge into n + 1 equal parts, so neither end point is sampled
        // again.
        EXPECT_EQ(box.GetEdgeSampleSteps()[e], 1.0f / static_cast<float>(n + 1)) << e;
    }
    // Edge 0 runs along x (0.6 m): 6 samples at steps of 1/7... or 5 by float rounding.
    EXPECT_LE(box.GetEdgeSampleCounts()[0], 6);
    EXPECT_GE(box.GetEdgeSampleCounts()[0], 5);
}

TEST(GeometricSchapeP2, TableContactOfABoxGivesTheExactDepth)
{
    BoxShapeP2 flat(1.0f, 0.5f, 2.0f);
    BoxShapeP2 cube(1.0f, 1.0f, 1.0f);
    InitWithQuarterMargins(flat);
    InitWithQuarterMargins(cube);
    // Points whose nearest face is the one nearest to their cell's centre.
    struct Case {
        BoxShapeP2* box;
        Vector3f point;
    };
    // The table settles the face per cell, so a point near a cell border could get another face
    // than the exact answer. The first point falls into the cell of the flat box centred at (0.75,
    // 0.125, 0.5). There +X is nearest at 0.25, before +Y at 0.375, and at the point itself +X is
    // also nearest, at 0.1.
    const Case cases[] = {{&flat, Vector3f(0.9f, 0.1f, 0.3f)},   {&flat, Vector3f(-0.8f, 0.05f, -0.2f)},
                          {&flat, Vector3f(0.1f, 0.45f, 0.2f)},  {&flat, Vector3f(0.2f, -0.4f, -0.3f)},
                          {&flat, Vector3f(0.6f, 0.0f, 0.6f)},   {&cube, Vector3f(0.1f, 0.2f, 0.9f)},
                          {&cube, Vector3f(-0.3f, 0.1f, -0.6f)}, {&cube, Vector3f(0.1f, -0.95f, 0.3f)}};
    for (const Case& c : cases) {
        const Vector3f& p = c.point;
        PointContactP2 exact{};
        PointContactP2 table{};
        ASSERT_TRUE(c.box->GetPointInfo(p, exact));
        ASSERT_TRUE(c.box->GetPointInfo2(p, table)) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(table.normal, exact.normal) << p.x << " " << p.y << " " << p.z;
        // The depth has to be that of the point and not of the cell centre. For the first case the
        // centre's depth is 0.25, and the point lies 0.15 further along the normal, which leaves
        // 0.1.
        EXPECT_NEAR(table.depth, exact.depth, 1e-6f) << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(table.hit);
        EXPECT_EQ(table.point, p);
    }
    PointContactP2 untouched{false, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 42.0f, 0};
    // A point on the face is not inside, so the lookup returns false before it writes anything.
    EXPECT_FALSE(flat.GetPointInfo2(Vector3f(1.0f, 0, 0), untouched));
    EXPECT_EQ(untouched.depth, 42.0f);
}

TEST(GeometricSchapeP2, EllipsoidCellsWithTheirCentreOutsideGiveNoHit)
{
    EllipsoidShapeP2 sphere(1.0f, 1.0f, 1.0f);
    InitWithQuarterMargins(sphere);
    // (0.6, 0.6, 0.1) is inside; its cell centre (0.75, 0.75, 0.25) is outside.
    PointContactP2 out{};
    ASSERT_TRUE(sphere.IsInside(Vector3f(0.6f, 0.6f, 0.1f)));
    // The return value says that the point is inside and its cell exists, not that there is a
    // contact. The centre's squared distance is 0.5625 + 0.5625 + 0.0625 = 1.1875, so this cell
    // holds no contact and the call reports a hugely negative depth. Callers have to look at hit
    // as well.
    EXPECT_TRUE(sphere.GetPointInfo2(Vector3f(0.6f, 0.6f, 0.1f), out));
    EXPECT_FALSE(out.hit);
    EXPECT_LT(out.depth, -1.0e30f);
    // Near the centre the table answers a hit along the radial direction.
    EXPECT_TRUE(sphere.GetPointInfo2(Vector3f(0.2f, 0.1f, 0.1f), out));
    EXPECT_TRUE(out.hit);
    EXPECT_GT(out.depth, 0.5f);
}

TEST(GeometricSchapeP2, CellOutsideTheTableIsRefusedAndLogged)
{
    EverywhereInsideShape shape;
    InitWithQuarterMargins(shape);
    const float inf = std::numeric_limits<float>::infinity();
    // The table spans -1.5 to 1.5 in cells of 0.5, so z = -5 would be cell -7. One axis out of
    // range has to be enough for refusal. The huge, infinite and NaN coordinates matter because
    // converting such a float to an integer is undefined in C++.
    const Vector3f points[] = {Vector3f(100, 100, 100), Vector3f(-100, 0, 0), Vector3f(0, 0, -5),
                               Vector3f(1.0e30f, -1.0e30f, 1.0e30f), Vector3f(inf, 0, -inf),
                               Vector3f(std::nanf(""), 0, 0)};
    for (const Vector3f& p : points) {
        // A new capture for each point makes sure that the message comes from this lookup and not
        // from an earlier one.
        LogCapture log;
        PointContactP2 out{false, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 42.0f, 0};
        EXPECT_FALSE(shape.GetPointInfo2(p, out)) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(out.depth, 42.0f);
        EXPECT_TRUE(log.Contains("GeometricSchapeP2: GetPointInfo2 -> mColBoxes out of memory access!"));
    }
}

TEST(GeometricSchapeP2, InitSkipsCentresThatRoundPastTheTable)
{
    LogCapture log;
    FarOffsetShape shape;
    // Init has to get through the misplaced centres without writing past the table. It skips and
    // logs them, and the table itself remains in place.
    shape.Init(0.5f, 0.5f, 0.5f);
    EXPECT_GT(shape.GetTableSize(), 0);
    EXPECT_TRUE(log.Contains("GeometricSchapeP2: Init -> mColBoxes out of memory access!"));
}

TEST(GeometricSchapeP2, MarginsWithoutAUsableTableLeaveItEmpty)
{
    struct Case {
        float margin;
    };
    // The tiny margin would need about 2e9 cells per axis. That count still fits in 32 bits, but
    // the product of three such counts does not. NaN fails every ordered comparison, so a plain
    // test for margin <= 0 would let it through.
    const Case cases[] = {{0.0f}, {-1.0f}, {1.0e-9f}, {std::nanf("")}};
    for (const Case& c : cases) {
        LogCapture log;
        BoxShapeP2 box(1, 1, 1);
        box.Init(c.margin, c.margin, c.margin);
        EXPECT_EQ(box.GetTableSize(), 0) << c.margin;
        EXPECT_TRUE(log.Contains("give no usable contact table")) << c.margin;
        PointContactP2 out{};
        // The point is inside the box, so the empty table is the reason for the refusal. The probe
        // mesh does not depend on the margins and is built all the same.
        EXPECT_FALSE(box.GetPointInfo2(Vector3f(0.5f, 0, 0), out));
        EXPECT_EQ(box.GetProbeVertices().GetQuantity(), 8);
    }
}

} // namespace ShapeP2TestLocal

namespace ShapeP2TestLocal {

using namespace Ro3;

TEST(GeometricSchapeP2, ProbesMissOnlyWhenTheProbeSphereClearsTheOtherBox)
{
    BoxShapeP2 probe(0.3f, 0.4f, 1.2f);
    BoxShapeP2 other(1.0f, 2.0f, 3.0f);
    // Nothing is known before both shapes are initialised.
    EXPECT_FALSE(probe.ProbesMiss(Vector3f(100.0f, 0.0f, 0.0f), other));
    EXPECT_FALSE(probe.SegmentMisses(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(101.0f, 0.0f, 0.0f), 0.0f));
    InitWithQuarterMargins(probe);
    // One initialised shape is not enough, since the answer needs the probe's radius and the other
    // shape's box.
    EXPECT_FALSE(probe.ProbesMiss(Vector3f(100.0f, 0.0f, 0.0f), other));
    InitWithQuarterMargins(other);
    // The probe's farthest vertex lies |(0.3, 0.4, 1.2)| = 1.3 from its origin.
    const float corner = Vector3f(0.3f, 0.4f, 1.2f).Length();
    for (int axis = 0; axis < 3; ++axis) {
        const float face = axis == 0 ? 1.0f : (axis == 1 ? 2.0f : 3.0f);
        for (float sign : {1.0f, -1.0f}) {
            Vector3f near(0.0f, 0.0f, 0.0f);
            // Here the probe's sphere just touches the face: on x the origin is at 1 + 1.3 = 2.3.
            // Contact must not count as a miss. At 1 + 2.6 = 3.6 the sphere is clear by its own
            // radius, far more than rounding or a small tolerance could take up.
            near[axis] = sign * (face + corner);
            EXPECT_FALSE(probe.ProbesMiss(near, other)) << axis << " " << sign;
            Vector3f far(0.0f, 0.0f, 0.0f);
            far[axis] = sign * (face + 2.0f * corner);
            EXPECT_TRUE(probe.ProbesMiss(far, other)) << axis << " " << sign;
        }
    }
    // A segment is clear of the box only beyond its margin on some axis.
    EXPECT_TRUE(other.SegmentMisses(Vector3f(1.2f, -5.0f, 0.0f), Vector3f(1.3f, 5.0f, 0.0f), 0.1f));
    EXPECT_FALSE(other.SegmentMisses(Vector3f(1.05f, -5.0f, 0.0f), Vector3f(1.3f, 5.0f, 0.0f), 0.1f));
    EXPECT_FALSE(other.SegmentMisses(Vector3f(-2.0f, 0.0f, 2.9f), Vector3f(2.0f, 0.0f, 2.9f), 0.0f));
    EXPECT_TRUE(other.SegmentMisses(Vector3f(-2.0f, 0.0f, -3.2f), Vector3f(2.0f, 0.0f, -3.1f), 0.0f));
}

} // namespace ShapeP2TestLocal

namespace ShapeP2TestLocal {

using namespace Ro3;

TEST(GeometricSchapeP2, PointsAndBoxesMissOnlyWhereNothingCanBeInside)
{
    BoxShapeP2 box(0.3f, 0.4f, 1.2f);
    EllipsoidShapeP2 ellipsoid(0.7f, 0.2f, 0.45f);
    const Vector3f far(50.0f, 0.0f, 0.0f);
    // Nothing is known before the shape is initialised.
    EXPECT_FALSE(box.PointMisses(far));
    EXPECT_FALSE(box.BoxMisses(far, far, 0.0f));
    InitWithQuarterMargins(box);
    InitWithQuarterMargins(ellipsoid);
    // The casts give both elements the same pointer type, without which the braced list could not
    // be deduced.
    for (const GeometricSchapeP2* shape : {static_cast<const GeometricSchapeP2*>(&box),
                                           static_cast<const GeometricSchapeP2*>(&ellipsoid)}) {
        EXPECT_TRUE(shape->PointMisses(far));
        // A NaN coordinate fails every comparison and so cannot prove a miss on its own axis.
        // Another axis that is clearly outside still can, as y = 50 does in the next check.
        EXPECT_FALSE(shape->PointMisses(Vector3f(NAN, 0.0f, 0.0f)));
        EXPECT_TRUE(shape->PointMisses(Vector3f(NAN, 50.0f, 0.0f)));
        float bounds[6];
        shape->ComputeBounds(Vector3f(0, 0, 0), Identity(), bounds);
        // Points on, just inside and just outside every face, and through the
        // shape on a grid: wherever IsInside holds, the point is not passed over.
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                const float face = bounds[axis + 3 * side];
                for (float step : {-2.0e-3f, -1.0e-6f, 0.0f, 1.0e-6f, 5.0e-4f, 2.0e-3f}) {
                    Vector3f point(0, 0, 0);
                    // The step is counted outwards on both sides, so a negative one lies inside
                    // the shape's box.
                    point[axis] = side == 0 ? face - step : face + step;
                    // A miss is claimed only with some slack: 5e-4 outside the face is still let
                    // through, 2e-3 is not. The limit 1.1e-3 merely separates these two steps. A
                    // box shrunk to a single point has to give the same answer as the point.
                    EXPECT_EQ(shape->PointMisses(point), step > 1.1e-3f) << axis << " " << side << " " << step;
                    EXPECT_EQ(shape->BoxMisses(point, point, 0.0f), step > 1.1e-3f) << axis << " " << side;
                }
            }
        }
        for (int i = 0; i <= 40; ++i) {
            for (int j = 0; j <= 40; ++j) {
                for (int k = 0; k <= 40; ++k) {
                    const Vector3f point(bounds[0] + (bounds[3] - bounds[0]) * (static_cast<float>(i) / 40.0f),
                                         bounds[1] + (bounds[4] - bounds[1]) * (static_cast<float>(j) / 40.0f),
                                         bounds[2] + (bounds[5] - bounds[2]) * (static_cast<float>(k) / 40.0f));
                    // The implication runs one way. Many grid points lie within the bounds but
                    // outside the ellipsoid, and for those PointMisses may answer false. The
                    // assertion ends the test at the first failure, which avoids a flood of
                    // messages from 41³ points.
                    if (shape->IsInside(point)) {
                        ASSERT_FALSE(shape->PointMisses(point)) << point.x << " " << point.y << " " << point.z;
                    }
                }
            }
        }
        // A box misses only when it clears the shape's box by more than the margin.
        const float right = bounds[3];
        EXPECT_TRUE(shape->BoxMisses(Vector3f(right + 0.2f, -1, -1), Vector3f(right + 0.5f, 1, 1), 0.1f));
        EXPECT_FALSE(shape->BoxMisses(Vector3f(right + 0.05f, -1, -1), Vector3f(right + 0.5f, 1, 1), 0.1f));
        EXPECT_FALSE(shape->BoxMisses(Vector3f(-9, -9, -9), Vector3f(9, 9, 9), 0.0f));
        // The box overlaps the shape in x and z and lies below it in y, so being clear on a single
        // axis is enough.
        EXPECT_TRUE(shape->BoxMisses(Vector3f(-9, bounds[1] - 1.0f, -9), Vector3f(9, bounds[1] - 0.5f, 9), 0.0f));
    }
    // The largest sample count of the box's edges: its 2.4 m edges along z
    // hold floor(2.4 / 0.1) = 23 or 24 interior samples.
    int32_t most = 0;
    for (int32_t samples : box.GetEdgeSampleCounts())
        most = std::max(most, samples);
    EXPECT_EQ(box.GetMostEdgeSamples(), most);
    // Face diagonals are edges too. The longest measures sqrt(0.8² + 2.4²), about 2.53, and holds
    // 25 samples, so the edges along z supply just a lower limit here.
    EXPECT_GE(most, 23);
}

} // namespace ShapeP2TestLocal
