/*
 * Fires rays at a unit sphere around the origin and compares the hit flag, point count, ray
 * parameters and points with fixed values. Test and Find each run on their own query object, so
 * Find cannot lean on anything Test left behind. A last case asks for results at indexes that do
 * not exist and expects largest floats.
 */
#include "core/math/RaySphereQuery.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace RaySphereQueryTestLocal {

using namespace Ro3;

TEST(RaySphereQuery, TableOfRays)
{
    const Sphere sphere(Vector3f(0, 0, 0), 1.0f);
    struct Case {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        bool hits;
        int32_t quantity;
        float t0, t1;
    };
    // Off centre, the half chord is sqrt(1 - 0.6 * 0.6) = 0.8, so the ray enters at 5 - 0.8 = 4.2
    // and leaves at 5 + 0.8 = 5.8. From inside, the root behind the origin at t = -1 is dropped
    // and one point remains.
    const Case cases[] = {
        {"through the centre", Vector3f(-5, 0, 0), Vector3f(1, 0, 0), true, 2, 4, 6},
        {"off centre", Vector3f(-5, 0.6f, 0), Vector3f(1, 0, 0), true, 2, 4.2f, 5.8f},
        // Tangent: the discriminant is below 0.000001, one point.
        {"tangent", Vector3f(-5, 1, 0), Vector3f(1, 0, 0), true, 1, 5, 0},
        {"nearly tangent", Vector3f(-5, 0.9999999f, 0), Vector3f(1, 0, 0), true, 1, 5, 0},
        {"origin inside", Vector3f(0, 0, 0), Vector3f(0, 1, 0), true, 1, 1, 0},
        {"origin on the surface", Vector3f(1, 0, 0), Vector3f(1, 0, 0), true, 1, 0, 0},
        {"pointing away", Vector3f(-5, 0, 0), Vector3f(-1, 0, 0), false, 0, 0, 0},
        {"passing by", Vector3f(-5, 1.1f, 0), Vector3f(1, 0, 0), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Ray3f ray{c.origin, c.direction};
        RaySphereQuery test(ray, sphere);
        EXPECT_EQ(test.Test(), c.hits) << c.name;
        RaySphereQuery find(ray, sphere);
        EXPECT_EQ(find.Find(), c.hits) << c.name;
        EXPECT_EQ(find.GetQuantity(), c.quantity) << c.name;
        const float expected[2] = {c.t0, c.t1};
        for (int32_t i = 0; i < find.GetQuantity(); ++i) {
            EXPECT_NEAR(find.GetRayParameter(i), expected[i], 1e-5f) << c.name;
            const Vector3f point = c.origin + c.direction * find.GetRayParameter(i);
            // Exact equality holds only while the query builds its point from the same parameter
            // with the same arithmetic.
            EXPECT_EQ(find.GetPoint(i), point) << c.name;
            EXPECT_NEAR(find.GetPoint(i).Length(), 1.0f, 1e-3f) << c.name;
        }
    }
}

TEST(RaySphereQuery, OutOfRangeResults)
{
    const Sphere sphere(Vector3f(0, 0, 0), 1.0f);
    const Ray3f ray{Vector3f(-5, 0, 0), Vector3f(1, 0, 0)};
    RaySphereQuery query(ray, sphere);
    ASSERT_TRUE(query.Find());
    EXPECT_EQ(query.GetRayParameter(2), FLT_MAX);
    EXPECT_EQ(query.GetPoint(-1), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
}

} // namespace RaySphereQueryTestLocal
