/*
 * Checks HeightMapPolySoupP2, which sorts the triangles of a PolySoup into a square quadtree over
 * x and z and answers heights, ray hits and point contacts from it. The usual path is a soup made
 * with SoupBuilder, AddTriangles, which filters by material and skips bad triangles, then Build,
 * then queries. Heights are read in two ways: the exact one looks for the first added triangle
 * containing the point, the other takes the plane of the leaf. With no surface the first answers 0
 * and the second -FLT_MAX. LogCapture has to exist before the step whose log lines are checked.
 */
#include "physics/HeightMapPolySoupP2.h"

#include "core/objects/Ptr.h"
#include "core/scene/PolySoup.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace HeightMapPolySoupP2TestLocal {

using namespace Ro3;

namespace {

// A soup built in code: quads of two upward triangles, at a fixed height or on a plane.
class SoupBuilder {
public:
    // The order fixes the material indices: physTrack is 0, the default of Triangle and Quad, and
    // physOffroad is 1.
    SoupBuilder() : soup(new PolySoup())
    {
        soup->GetMaterialNames().Append(String("physTrack"));
        soup->GetMaterialNames().Append(String("physOffroad"));
    }

    // Each triangle brings its own three vertices, with none shared, so a quad adds six to the
    // vertex totals checked below. One material entry goes in per triangle to keep the two lists
    // parallel; a test that wants them uneven appends to the triangle list directly.
    void Triangle(const Vector3f& a, const Vector3f& b, const Vector3f& c, int32_t material = 0)
    {
        const int32_t first = soup->GetVertices().GetQuantity();
        soup->GetVertices().Append(a);
        soup->GetVertices().Append(b);
        soup->GetVertices().Append(c);
        soup->GetTriangles().Append(PolySoupTriangle{{first, first + 1, first + 2}});
        soup->GetTriangleMaterials().Append(material);
    }

    // Heights y0 + slope · z over the square [x0, x1] × [z0, z1].
    void Quad(float x0, float z0, float x1, float z1, float y0, int32_t material = 0, float slope = 0.0f)
    {
        auto at = [&](float x, float z) { return Vector3f(x, y0 + slope * z, z); };
        // The corner order makes (b - a) × (c - a) point up: on a flat quad the edges are (0, 0,
        // dz) and (dx, 0, 0), whose cross product is (0, dz · dx, 0). This needs x1 > x0 and z1 >
        // z0. Swapping two corners gives a downward triangle, which AddTriangles logs.
        Triangle(at(x0, z0), at(x0, z1), at(x1, z0), material);
        Triangle(at(x1, z1), at(x1, z0), at(x0, z1), material);
    }

    Ptr<PolySoup> soup;
};

// Returns the exact height and throws away the normal and surface, which start with arbitrary
// values. A result of 0 can mean no surface as well as a surface at height 0.
float ExactHeight(const HeightMapPolySoupP2& terrain, float x, float z)
{
    Vector3f normal(9, 9, 9);
    int32_t surface = 7;
    return terrain.GetHeight(Vector3f(x, 0.0f, z), normal, surface, true);
}

} // namespace

TEST(HeightMapPolySoupP2, BoundsAreMadeSquareAroundTheirCentre)
{
    struct Case {
        float x1;
        float z1;
        Vector3f minimum;
        Vector3f maximum;
    };
    // The shorter side grows to the length of the longer about its own centre: for 100 by 20 the z
    // centre is 10, and 10 ± 50 gives -40 to 60. The height range is left alone, and a square
    // terrain keeps its bounds.
    const Case cases[] = {{100.0f, 20.0f, Vector3f(0, 1, -40), Vector3f(100, 1, 60)},
                          {20.0f, 100.0f, Vector3f(-40, 1, 0), Vector3f(60, 1, 100)},
                          {30.0f, 30.0f, Vector3f(0, 1, 0), Vector3f(30, 1, 30)}};
    for (const Case& c : cases) {
        SoupBuilder builder;
        builder.Quad(0, 0, c.x1, c.z1, 1.0f);
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*builder.soup, 0);
        terrain.Build();
        EXPECT_EQ(terrain.GetBoundsMinimum(), c.minimum) << c.x1 << "x" << c.z1;
        EXPECT_EQ(terrain.GetBoundsMaximum(), c.maximum) << c.x1 << "x" << c.z1;
        EXPECT_EQ(terrain.GetRoot()->centre.x, (c.minimum.x + c.maximum.x) / 2);
        EXPECT_EQ(terrain.GetRoot()->centre.z, (c.minimum.z + c.maximum.z) / 2);
    }
}

TEST(HeightMapPolySoupP2, LeavesLieNineLevelsDown)
{
    SoupBuilder builder;
    builder.Quad(0, 0, 64, 64, 2.0f);
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    terrain.Build();
    Vector3f minimum;
    Vector3f maximum;
    // Nine halvings of 64 give leaves 64 / 512 = 0.125 wide, so this point's leaf runs from 10.25
    // to 10.375 in x.
    const HeightMapLeafP2* leaf = terrain.GetLeafBounds(Vector3f(10.3f, 0, 20.7f), minimum, maximum);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(maximum.x - minimum.x, 64.0f / 512.0f);
    EXPECT_EQ(maximum.z - minimum.z, 64.0f / 512.0f);
    EXPECT_LE(minimum.x, 10.3f);
    EXPECT_GE(maximum.x, 10.3f);
    EXPECT_FLOAT_EQ(minimum.y, 2.0f);
    EXPECT_EQ(minimum.y, maximum.y);
    int depth = 0;
    // The root is the cell without a parent, so the number of steps up from the leaf is the leaf's
    // depth.
    for (const HeightMapCellP2* cell = leaf; cell->parent != nullptr; cell = cell->parent)
        ++depth;
    EXPECT_EQ(depth, 9);
    // Every inner node has four children after the build: 4^9 leaves.
    EXPECT_EQ(terrain.CountLeaves(), 262144);
}

TEST(HeightMapPolySoupP2, PointOnADividingLineDescendsIntoTheLowerQuadrant)
{
    struct Case {
        bool leftFirst;
        float height;
    };
    // The leaf below the line lists the triangles on both sides (closed
    // overlap), so the first added containing the point answers.
    const Case cases[] = {{true, 1.0f}, {false, 2.0f}};
    for (const Case& c : cases) {
        SoupBuilder builder;
        if (c.leftFirst) {
            builder.Quad(0, 0, 50, 100, 1.0f);
            builder.Quad(50, 0, 100, 100, 2.0f);
        } else {
            builder.Quad(50, 0, 100, 100, 2.0f);
            builder.Quad(0, 0, 50, 100, 1.0f);
        }
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*builder.soup, 0);
        terrain.Build();
        ASSERT_EQ(terrain.GetRoot()->centre.x, 50.0f);
        Vector3f minimum;
        Vector3f maximum;
        // x = 50 is the root's dividing line; the descent goes to the left, so the leaf ends at
        // the line instead of starting there.
        terrain.GetLeafBounds(Vector3f(50.0f, 0, 30.0f), minimum, maximum);
        EXPECT_EQ(maximum.x, 50.0f);
        EXPECT_FLOAT_EQ(ExactHeight(terrain, 50.0f, 30.0f), c.height) << c.leftFirst;
        // Away from the line only one quad contains the point, so the order of adding no longer
        // matters.
        EXPECT_FLOAT_EQ(ExactHeight(terrain, 49.0f, 30.0f), 1.0f);
        EXPECT_FLOAT_EQ(ExactHeight(terrain, 51.0f, 30.0f), 2.0f);
    }
}

TEST(HeightMapPolySoupP2, FirstAddedTriangleContainingThePointWins)
{
    SoupBuilder builder;
    builder.Quad(0, 0, 10, 10, 3.0f, 0);
    builder.Quad(-20, -20, 20, 20, 1.0f, 1);
    HeightMapPolySoupP2 both;
    // The same soup is added once per material, and the order of the calls decides which surface
    // wins where they overlap. At (5, 5) the track at 3 hides the offroad at 1; at (15, 5) only
    // the offroad quad is there.
    both.AddTriangles(*builder.soup, builder.soup->GetMaterialIndex(String("physTrack")));
    both.AddTriangles(*builder.soup, builder.soup->GetMaterialIndex(String("physOffroad")));
    both.Build();
    EXPECT_EQ(both.GetTriangleCount(), 4);
    EXPECT_FLOAT_EQ(ExactHeight(both, 5, 5), 3.0f);
    EXPECT_FLOAT_EQ(ExactHeight(both, 15, 5), 1.0f);

    HeightMapPolySoupP2 trackOnly;
    trackOnly.AddTriangles(*builder.soup, 0);
    // Material -1 matches no triangle here, so this call adds nothing and the count stays at 2.
    trackOnly.AddTriangles(*builder.soup, -1);
    trackOnly.Build();
    EXPECT_EQ(trackOnly.GetTriangleCount(), 2);
    EXPECT_EQ(ExactHeight(trackOnly, 15, 5), 0.0f);
}

TEST(HeightMapPolySoupP2, DegenerateProjectionsAreDroppedSilentlyKeepingTheirVertices)
{
    SoupBuilder builder;
    // A wall: its three vertices share one vertical plane.
    builder.Triangle(Vector3f(0, 0, 0), Vector3f(0, 5, 5), Vector3f(0, 1, 10));
    // A sliver whose projection has a determinant of 1e-8.
    builder.Triangle(Vector3f(0, 0, 0), Vector3f(1.0e-4f, 0, 1.0e-4f), Vector3f(1.0e-4f, 0, 0));
    builder.Quad(0, 0, 10, 10, 1.0f);
    LogCapture log;
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    // Seen from above these two triangles have almost no area, so they cannot give a usable height
    // for an x and z. Only the quad's two triangles remain, while all 3 + 3 + 6 = 12 vertices
    // stay.
    EXPECT_EQ(terrain.GetTriangleCount(), 2);
    EXPECT_EQ(terrain.GetTriangles().GetQuantity(), 2);
    EXPECT_EQ(terrain.GetVertices().GetQuantity(), 12);
    EXPECT_EQ(log.LineCount(), 0u);
}

TEST(HeightMapPolySoupP2, DownwardTrianglesAreLoggedAndKept)
{
    SoupBuilder builder;
    // The corners turn the opposite way to those of Quad: the edges (1, 0, 0) and (0, 0, 1) have
    // the cross product (0, -1, 0).
    builder.Triangle(Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 1));
    LogCapture log;
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    EXPECT_EQ(terrain.GetTriangleCount(), 1);
    EXPECT_EQ(terrain.GetTriangles()[0]->normal, Vector3f(0, -1, 0));
    EXPECT_TRUE(log.Contains("HeightMapPolySoupP2::AddTriangles() downward Normal"));
    EXPECT_TRUE(log.Contains("Vertex 1 0.000000, 1.000000, 0.000000"));
    EXPECT_TRUE(log.Contains("Vertex 2 1.000000, 1.000000, 0.000000"));
    EXPECT_TRUE(log.Contains("Vertex 3 0.000000, 1.000000, 1.000000"));
    terrain.Build();
    // A downward triangle still answers queries; the direction of its normal does not change the
    // height over a point.
    EXPECT_FLOAT_EQ(ExactHeight(terrain, 0.2f, 0.2f), 1.0f);
}

TEST(HeightMapPolySoupP2, BadTrianglesAreSkippedAndLogged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SoupBuilder builder;
    builder.Quad(0, 0, 10, 10, 1.0f);
    Array<PolySoupTriangle>& triangles = builder.soup->GetTriangles();
    // Index 99 stays out of range even after the later triangles bring the soup to 6 + 3 + 3 = 12
    // vertices, the number the log line names.
    triangles.Append(PolySoupTriangle{{0, 1, 99}});
    builder.soup->GetTriangleMaterials().Append(0);
    triangles.Append(PolySoupTriangle{{-1, 1, 2}});
    builder.soup->GetTriangleMaterials().Append(0);
    builder.Triangle(Vector3f(0, nan, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0));
    builder.Triangle(Vector3f(0, 0, 0), Vector3f(0, 0, inf), Vector3f(1, 0, 0));
    // Two triangles more than material entries.
    triangles.Append(PolySoupTriangle{{0, 1, 2}});
    // The two extra triangles come last because the builder appends to both lists: a later
    // Triangle call would hand its material entry to the first of them. They repeat the indices of
    // the quad's own triangles, so the missing entry is the only reason to skip them.
    triangles.Append(PolySoupTriangle{{3, 4, 5}});
    LogCapture log;
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    EXPECT_EQ(terrain.GetTriangleCount(), 2);
    EXPECT_TRUE(log.Contains("HeightMapPolySoupP2::AddTriangles: 2 triangles without a material entry skipped"));
    EXPECT_TRUE(log.Contains("HeightMapPolySoupP2::AddTriangles: 2 triangles with a vertex index outside the 12 "
                             "vertices skipped"));
    EXPECT_TRUE(log.Contains("HeightMapPolySoupP2::AddTriangles: 2 triangles with a coordinate that is not finite "
                             "skipped"));
    terrain.Build();
    EXPECT_FLOAT_EQ(ExactHeight(terrain, 5, 5), 1.0f);
}

TEST(HeightMapPolySoupP2, TheTerrainKeepsNoReferenceToTheSoup)
{
    SoupBuilder builder;
    builder.Quad(0, 0, 10, 10, 1.0f);
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    // The soup is emptied and then released before the build, so Build and the query can work only
    // from what AddTriangles copied.
    builder.soup->GetVertices().SetQuantity(0);
    builder.soup->GetTriangles().SetQuantity(0);
    builder.soup = Ptr<PolySoup>();
    terrain.Build();
    EXPECT_FLOAT_EQ(ExactHeight(terrain, 5, 5), 1.0f);
}

TEST(HeightMapPolySoupP2, ProgressIsLoggedForTriangleZeroAndEveryThousandth)
{
    SoupBuilder builder;
    // Fifty columns by 25 rows of unit quads, two triangles each, make the 2500 triangles.
    for (int32_t i = 0; i < 1250; ++i)
        builder.Quad(static_cast<float>(i % 50), static_cast<float>(i / 50), static_cast<float>(i % 50 + 1),
                     static_cast<float>(i / 50 + 1), 1.0f);
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    ASSERT_EQ(terrain.GetTriangleCount(), 2500);
    // Debug level is needed because the progress lines do not appear at the category's default
    // level. The capture starts after AddTriangles, so the count covers the build alone.
    LogCapture log(gLogPhysics, LOG_DEBUG);
    terrain.Build();
    // Triangles are numbered 0 to 2499, so 0, 1000 and 2000 each give a line and there is no
    // closing one for 2500.
    EXPECT_EQ(log.Count(" leaves: "), 3);
    EXPECT_TRUE(log.Contains("0/2500 leaves: "));
    EXPECT_TRUE(log.Contains("1000/2500 leaves: "));
    EXPECT_TRUE(log.Contains("2000/2500 leaves: "));
    EXPECT_TRUE(log.Contains(" avgtriangles: "));
    EXPECT_TRUE(log.Contains(" avgerror "));
}

TEST(HeightMapPolySoupP2, NoProgressLinesAtThePhysicsCategorysDefaultLevel)
{
    SoupBuilder builder;
    builder.Quad(0, 0, 10, 10, 1.0f);
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    LogCapture log;
    terrain.Build();
    EXPECT_EQ(log.Count(" leaves: "), 0);
}

TEST(HeightMapPolySoupP2, SurfaceAtHeightZeroIsNoRayHit)
{
    struct Case {
        float height;
        bool hit;
    };
    // A height of exactly 0, which the exact query also gives where there is no surface, counts as
    // a miss. A negative height still hits.
    const Case cases[] = {{0.0f, false}, {1.5f, true}, {-2.0f, true}};
    for (const Case& c : cases) {
        SoupBuilder builder;
        builder.Quad(0, 0, 10, 10, c.height);
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*builder.soup, 0);
        terrain.Build();
        // The surface starts as 9, so the 0 checked below must have been written by the cast.
        RayHitP2 out{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f, 9};
        EXPECT_EQ(terrain.CastRay(out, Vector3f(3, 100, 4), Vector3f(0, 1, 0), 1000.0f, -1), c.hit) << c.height;
        if (c.hit) {
            // The hit keeps the x and z of the origin and takes y from the surface.
            EXPECT_EQ(out.point, Vector3f(3, c.height, 4));
            EXPECT_EQ(out.normal, Vector3f(0, 1, 0));
            EXPECT_EQ(out.surfaceId, 0);
        }
        EXPECT_FALSE(terrain.CastRay(out, Vector3f(30, 100, 4), Vector3f(0, 1, 0), 1000.0f, -1));
    }
}

TEST(HeightMapPolySoupP2, HeightsOfASlopeExactlyAndFromTheLeafPlane)
{
    SoupBuilder builder;
    // The height is 5 - 0.5 · z, which is 0 at z = 10 and -5 at z = 20. The normal is (0, 1, 0.5)
    // scaled to length 1, or (0, 2, 1) / √5.
    builder.Quad(0, 0, 40, 40, 5.0f, 0, -0.5f);
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    terrain.Build();
    Vector3f normal(0, 0, 0);
    int32_t surface = 5;
    EXPECT_NEAR(terrain.GetHeight(Vector3f(12, 0, 10), normal, surface, true), 0.0f, 1e-5f);
    EXPECT_NEAR(normal.y, 2.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(normal.z, 1.0f / std::sqrt(5.0f), 1e-6f);
    // The height of 0 at this point is a real surface: the id has changed from 5 to 0, where a
    // miss would have left it alone.
    EXPECT_EQ(surface, 0);
    surface = 5;
    EXPECT_NEAR(terrain.GetHeight(Vector3f(12, 50, 20), normal, surface, false), -5.0f, 1e-4f);
    EXPECT_EQ(surface, 0);

    PointContactP2 out{};
    EXPECT_TRUE(terrain.GetPointInfo(Vector3f(12, -1, 10), out));
    EXPECT_TRUE(out.hit);
    // Depth is measured along the normal, not straight up: the point is 1 below the surface, and 1
    // · 2 / √5 is about 0.894.
    EXPECT_NEAR(out.depth, 1.0f * 2.0f / std::sqrt(5.0f), 1e-5f);
    EXPECT_EQ(out.point, Vector3f(12, -1, 10));
    // Above the surface the call returns false but still fills in the contact, with a negative
    // depth.
    EXPECT_FALSE(terrain.GetPointInfo(Vector3f(12, 1, 10), out));
    EXPECT_FALSE(out.hit);
    EXPECT_LT(out.depth, 0.0f);
}

TEST(HeightMapPolySoupP2, EmptyLeavesAndPointsOutsideAnswerNoSurface)
{
    SoupBuilder builder;
    builder.Quad(0, 0, 100, 20, 1.0f);
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    terrain.Build();
    Vector3f normal(7, 7, 7);
    int32_t surface = 3;
    // z = 50 lies in the squared bounds but over no triangle.
    EXPECT_EQ(terrain.GetHeight(Vector3f(50, 0, 50), normal, surface, true), 0.0f);
    // After a miss the exact query leaves the normal and surface as they came in. The leaf plane
    // query below instead sets the normal to straight up, so what the outputs hold after a miss
    // depends on the last argument.
    EXPECT_EQ(normal, Vector3f(7, 7, 7));
    EXPECT_EQ(surface, 3);
    EXPECT_EQ(terrain.GetHeight(Vector3f(50, 0, 50), normal, surface, false), -FLT_MAX);
    EXPECT_EQ(normal, Vector3f(0, 1, 0));
    Vector3f minimum;
    Vector3f maximum;
    const HeightMapLeafP2* leaf = terrain.GetLeafBounds(Vector3f(50, 0, 50), minimum, maximum);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->triangles.GetQuantity(), 0);
    EXPECT_EQ(minimum.y, -FLT_MAX);
    EXPECT_EQ(maximum.y, -FLT_MAX);
    // The depth of 42 is a marker. Outside the bounds it is not overwritten, unlike for a point
    // that is merely above a surface.
    PointContactP2 untouched{false, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 42.0f, 0};
    EXPECT_FALSE(terrain.GetPointInfo(Vector3f(-500, -5, -500), untouched));
    EXPECT_EQ(untouched.depth, 42.0f);
    EXPECT_EQ(ExactHeight(terrain, 1.0e9f, 5), 0.0f);
}

TEST(HeightMapPolySoupP2, QueriesBeforeBuildAnswerNoSurface)
{
    HeightMapPolySoupP2 terrain;
    Vector3f normal(1, 2, 3);
    int32_t surface = 4;
    // Without a tree both kinds of query keep their usual answers for no surface, and there is no
    // leaf to return.
    EXPECT_EQ(terrain.GetHeight(Vector3f(0, 0, 0), normal, surface, true), 0.0f);
    EXPECT_EQ(terrain.GetHeight(Vector3f(0, 0, 0), normal, surface, false), -FLT_MAX);
    PointContactP2 out{};
    EXPECT_FALSE(terrain.GetPointInfo(Vector3f(0, 0, 0), out));
    Vector3f minimum;
    Vector3f maximum;
    EXPECT_EQ(terrain.GetLeafBounds(Vector3f(0, 0, 0), minimum, maximum), nullptr);
    // An empty build squares nothing usable yet still gives a tree of empty leaves.
    terrain.Build();
    EXPECT_EQ(terrain.GetHeight(Vector3f(0, 0, 0), normal, surface, true), 0.0f);
}

TEST(HeightMapPolySoupP2, PointsOnADividingLineTakeTheLeafPlaneOfTheLowerSide)
{
    struct Case {
        const char* name;
        // The line's coordinate and whether it divides x (else z).
        float line;
        bool alongX;
    };
    // The leaf planes differ on the two sides: the lower side's first triangle
    // stops short of the line (at line - 0.1, inside the last leaf before it),
    // so only its leaf takes the plane at height 1; the upper side starts at the
    // line with height 2. The root's line and a line one level down.
    const Case cases[] = {{"root x", 50.0f, true}, {"root z", 50.0f, false}, {"depth 1 x", 25.0f, true},
                          {"depth 1 z", 75.0f, false}};
    for (const Case& c : cases) {
        SoupBuilder builder;
        // Lays a strip across the tested axis and over the full 0 to 100 of the other, so the same
        // checks serve lines in x and in z.
        auto quad = [&](float from, float to, float height) {
            if (c.alongX)
                builder.Quad(from, 0, to, 100, height);
            else
                builder.Quad(0, from, 100, to, height);
        };
        // Leaves are 100 / 512, about 0.195, wide, so a strip ending 0.1 before the line ends
        // inside the last leaf on the lower side. It is added first, so that leaf takes its plane.
        quad(0, c.line - 0.1f, 1.0f);
        quad(c.line, 100, 2.0f);
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*builder.soup, 0);
        terrain.Build();
        // The tested coordinates are dividing lines only if the square is exactly 0 to 100: 50
        // halves the root, while 25 and 75 halve the quadrants below it.
        ASSERT_EQ(terrain.GetBoundsMaximum().x, 100.0f);
        ASSERT_EQ(terrain.GetBoundsMaximum().z, 100.0f);
        auto at = [&](float across, float along) {
            return c.alongX ? Vector3f(across, 0.0f, along) : Vector3f(along, 0.0f, across);
        };
        Vector3f normal(0, 0, 0);
        int32_t surface = 0;
        // On the line: the lower side's leaf and its plane.
        EXPECT_FLOAT_EQ(terrain.GetHeight(at(c.line, 30), normal, surface, false), 1.0f) << c.name;
        EXPECT_FLOAT_EQ(terrain.GetHeight(at(std::nextafter(c.line, 100.0f), 30), normal, surface, false), 2.0f)
            << c.name;
        // One float below the line is already past the end of the lower strip, so no triangle
        // contains the point, yet the leaf plane still gives 1.
        EXPECT_FLOAT_EQ(terrain.GetHeight(at(std::nextafter(c.line, 0.0f), 30), normal, surface, false), 1.0f)
            << c.name;
        // The lower leaf lists the upper side's triangles too (closed overlap):
        // the exact height on the line comes from the only triangles containing it.
        EXPECT_FLOAT_EQ(terrain.GetHeight(at(c.line, 30), normal, surface, true), 2.0f) << c.name;
        PointContactP2 contact{};
        EXPECT_TRUE(terrain.GetPointInfo(at(c.line, 30) - Vector3f(0, 0.5f, 0), contact)) << c.name;
        // The contact follows the exact height: the point is at y = -0.5, so the surface at 2
        // gives 2.5, where the leaf plane at 1 would give 1.5.
        EXPECT_FLOAT_EQ(contact.depth, 2.5f) << c.name;
        // The leaf bounds of the line's points end on the line.
        Vector3f minimum;
        Vector3f maximum;
        terrain.GetLeafBounds(at(c.line, 30), minimum, maximum);
        EXPECT_EQ(c.alongX ? maximum.x : maximum.z, c.line) << c.name;
        // The leaf's height bounds follow its plane at 1, not the listed triangles at 2.
        EXPECT_FLOAT_EQ(maximum.y, 1.0f) << c.name;
    }
}

TEST(HeightMapPolySoupP2, BuildsPastTheLeafEntryBudgetAreRefusedAndAnswerNoSurface)
{
    struct Case {
        int64_t budget;
        bool built;
    };
    // A quad's two triangles each have an edge along an axis, and parallel
    // segments count as crossing: each is listed in all 262,144 leaves.
    const Case cases[] = {{2 * 262144, true}, {2 * 262144 - 1, false}, {0, false}};
    // Two triangles in each of 262144 leaves need 524288 entries. A budget of exactly that passes,
    // and one less is refused.
    for (const Case& c : cases) {
        SoupBuilder builder;
        builder.Quad(0, 0, 10, 10, 1.0f);
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*builder.soup, 0);
        terrain.SetLeafEntryBudget(c.budget);
        LogCapture log;
        EXPECT_EQ(terrain.Build(), c.built) << c.budget;
        // Triangles are numbered from 0: one entry short, the first fits and triangle 1 breaks the
        // budget. With a budget of 0 the first triangle is already too much, so no line names
        // triangle 1.
        EXPECT_EQ(log.Contains("HeightMapPolySoupP2::Build: triangle 1 of 2 takes the leaf entries past the budget"),
                  !c.built && c.budget > 0)
            << c.budget;
        EXPECT_EQ(log.Contains("the terrain is refused and answers no surface"), !c.built) << c.budget;
        EXPECT_EQ(terrain.GetLeafEntryCount(), c.built ? 2 * 262144 : 0) << c.budget;
        // A refused build keeps no entries and is left with four leaves instead of the full tree,
        // so the queries below still have cells to descend through but find nothing in them.
        EXPECT_EQ(terrain.CountLeaves(), c.built ? 262144 : 4) << c.budget;
        EXPECT_EQ(ExactHeight(terrain, 5, 5), c.built ? 1.0f : 0.0f) << c.budget;
        RayHitP2 hit{};
        EXPECT_EQ(terrain.CastRay(hit, Vector3f(5, 9, 5), Vector3f(0, 1, 0), 1000.0f, -1), c.built);
        PointContactP2 contact{};
        EXPECT_EQ(terrain.GetPointInfo(Vector3f(5, 0, 5), contact), c.built);
        Vector3f minimum;
        Vector3f maximum;
        // Even a refused terrain returns a leaf here, so a caller has to look at the height of
        // -FLT_MAX, not at the pointer, to see that there is no surface.
        ASSERT_NE(terrain.GetLeafBounds(Vector3f(5, 0, 5), minimum, maximum), nullptr);
        EXPECT_EQ(minimum.y, c.built ? 1.0f : -FLT_MAX);
    }
}

TEST(HeightMapPolySoupP2, ThousandsOfTrianglesCoveringTheWholeTerrainAreRefusedQuickly)
{
    // 3000 such triangles would make 786 million leaf entries: gigabytes and
    // minutes. The default budget stops the build after a small part of it.
    SoupBuilder builder;
    // Each quad spans the whole square, so both its triangles are listed in all 262144 leaves. The
    // default budget of 4194304 is 16 times that: sixteen triangles fit and the seventeenth ends
    // the build.
    for (int32_t i = 0; i < 1500; ++i)
        builder.Quad(0, 0, 100, 100, static_cast<float>(i) * 0.01f);
    HeightMapPolySoupP2 terrain;
    terrain.AddTriangles(*builder.soup, 0);
    ASSERT_EQ(terrain.GetTriangleCount(), 3000);
    EXPECT_EQ(terrain.GetLeafEntryBudget(), HeightMapPolySoupP2::DEFAULT_LEAF_ENTRY_BUDGET);
    LogCapture log;
    EXPECT_FALSE(terrain.Build());
    EXPECT_TRUE(log.Contains("takes the leaf entries past the budget of 4194304"));
    EXPECT_EQ(ExactHeight(terrain, 50, 50), 0.0f);
}

TEST(HeightMapPolySoupP2, TrianglesWhoseNormalIsNotFiniteAreSkippedAndNoHeightIsNaN)
{
    struct Case {
        const char* name;
        Vector3f a;
        Vector3f b;
        Vector3f c;
    };
    // Each is added before a good quad over [0, 10]², so it would be found
    // first wherever it is listed. Their cross products overflow.
    const Case cases[] = {
        {"near 1e20", Vector3f(-1e20f, 0, -1e20f), Vector3f(-1e20f, 1e20f, 1e20f), Vector3f(1e20f, 0, -1e20f)},
        {"near 3e38", Vector3f(-3e38f, 0, -3e38f), Vector3f(-3e38f, 3e38f, 3e38f), Vector3f(3e38f, 0, -3e38f)},
        {"upright near 1e20", Vector3f(0, 0, 0), Vector3f(0, 1e20f, 1e20f), Vector3f(1e20f, 0, 0)},
    };
    for (const Case& c : cases) {
        SoupBuilder builder;
        // The coordinates are finite, so the check on coordinates lets them pass and the normal
        // needs a test of its own: 1e20 · 1e20 is 1e40, above the largest float of about 3.4e38.
        builder.Triangle(c.a, c.b, c.c);
        builder.Quad(0, 0, 10, 10, 1.0f);
        LogCapture log;
        HeightMapPolySoupP2 terrain;
        terrain.AddTriangles(*builder.soup, 0);
        EXPECT_EQ(terrain.GetTriangleCount(), 2) << c.name;
        EXPECT_TRUE(log.Contains("HeightMapPolySoupP2::AddTriangles: 1 triangles whose normal is not finite skipped"))
            << c.name;
        // Unlike a degenerate triangle, one skipped for its normal leaves no vertices behind; only
        // the quad's six are kept.
        EXPECT_EQ(terrain.GetVertices().GetQuantity(), 6) << c.name;
        EXPECT_TRUE(terrain.Build());
        EXPECT_FLOAT_EQ(ExactHeight(terrain, 5, 5), 1.0f) << c.name;
        // Samples 21 by 21 points. The step of 2.5 is exact in float, so samples land on the
        // quad's edges and on the root's dividing lines at 5, as well as outside the bounds.
        for (float x = -20.0f; x <= 30.0f; x += 2.5f) {
            for (float z = -20.0f; z <= 30.0f; z += 2.5f) {
                Vector3f normal(0, 1, 0);
                int32_t surface = 0;
                const Vector3f point(x, 0.5f, z);
                EXPECT_FALSE(std::isnan(terrain.GetHeight(point, normal, surface, true))) << c.name << x << z;
                EXPECT_FALSE(std::isnan(terrain.GetHeight(point, normal, surface, false))) << c.name << x << z;
                RayHitP2 hit{};
                // The hit is examined only when the cast succeeds, since a miss has no surface to
                // check.
                if (terrain.CastRay(hit, point, Vector3f(0, 1, 0), 1000.0f, -1)) {
                    EXPECT_FALSE(std::isnan(hit.point.y) || std::isnan(hit.normal.y)) << c.name << x << z;
                }
                PointContactP2 contact{};
                // The result is ignored on purpose: the contact starts zeroed, so its depth is a
                // number even where the call writes nothing.
                terrain.GetPointInfo(point, contact);
                EXPECT_FALSE(std::isnan(contact.depth)) << c.name << x << z;
            }
        }
    }
}

} // namespace HeightMapPolySoupP2TestLocal
