#include "ads/world/AdPolygon.h"

#include <gtest/gtest.h>

#include <vector>

namespace AdPolygonTestLocal {

using namespace Ro3;

TEST(AdPolygonTest, AreasOfSquaresTrianglesAndPentagons)
{
    EXPECT_FLOAT_EQ(AdPolygon::PolygonArea({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}}), 6.0f);
    EXPECT_FLOAT_EQ(AdPolygon::PolygonArea({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0.5f);
    EXPECT_FLOAT_EQ(AdPolygon::PolygonArea({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 3, 0}, {0, 2, 0}}), 5.0f);
    EXPECT_EQ(AdPolygon::PolygonArea({{0, 0, 0}, {2, 0, 0}}), 0.0f);
}

TEST(AdPolygonTest, ClippingKeepsThePartInFrontOfThePlane)
{
    const std::vector<Vector3f> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // In front where x < 1.
    const Plane3f plane(Vector3f(-1, 0, 0), -1.0f);
    EXPECT_EQ(AdPolygon::ClassifyPointToPlane({0, 0, 0}, plane), AdPolygon::IN_FRONT);
    EXPECT_EQ(AdPolygon::ClassifyPointToPlane({2, 0, 0}, plane), AdPolygon::BEHIND);
    EXPECT_EQ(AdPolygon::ClassifyPointToPlane({1.0005f, 0, 0}, plane), AdPolygon::ON_PLANE);
    const std::vector<Vector3f> clipped = AdPolygon::ClipPolygonByPlane(square, plane);
    ASSERT_EQ(clipped.size(), 4u);
    EXPECT_FLOAT_EQ(AdPolygon::PolygonArea(clipped) / AdPolygon::PolygonArea(square), 0.5f);
    const Plane3f away(Vector3f(1, 0, 0), 5.0f);
    EXPECT_TRUE(AdPolygon::ClipPolygonByPlane(square, away).empty());
}

TEST(AdPolygonTest, BackSideOnTheScreenCoversNothing)
{
    const Vector2f front[4] = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
    EXPECT_FLOAT_EQ(AdPolygon::RectangleScreenArea(front), 0.25f);
    const Vector2f back[4] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    EXPECT_EQ(AdPolygon::RectangleScreenArea(back), 0.0f);
    EXPECT_FLOAT_EQ(AdPolygon::SignedScreenArea({front[0], front[1], front[2], front[3]}), -0.5f);
    EXPECT_FLOAT_EQ(AdPolygon::SignedScreenArea({back[0], back[1], back[2], back[3]}), 0.5f);
}

} // namespace AdPolygonTestLocal
