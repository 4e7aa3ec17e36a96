#include "ads/world/AdUvPatch.h"

#include "ads/world/DoubleMatrix.h"

#include <gtest/gtest.h>

#include <vector>

namespace AdUvPatchTestLocal {

using namespace Ro3;

namespace {

const Vector2f kUnit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// A quad of two triangles at height z whose uv layer covers the cell (cu, cv)
// once; positions x = 2u + offset, y = 3v.
void AddQuad(std::vector<int32_t>& indices, std::vector<Vector3f>& positions, std::vector<Vector2f>& uvs, float cu,
             float cv, float offset)
{
    const auto base = static_cast<int32_t>(positions.size());
    const Vector2f corners[4] = {{cu, cv}, {cu + 1, cv}, {cu + 1, cv + 1}, {cu, cv + 1}};
    for (const Vector2f& uv : corners) {
        uvs.push_back(uv);
        positions.emplace_back(2.0f * (uv.x - cu) + offset, 3.0f * (uv.y - cv), 5.0f);
    }
    for (int32_t i : {0, 1, 2, 0, 2, 3})
        indices.push_back(base + i);
}

} // namespace

TEST(AdUvPatchTest, CellsRoundDownBelowZero)
{
    EXPECT_EQ(AdUvPatch::GetCell(-1.0f), -2);
    EXPECT_EQ(AdUvPatch::GetCell(0.999f), 0);
    EXPECT_EQ(AdUvPatch::GetCell(-0.2f), -1);
    EXPECT_EQ(AdUvPatch::GetCell(3.0f), 3);
}

TEST(AdUvPatchTest, AQuadGivesOneRectangleTwoCellsTwoAndALoneTriangleNone)
{
    std::vector<int32_t> indices;
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    AddQuad(indices, positions, uvs, 0, 0, 0);
    const Vector2f inner[4] = {{0.25f, 0.0f}, {0.75f, 0.0f}, {0.75f, 0.5f}, {0.25f, 0.5f}};
    auto one = AdUvPatch::BuildRectangles(indices, positions, uvs, kUnit, inner);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0][0].x, 0.5f, 1e-5);
    EXPECT_NEAR(one[0][2].x, 1.5f, 1e-5);
    EXPECT_NEAR(one[0][2].y, 1.5f, 1e-5);
    EXPECT_NEAR(one[0][2].z, 5.0f, 1e-5);

    AddQuad(indices, positions, uvs, 3, 1, 10);
    auto two = AdUvPatch::BuildRectangles(indices, positions, uvs, kUnit, kUnit);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[1][1].x, 12.0f, 1e-4);

    std::vector<int32_t> lone = {0, 1, 2};
    EXPECT_TRUE(AdUvPatch::BuildRectangles(lone, positions, uvs, kUnit, kUnit).empty());
    std::vector<int32_t> bad = {0, 1, 2, 0, 2, 99, 0, 2, -1};
    EXPECT_TRUE(AdUvPatch::BuildRectangles(bad, positions, uvs, kUnit, kUnit).empty());
}

TEST(AdUvPatchTest, AnAffinePatchGivesCornersOnItsPlaneAndACollinearOneNone)
{
    AdUvPatch patch;
    // Position = (1 + 2u + v, 4 - u, 3v) on a tilted plane.
    const Vector2f coordinates[5] = {{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.8f}, {0.2f, 0.7f}, {0.6f, 0.4f}};
    for (const Vector2f& uv : coordinates) {
        patch.uvs.push_back(uv);
        patch.positions.emplace_back(1 + 2 * uv.x + uv.y, 4 - uv.x, 3 * uv.y);
    }
    std::array<Vector3f, 4> corners;
    ASSERT_TRUE(AdUvPatch::FitCorners(patch, kUnit, corners));
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(corners[k].x, 1 + 2 * kUnit[k].x + kUnit[k].y, 1e-5);
        EXPECT_NEAR(corners[k].y, 4 - kUnit[k].x, 1e-5);
        EXPECT_NEAR(corners[k].z, 3 * kUnit[k].y, 1e-5);
    }

    AdUvPatch line;
    for (float t : {0.1f, 0.2f, 0.3f, 0.4f}) {
        line.uvs.emplace_back(t, t);
        line.positions.emplace_back(t, 0.0f, 0.0f);
    }
    std::array<Vector3f, 4> untouched = {Vector3f(7, 7, 7), Vector3f(7, 7, 7), Vector3f(7, 7, 7), Vector3f(7, 7, 7)};
    EXPECT_FALSE(AdUvPatch::FitCorners(line, kUnit, untouched));
    EXPECT_EQ(untouched[0].x, 7.0f);
}

TEST(AdUvPatchTest, InversionWithFullPivoting)
{
    DoubleMatrix m(3, 3);
    const double values[3][3] = {{0, 2, 1}, {1, 0, 0}, {3, 1, 4}};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            m.At(r, c) = values[r][c];
    DoubleMatrix inverse(3, 3);
    ASSERT_TRUE(m.Invert(inverse));
    const DoubleMatrix product = m.Multiply(inverse);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(product.At(r, c), r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
    DoubleMatrix singular(2, 2);
    singular.At(0, 0) = 1;
    singular.At(0, 1) = 2;
    singular.At(1, 0) = 2;
    singular.At(1, 1) = 4;
    EXPECT_FALSE(singular.Invert(inverse));
    EXPECT_FALSE(DoubleMatrix(2, 3).Invert(inverse));
    EXPECT_EQ(DoubleMatrix(0, 3).GetRows(), 0);
}

} // namespace AdUvPatchTestLocal
