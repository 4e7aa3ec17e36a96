/*
 * Checks sphere against sphere, first standing still and then moving at constant velocities. In
 * the static cases Test asks whether the volumes overlap, while Find asks for the circle in which
 * the surfaces meet, so the two may disagree for nested spheres. In the moving cases both must
 * agree on whether contact happens within the time limit, and Find also yields the contact time
 * and point.
 */
#include "core/math/SphereSphereQuery.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SphereSphereQueryTestLocal {

using namespace Ro3;

TEST(SphereSphereQuery, CircleOfTwoUnitSpheres)
{
    const Sphere sphere0(Vector3f(0, 0, 0), 1.0f);
    const Sphere sphere1(Vector3f(1, 0, 0), 1.0f);
    SphereSphereQuery query(sphere0, sphere1);
    EXPECT_TRUE(query.Test());
    ASSERT_TRUE(query.Find());
    // With equal radii the circle lies halfway between the centres, at x = 0.5. Its radius follows
    // from Pythagoras: sqrt(1 - 0.5 * 0.5) = sqrt(0.75).
    EXPECT_EQ(query.GetCenter(), Vector3f(0.5f, 0, 0));
    EXPECT_FLOAT_EQ(query.GetRadius(), std::sqrt(0.75f));
    EXPECT_EQ(query.GetNormal(), Vector3f(1, 0, 0));
    const Vector3f u = query.GetUAxis(), v = query.GetVAxis();
    EXPECT_NEAR(u.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(u.Dot(v), 0.0f, 1e-6f);
    EXPECT_NEAR(u.Dot(query.GetNormal()), 0.0f, 1e-6f);
    EXPECT_NEAR(v.Dot(query.GetNormal()), 0.0f, 1e-6f);
    // Every point of the circle lies on both spheres.
    for (float angle : {0.0f, 1.0f, 2.5f}) {
        const Vector3f point = query.GetCenter() + (u * std::cos(angle) + v * std::sin(angle)) * query.GetRadius();
        EXPECT_NEAR((point - sphere0.center).Length(), 1.0f, 1e-6f);
        EXPECT_NEAR((point - sphere1.center).Length(), 1.0f, 1e-6f);
    }
}

TEST(SphereSphereQuery, StaticCases)
{
    struct Case {
        const char* name;
        Sphere sphere1;
        bool test;
        bool find;
    };
    const Sphere sphere0(Vector3f(0, 0, 0), 2.0f);
    // Surfaces meet when the centre distance lies between the difference and the sum of the radii.
    // Touching is the upper limit, 3 = 2 + 1. For the inner sphere 0.5 is less than 2 - 1, and for
    // the surrounding one 0.5 is less than 5 - 2, so only the volumes overlap.
    const Case cases[] = {
        {"touching", Sphere(Vector3f(3, 0, 0), 1.0f), true, true},
        {"apart", Sphere(Vector3f(3.01f, 0, 0), 1.0f), false, false},
        // Overlapping volumes whose surfaces do not meet: no circle.
        {"inside", Sphere(Vector3f(0.5f, 0, 0), 1.0f), true, false},
        {"around", Sphere(Vector3f(0.5f, 0, 0), 5.0f), true, false},
        // One centre: no circle; before, this divided by zero and reported a
        // circle of undefined values.
        {"same centre", Sphere(Vector3f(0, 0, 0), 2.0f), true, false},
        {"same centre, smaller", Sphere(Vector3f(0, 0, 0), 1.0f), true, false},
    };
    for (const Case& c : cases) {
        SphereSphereQuery query(sphere0, c.sphere1);
        EXPECT_EQ(query.Test(), c.test) << c.name;
        EXPECT_EQ(query.Find(), c.find) << c.name;
    }
    // Touching from outside shrinks the circle to a point of radius 0, two units from the first
    // centre along y.
    const Sphere above(Vector3f(0, 3, 0), 1.0f);
    SphereSphereQuery touching(sphere0, above);
    ASSERT_TRUE(touching.Find());
    EXPECT_EQ(touching.GetCenter(), Vector3f(0, 2, 0));
    EXPECT_EQ(touching.GetRadius(), 0.0f);
}

TEST(SphereSphereQuery, MovingSpheres)
{
    const Sphere sphere0(Vector3f(0, 0, 0), 1.0f);
    struct Case {
        const char* name;
        Sphere sphere1;
        Vector3f velocity0;
        Vector3f velocity1;
        float tmax;
        bool meet;
        float contactTime;
        Vector3f contactPoint;
    };
    // Contact time is the gap between the surfaces over the closing speed: (10 - 2) / 2 = 4, or
    // (10 - 4) / 1 = 6 for the unequal radii. When both move, the first centre has reached x = 4
    // by then, which puts the contact at x = 5. Spheres that already overlap report time 0
    // whichever way they move. Equal velocities leave a relative speed of zero, which must not end
    // up as a divisor.
    const Case cases[] = {
        {"approaching", Sphere(Vector3f(10, 0, 0), 1), Vector3f(0, 0, 0), Vector3f(-2, 0, 0), 10, true, 4,
         Vector3f(1, 0, 0)},
        {"both moving", Sphere(Vector3f(10, 0, 0), 1), Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 10, true, 4,
         Vector3f(5, 0, 0)},
        {"unequal radii", Sphere(Vector3f(10, 0, 0), 3), Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 10, true, 6,
         Vector3f(1, 0, 0)},
        {"too late", Sphere(Vector3f(10, 0, 0), 1), Vector3f(0, 0, 0), Vector3f(-2, 0, 0), 3, false, 0, {}},
        // Closest approach within the time but too far.
        {"passing by", Sphere(Vector3f(10, 3, 0), 1), Vector3f(0, 0, 0), Vector3f(-2, 0, 0), 10, false, 0, {}},
        {"receding apart", Sphere(Vector3f(10, 0, 0), 1), Vector3f(0, 0, 0), Vector3f(2, 0, 0), 10, false, 0, {}},
        {"receding overlapping", Sphere(Vector3f(1, 0, 0), 1), Vector3f(0, 0, 0), Vector3f(2, 0, 0), 10, true, 0,
         Vector3f(0.5f, 0, 0)},
        {"approaching overlapping", Sphere(Vector3f(1, 0, 0), 1), Vector3f(0, 0, 0), Vector3f(-2, 0, 0), 10, true,
         0, Vector3f(0.5f, 0, 0)},
        {"standing apart", Sphere(Vector3f(3, 0, 0), 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1), 10, false, 0, {}},
    };
    for (const Case& c : cases) {
        SphereSphereQuery test(sphere0, c.sphere1);
        EXPECT_EQ(test.TestMoving(c.tmax, c.velocity0, c.velocity1), c.meet) << c.name;
        SphereSphereQuery find(sphere0, c.sphere1);
        EXPECT_EQ(find.FindMoving(c.tmax, c.velocity0, c.velocity1), c.meet) << c.name;
        // Contact time and point are compared only after a contact; the table holds mere fillers
        // for the other cases.
        if (!c.meet)
            continue;
        EXPECT_FLOAT_EQ(find.GetContactTime(), c.contactTime) << c.name;
        EXPECT_NEAR((find.GetContactPoint() - c.contactPoint).Length(), 0.0f, 1e-5f) << c.name;
    }
}

} // namespace SphereSphereQueryTestLocal
