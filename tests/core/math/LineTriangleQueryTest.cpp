/*
 * Checks a line against a triangle through Test, which answers only yes or no, and Find, which
 * also stores the line parameter and three vertex weights. Each row of the table goes through
 * both, with a fresh query for each, and the stored numbers are read for hits alone. A second test
 * shows that Test stores nothing and that the moving variants answer false.
 */
#include "core/math/LineTriangleQuery.h"

#include <gtest/gtest.h>

namespace LineTriangleQueryTestLocal {

using namespace Ro3;

TEST(LineTriangleQuery, HitsMissesAndWeights)
{
    const Triangle3f triangle{{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}};
    struct Case {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        bool hits;
        float t, b0, b1, b2;
    };
    // For this triangle a hit at (x, y) has the weights 1 - x - y, x and y: (0.25, 0.25) gives
    // 0.5, 0.25, 0.25, and (0.6, 0.6) misses because the first would be -0.2. The parameter counts
    // in lengths of the direction, so a drop of 1 along -4 gives 0.25. Edges, vertices and both
    // sides count as hits.
    const Case cases[] = {
        {"from above", Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1), true, 1, 0.5f, 0.25f, 0.25f},
        {"from below", Vector3f(0.25f, 0.5f, -2), Vector3f(0, 0, 1), true, 2, 0.25f, 0.25f, 0.5f},
        {"longer direction", Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -4), true, 0.25f, 0.5f, 0.25f, 0.25f},
        {"on the long edge", Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, -1), true, 1, 0, 0.5f, 0.5f},
        {"on a vertex", Vector3f(1, 0, 1), Vector3f(0, 0, -1), true, 1, 0, 1, 0},
        {"origin on the triangle", Vector3f(0.25f, 0.25f, 0), Vector3f(0, 0, -1), true, 0, 0.5f, 0.25f, 0.25f},
        {"outside the long edge", Vector3f(0.6f, 0.6f, 1), Vector3f(0, 0, -1), false, 0, 0, 0, 0},
        {"outside x = 0", Vector3f(-0.1f, 0.5f, 1), Vector3f(0, 0, -1), false, 0, 0, 0, 0},
        {"outside y = 0", Vector3f(0.5f, -0.1f, 1), Vector3f(0, 0, -1), false, 0, 0, 0, 0},
        // Only hits at or beyond the origin count.
        {"plane behind the origin", Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, 1), false, 0, 0, 0, 0},
        // A line in the triangle's plane is parallel within 0.000001.
        {"in the plane", Vector3f(-1, 0.2f, 0), Vector3f(1, 0, 0), false, 0, 0, 0, 0},
        {"nearly in the plane", Vector3f(-1, 0.2f, 0.0000001f), Vector3f(1, 0, -0.0000005f), false, 0, 0, 0, 0},
        {"slanted", Vector3f(0, 0, 1), Vector3f(0.2f, 0.3f, -1), true, 1, 0.5f, 0.2f, 0.3f},
    };
    for (const Case& c : cases) {
        const Line3f line{c.origin, c.direction};
        LineTriangleQuery test(line, triangle);
        EXPECT_EQ(test.Test(), c.hits) << c.name;
        // A new query keeps anything Test did from standing in for Find's own work.
        LineTriangleQuery find(line, triangle);
        EXPECT_EQ(find.Find(), c.hits) << c.name;
        if (!c.hits)
            continue;
        EXPECT_FLOAT_EQ(find.GetResult0(), c.t) << c.name;
        EXPECT_FLOAT_EQ(find.GetResult1(), c.b0) << c.name;
        EXPECT_FLOAT_EQ(find.GetResult2(), c.b1) << c.name;
        EXPECT_FLOAT_EQ(find.GetResult3(), c.b2) << c.name;
        // The weights name the same point as the line parameter.
        const Vector3f onLine = c.origin + c.direction * find.GetResult0();
        const Vector3f weighted = triangle.vertex[0] * find.GetResult1() + triangle.vertex[1] * find.GetResult2() +
                                  triangle.vertex[2] * find.GetResult3();
        EXPECT_NEAR((onLine - weighted).Length(), 0.0f, 1e-6f) << c.name;
    }
}

TEST(LineTriangleQuery, TestLeavesResultsUntouched)
{
    const Triangle3f triangle{{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}};
    const Line3f line{Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1)};
    LineTriangleQuery query(line, triangle);
    EXPECT_TRUE(query.Test());
    // This line hits with parameter 1 and second weight 0.25, so zeros show that the results still
    // hold their starting values.
    EXPECT_EQ(query.GetResult0(), 0.0f);
    EXPECT_EQ(query.GetResult2(), 0.0f);
    // The base operations a line–triangle query does not override answer false.
    EXPECT_FALSE(query.TestMoving(1.0f, Vector3f::ZERO, Vector3f::UNIT_X));
    // The line already meets the triangle at time 0, so the geometry would not explain a false
    // answer.
    EXPECT_FALSE(query.FindMoving(1.0f, Vector3f::ZERO, Vector3f::UNIT_X));
}

} // namespace LineTriangleQueryTestLocal
