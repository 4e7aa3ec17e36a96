#include "skier/skier/SkierCourseWalls.h"

#include "core/math/SplineCurve.h"
#include "core/scene/SegmentedCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SkierCourseWallsTestLocal {

using namespace Ro3;

// A straight spline along +z of the given length at height 0.
Ptr<SegmentedCurvef> Straight(float length)
{
    Vector3f points[4];
    for (int32_t i = 0; i < 4; ++i)
        points[i] = Vector3f(0.0f, 0.0f, length * static_cast<float>(i) / 3.0f);
    SplineCurve<float> line(4, points, 1, false, true);
    Ptr<SegmentedCurvef> curve(new SegmentedCurvef());
    curve->Build(line, 0.05f);
    return curve;
}

TEST(SkierCourseWalls, SevenMetresMakeThreeEqualBoxes)
{
    Ptr<SegmentedCurvef> spline = Straight(7.0f);
    ASSERT_NEAR(spline->GetLength(), 7.0f, 5e-3f);
    const SkierCourseWalls::Kind& nets = SkierCourseWalls::GetKind(0);
    ASSERT_STREQ(nets.baseName, "nets_curve");
    const std::vector<SkierCourseWalls::Box> boxes = SkierCourseWalls::ComputeBoxes(*spline, nets, nullptr);
    ASSERT_EQ(boxes.size(), 3u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_NEAR(boxes[i].length, spline->GetLength() / 3.0f, 1e-5f);
        EXPECT_NEAR(boxes[i].length, 2.333f, 2e-3f);
        // Forward along the spline (the box's third axis), up its second.
        EXPECT_NEAR(boxes[i].frame(2, 2), 1.0f, 1e-5f);
        EXPECT_NEAR(boxes[i].frame(1, 1), 1.0f, 1e-5f);
        // Centre: middle of the piece, raised by half the height and moved
        // half the width to the side (up × forward = +x).
        EXPECT_NEAR(boxes[i].centre.z, (static_cast<float>(i) + 0.5f) * boxes[i].length, 2e-3f);
        EXPECT_NEAR(boxes[i].centre.y, 1.0f, 1e-4f);
        EXPECT_NEAR(boxes[i].centre.x, 0.6f, 1e-4f);
    }
}

TEST(SkierCourseWalls, ShortSplinesGiveOneBoxAndEmptyOnesNone)
{
    const SkierCourseWalls::Kind& boards = SkierCourseWalls::GetKind(2);
    EXPECT_STREQ(boards.baseName, "boards_curve");
    const std::vector<SkierCourseWalls::Box> one = SkierCourseWalls::ComputeBoxes(*Straight(2.0f), boards, nullptr);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].centre.y, 0.65f, 1e-4f);
    Ptr<SegmentedCurvef> empty(new SegmentedCurvef());
    EXPECT_TRUE(SkierCourseWalls::ComputeBoxes(*empty, boards, nullptr).empty());
    // Over two segments long: truncate(6.5 / 3) + 1 = 3 pieces.
    EXPECT_EQ(SkierCourseWalls::ComputeBoxes(*Straight(6.5f), boards, nullptr).size(), 3u);
}

TEST(SkierCourseWalls, BoxesStandOnTheTerrain)
{
    const SkierCourseWalls::Kind& hanging = SkierCourseWalls::GetKind(1);
    EXPECT_STREQ(hanging.baseName, "nets_hanging_curve");
    // Terrain falling 0.5 m per metre along z.
    const auto slope = [](const Vector3f& p, float& height) {
        height = -0.5f * p.z;
        return true;
    };
    const std::vector<SkierCourseWalls::Box> boxes = SkierCourseWalls::ComputeBoxes(*Straight(4.0f), hanging, slope);
    ASSERT_EQ(boxes.size(), 2u);
    // The box leans with the ground: its up axis tilts forward.
    const Vector3f up(boxes[0].frame(0, 1), boxes[0].frame(1, 1), boxes[0].frame(2, 1));
    EXPECT_NEAR(up.y, 2.0f / std::sqrt(5.0f), 1e-4f);
    EXPECT_NEAR(up.z, 1.0f / std::sqrt(5.0f), 1e-4f);
    // Middle of the first piece at z = 1, ground -0.5, then half of 4 m up the tilted axis.
    EXPECT_NEAR(boxes[0].centre.y, -0.5f + 2.0f * up.y, 1e-3f);
}

} // namespace SkierCourseWallsTestLocal
