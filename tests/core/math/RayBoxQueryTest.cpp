#include "core/math/RayBoxQuery.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace RayBoxQueryTestLocal {

using namespace Ro3;

namespace {

OrientedBox UnitBox()
{
    OrientedBox box; // centre 0, axes x, y, z, extents 1
    return box;
}

} // namespace

TEST(RayBoxQuery, TestAndFindAgreeOnATableOfRays)
{
    const OrientedBox box = UnitBox();
    struct Case {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        bool hits;
        int32_t quantity;
        Vector3f point0;
        Vector3f point1;
    };
    const Case cases[] = {
        {"inside", Vector3f(0, 0, 0), Vector3f(1, 0, 0), true, 2, Vector3f(0, 0, 0), Vector3f(1, 0, 0)},
        {"inside, off centre", Vector3f(0.5f, 0.5f, 0), Vector3f(0, -1, 0), true, 2, Vector3f(0.5f, 0.5f, 0),
         Vector3f(0.5f, -1, 0)},
        {"from outside through", Vector3f(-5, 0, 0), Vector3f(1, 0, 0), true, 2, Vector3f(-1, 0, 0),
         Vector3f(1, 0, 0)},
        {"outside pointing away", Vector3f(-5, 0, 0), Vector3f(-1, 0, 0), false, 0, {}, {}},
        {"beside the box", Vector3f(-5, 3, 0), Vector3f(1, 0, 0), false, 0, {}, {}},
        // Edge-on: the ray runs in the plane of a face; equality counts as a hit.
        {"along a face", Vector3f(-5, 1, 0), Vector3f(1, 0, 0), true, 2, Vector3f(-1, 1, 0), Vector3f(1, 1, 0)},
        {"along an edge", Vector3f(-5, 1, 1), Vector3f(1, 0, 0), true, 2, Vector3f(-1, 1, 1), Vector3f(1, 1, 1)},
        {"parallel just outside a face", Vector3f(-5, 1.001f, 0), Vector3f(1, 0, 0), false, 0, {}, {}},
        // Touching one edge of the box in a single point.
        {"grazing an edge", Vector3f(0, 2, 0), Vector3f(1, -1, 0), true, 1, Vector3f(1, 1, 0), {}},
        {"skew miss", Vector3f(0, 2.5f, 0), Vector3f(1, -1, 0), false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const Ray3f ray{c.origin, c.direction};
        RayBoxQuery test(ray, box);
        EXPECT_EQ(test.Test(), c.hits) << c.name;
        RayBoxQuery find(ray, box);
        EXPECT_EQ(find.Find(), c.hits) << c.name;
        EXPECT_EQ(find.GetQuantity(), c.quantity) << c.name;
        EXPECT_EQ(find.GetIntersectionType(), c.quantity) << c.name; // point 1, segment 2
        if (c.quantity >= 1) {
            EXPECT_EQ(find.GetPoint(0), c.point0) << c.name;
        }
        if (c.quantity == 2) {
            EXPECT_EQ(find.GetPoint(1), c.point1) << c.name;
        }
    }
}

TEST(RayBoxQuery, RotatedBoxAndOutOfRangePoint)
{
    OrientedBox box;
    box.center = Vector3f(10, 0, 0);
    const float h = std::sqrt(0.5f);
    box.axis[0] = Vector3f(h, h, 0);
    box.axis[1] = Vector3f(-h, h, 0);
    box.axis[2] = Vector3f(0, 0, 1);
    box.extent[0] = 1;
    box.extent[1] = 1;
    box.extent[2] = 1;
    // A diamond in the x-y plane reaching from x = 10 − √2 to 10 + √2.
    const Ray3f hit{Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    RayBoxQuery query(hit, box);
    EXPECT_TRUE(query.Test());
    ASSERT_TRUE(query.Find());
    EXPECT_NEAR(query.GetPoint(0).x, 10 - std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(query.GetPoint(1).x, 10 + std::sqrt(2.0f), 1e-5f);
    EXPECT_EQ(query.GetPoint(2), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));

    // Passing the diamond's tip at y = 1.5 misses, although the same ray would
    // hit the box's axis-aligned bound.
    const Ray3f miss{Vector3f(0, 1.5f, 0), Vector3f(1, 0, 0)};
    RayBoxQuery missQuery(miss, box);
    EXPECT_FALSE(missQuery.Test());
    EXPECT_FALSE(missQuery.Find());
}

TEST(ClipLineToBox, HollowBoxNeedsTheLineToCrossItsSurface)
{
    const OrientedBox box = UnitBox();
    int32_t quantity = -1, type = -1;
    Vector3f points[2];
    // A segment wholly inside: a solid box keeps it, a hollow box does not.
    float t0 = -0.5f, t1 = 0.5f;
    EXPECT_TRUE(ClipLineToBox(t0, t1, Vector3f(0, 0, 0), Vector3f(1, 0, 0), box, true, quantity, points, type));
    EXPECT_EQ(quantity, 2);
    t0 = -0.5f;
    t1 = 0.5f;
    EXPECT_FALSE(ClipLineToBox(t0, t1, Vector3f(0, 0, 0), Vector3f(1, 0, 0), box, false, quantity, points, type));
    EXPECT_EQ(quantity, 0);
    EXPECT_EQ(type, IntersectionQuery::TYPE_EMPTY);
    // Crossing the surface: the hollow box clips it.
    t0 = -5.0f;
    t1 = 0.5f;
    EXPECT_TRUE(ClipLineToBox(t0, t1, Vector3f(0, 0, 0), Vector3f(1, 0, 0), box, false, quantity, points, type));
    EXPECT_EQ(t0, -1.0f);
    EXPECT_EQ(t1, 0.5f);
    EXPECT_EQ(points[0], Vector3f(-1, 0, 0));
}

} // namespace RayBoxQueryTestLocal
