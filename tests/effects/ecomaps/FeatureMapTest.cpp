/*
 * Checks how an image laid over a rectangle of the x/z plane answers lookups and random draws.
 * MakeMap gives a two-channel map for lookups and geometry, while MakeDensity also runs
 * BuildDistribution, which has to come before drawing: a map without it refuses. Both cover the
 * same rectangle, so expected positions follow from its corner and size. A lookup that finds
 * nothing answers -1, and a refused position leaves the caller's vector as it was.
 */
#include "effects/ecomaps/FeatureMap.h"

#include "effects/ecomaps/MemoryPicture.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace FeatureMapTestLocal {

using namespace Ro3;

// 4 x 2 pixels of two channels over x in [-10, 30), z in [20, 40): each pixel
// 10 units square. Channel 0 rows: 10 20 30 40 / 50 60 70 80; channel 1 the
// pixel's number 1..8.
std::unique_ptr<FeatureMap> MakeMap()
{
    // Channels are interleaved, pixel by pixel and row by row: i = 4 starts the second row and
    // holds 50 and 5.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 8; ++i) {
        pixels.push_back(static_cast<uint8_t>(10 * (i + 1)));
        pixels.push_back(static_cast<uint8_t>(i + 1));
    }
    return std::make_unique<FeatureMap>(std::make_unique<MemoryPicture>(4, 2, 2, pixels), -10.0f, 20.0f, 30.0f,
                                        40.0f);
}

std::unique_ptr<FeatureMap> MakeDensity(int32_t width, int32_t height, const std::vector<uint8_t>& density)
{
    auto map = std::make_unique<FeatureMap>(std::make_unique<MemoryPicture>(width, height, 1, density), -10.0f,
                                            20.0f, 30.0f, 40.0f);
    map->BuildDistribution();
    return map;
}

TEST(FeatureMap, LookupsAtTheEdges)
{
    struct Case {
        float x;
        float z;
        bool interpolate;
        int32_t channel;
        int32_t expected;
    };
    // Interpolation is measured from the pixel's smallest corner, not its centre. Position (5, 25)
    // lies 1.5 pixels along x and 0.5 along z, so four pixels weigh a quarter each: (20 + 30 + 60
    // + 70) / 4 = 45.
    const Case cases[] = {
        {-10.0f, 20.0f, false, 0, 10},  // the smallest corner is inside
        {29.99f, 39.99f, false, 0, 80}, // just short of the largest corner
        {30.0f, 25.0f, false, 0, -1},   // on the largest x: outside
        {0.0f, 40.0f, false, 0, -1},    // on the largest z: outside
        {-10.01f, 25.0f, false, 0, -1},
        {0.0f, 19.99f, false, 0, -1},
        {5.0f, 25.0f, false, 1, 2},  // second channel of pixel (1, 0)
        {5.0f, 25.0f, false, 2, -1}, // a channel the image lacks
        {5.0f, 25.0f, false, -1, -1},
        {5.0f, 25.0f, true, 0, 45},  // between 20, 30, 60 and 70
        {5.0f, 35.0f, true, 0, 65},  // last row: 60 and 70 repeated downwards
        {25.0f, 35.0f, true, 0, 80}, // last pixel: itself
        {30.0f, 35.0f, true, 0, -1},
    };
    auto map = MakeMap();
    for (const Case& c : cases) {
        EXPECT_EQ(map->GetFeature(Vector2f(c.x, c.z), c.interpolate, c.channel), c.expected)
            << c.x << "," << c.z << " interpolate " << c.interpolate << " channel " << c.channel;
        EXPECT_EQ(map->GetFeature(Vector3f(c.x, 123.0f, c.z), c.interpolate, c.channel), c.expected);
    }
}

TEST(FeatureMap, NotANumberIsOutside)
{
    auto map = MakeMap();
    // Comparisons with NaN are false, so a check that only asks whether a value is too small or
    // too large would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(map->GetFeature(Vector2f(nan, 25.0f), true, 0), -1);
    EXPECT_EQ(map->GetFeature(Vector2f(0.0f, nan), false, 0), -1);
}

TEST(FeatureMap, GeometryFromTheImageAndBounds)
{
    auto map = MakeMap();
    EXPECT_EQ(map->GetWidth(), 4);
    EXPECT_EQ(map->GetHeight(), 2);
    EXPECT_EQ(map->GetOrigin(), Vector2f(-10.0f, 20.0f));
    EXPECT_EQ(map->GetExtent(), Vector2f(40.0f, 20.0f));
    EXPECT_EQ(map->GetPixelSize(), Vector2f(10.0f, 10.0f));
}

TEST(FeatureMap, BoundsComeFromTheTerrainInWorldSpace)
{
    Ptr<LMesh> terrain(new LMesh(3, 3, 4, 4, 0));
    VertexInterface* vertices = terrain->GetVertices();
    ASSERT_NE(vertices, nullptr);
    VertexAccess* access =
        vertices->GetVertexAccess(VertexInterface::WRITE, VertexDeclaration::USAGE_POSITION, 0, true);
    ASSERT_NE(access, nullptr);
    const float corners[3][3] = {{1, 0, 2}, {-3, 5, 7}, {4, 1, -6}};
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
            access->Get<float>(v)[k] = corners[v][k];
    vertices->ReleaseVertexAccess(access);
    // The translation reaches the world transform through UpdateGS, so this must come before the
    // map is made.
    terrain->GetLocal().SetTranslate(Vector3f(10.0f, 0.0f, 100.0f));
    terrain->UpdateGS(0.0);

    // The world bounds run from 10 - 3 = 7 to 10 + 4 = 14 in x and from 100 - 6 = 94 to 100 + 7 =
    // 107 in z; heights play no part.
    FeatureMap map(std::make_unique<MemoryPicture>(7, 13, 1, std::vector<uint8_t>(91, 5)), *terrain);
    EXPECT_EQ(map.GetOrigin(), Vector2f(7.0f, 94.0f));
    EXPECT_EQ(map.GetExtent(), Vector2f(7.0f, 13.0f));
    EXPECT_EQ(map.GetPixelSize(), Vector2f(1.0f, 1.0f));
    EXPECT_EQ(map.GetFeature(Vector2f(7.0f, 94.0f), false, 0), 5);
    EXPECT_EQ(map.GetFeature(Vector2f(14.0f, 100.0f), false, 0), -1);
}

TEST(FeatureMap, DistributionTables)
{
    auto map = MakeDensity(2, 2, {1, 0, 3, 4});
    // The densities add up to 8, giving 1/8, 0, 3/8 and 4/8. The empty pixel repeats the running
    // sum before it, so it takes no share of the draws. Eighths are exact in binary, which allows
    // plain equality.
    ASSERT_TRUE(map->HasDistribution());
    const std::vector<float> probability = {0.125f, 0.0f, 0.375f, 0.5f};
    const std::vector<float> cumulative = {0.125f, 0.125f, 0.5f, 1.0f};
    EXPECT_EQ(map->GetProbabilities(), probability);
    EXPECT_EQ(map->GetCumulative(), cumulative);
}

TEST(FeatureMap, SamplesThroughBothSearches)
{
    // Eight equal pixels: the cumulative table runs 1/8 .. 8/8.
    auto map = MakeDensity(4, 2, std::vector<uint8_t>(8, 1));
    Vector2f fractions;
    int32_t row = -1;
    int32_t column = -1;
    map->Sample(Vector2f(0.5f, 0.5f), fractions, &row, &column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 1);
    // A fraction of 0.5 over four columns is 2.0, the edge shared by columns 1 and 2, and the
    // lower one is reported. Over two rows 0.375 is 0.75, inside row 0.
    EXPECT_FLOAT_EQ(fractions.x, 0.5f);
    EXPECT_FLOAT_EQ(fractions.y, 0.375f);

    Vector3f position(0.0f, 7.0f, 0.0f);
    ASSERT_TRUE(map->RandomPosition(Vector2f(0.5f, 0.5f), position));
    // The fractions scale the rectangle: -10 + 0.5 * 40 = 10 and 20 + 0.375 * 20 = 27.5. The
    // height passed in is kept.
    EXPECT_FLOAT_EQ(position.x, 10.0f);
    EXPECT_FLOAT_EQ(position.y, 7.0f);
    EXPECT_FLOAT_EQ(position.z, 27.5f);
}

TEST(FeatureMap, SingleRowAndColumnSkipTheirSearch)
{
    auto wide = MakeDensity(4, 1, std::vector<uint8_t>(4, 1));
    Vector2f fractions;
    int32_t row = -1;
    // The one row spans the table from its first entry (1/4) to 1.
    wide->Sample(Vector2f(0.625f, 0.5f), fractions, &row, nullptr);
    EXPECT_EQ(row, 0);
    // The draw 0.625 lies halfway between 1/4 and 1: 0.375 / 0.75 = 0.5.
    EXPECT_FLOAT_EQ(fractions.y, 0.5f);

    auto tall = MakeDensity(1, 4, std::vector<uint8_t>(4, 1));
    int32_t column = -1;
    tall->Sample(Vector2f(0.5f, 0.75f), fractions, nullptr, &column);
    EXPECT_EQ(column, 0);
    EXPECT_GE(fractions.x, 0.0f);
    EXPECT_LE(fractions.x, 1.0f);
}

TEST(FeatureMap, EmptyDensityDrawsNothing)
{
    // With a sum of zero there is nothing to divide by, so no distribution comes about and even
    // the end draws 0 and 1 are refused.
    auto map = MakeDensity(3, 3, std::vector<uint8_t>(9, 0));
    EXPECT_FALSE(map->HasDistribution());
    Vector3f position(1.0f, 2.0f, 3.0f);
    for (float r : {0.0f, 0.5f, 1.0f})
        EXPECT_FALSE(map->RandomPosition(Vector2f(r, r), position));
    EXPECT_EQ(position, Vector3f(1.0f, 2.0f, 3.0f));

    // Never built: the same.
    auto unbuilt = MakeMap();
    EXPECT_FALSE(unbuilt->RandomPosition(Vector2f(0.5f, 0.5f), position));
}

TEST(FeatureMap, ToWorldRefusesFractionsOutsideTheUnit)
{
    auto map = MakeMap();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector2f fractions;
        bool accepted;
    };
    // Both ends of the unit range are accepted here, unlike in GetFeature: fraction 1 lands on the
    // largest edge, where a lookup already answers -1.
    const Case cases[] = {{Vector2f(0.0f, 0.0f), true}, {Vector2f(1.0f, 1.0f), true},
                          {Vector2f(-0.01f, 0.5f), false}, {Vector2f(0.5f, 1.01f), false},
                          {Vector2f(nan, 0.5f), false}};
    for (const Case& c : cases) {
        Vector3f position(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(map->ToWorld(c.fractions, position), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(position, Vector3f(1.0f, 2.0f, 3.0f));
        }
    }
    Vector3f position(0.0f, 2.0f, 0.0f);
    ASSERT_TRUE(map->ToWorld(Vector2f(1.0f, 0.25f), position));
    EXPECT_EQ(position, Vector3f(30.0f, 2.0f, 25.0f));
}

TEST(FeatureMap, PictureWithoutPixelsAnswersNothing)
{
    // The point looked up below lies inside the rectangle, so the -1 has to come from the lack of
    // pixels.
    FeatureMap map(std::make_unique<MemoryPicture>(0, 0, 1, std::vector<uint8_t>()), 0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(map.GetFeature(Vector2f(5.0f, 5.0f), true, 0), -1);
    map.BuildDistribution();
    Vector3f position;
    EXPECT_FALSE(map.RandomPosition(Vector2f(0.5f, 0.5f), position));
}

} // namespace FeatureMapTestLocal
