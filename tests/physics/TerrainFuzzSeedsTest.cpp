// The seeds of the terrain fuzz target are collision soups our own writer makes:
// a flat quad, a small slope of two materials, a soup of bad triangles, one
// whose far-out triangles overflow their normals, and one of quads covering the
// whole terrain that passes the fuzz target's leaf-entry budget. This
// test checks that the committed seeds are still what the writer makes and that
// the terrain builds from them, and rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "core/scene/PolySoup.h"
#include "physics/HeightMapPolySoupP2.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace TerrainFuzzSeedsTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::SaveObjects;

namespace {

// One seed file: its name, the bytes the writer gives for it, and what the terrain should make of
// it.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
    // Triangles the terrain holds after building from the "physTrack" material alone, which can be
    // fewer than the soup contains.
    int32_t trackTriangles;
};

// Appends three vertices of its own for each triangle, sharing none, and one material entry, so
// the triangle and material arrays stay equally long. The first index is read before the appends,
// as it is the old vertex count.
void AddTriangle(PolySoup& soup, const Vector3f& a, const Vector3f& b, const Vector3f& c, int32_t material)
{
    const int32_t first = soup.GetVertices().GetQuantity();
    soup.GetVertices().Append(a);
    soup.GetVertices().Append(b);
    soup.GetVertices().Append(c);
    soup.GetTriangles().Append(PolySoupTriangle{{first, first + 1, first + 2}});
    soup.GetTriangleMaterials().Append(material);
}

// Each soup is saved as the only top-level object of its file, which the test below relies on.
std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;

    Ptr<PolySoup> flat(new PolySoup());
    flat->SetName("flat");
    flat->GetMaterialNames().Append(String("physTrack"));
    // The corner order sets the facing: (b - a) x (c - a) is (0, 0, 4) x (4, 0, 0) = (0, 16, 0),
    // which points up. The second triangle gives the same.
    AddTriangle(*flat, Vector3f(0, 1, 0), Vector3f(0, 1, 4), Vector3f(4, 1, 0), 0);
    AddTriangle(*flat, Vector3f(4, 1, 4), Vector3f(4, 1, 0), Vector3f(0, 1, 4), 0);
    seeds.push_back({"flat.wmof", SaveObjects({flat.Get()}), 2});

    Ptr<PolySoup> slope(new PolySoup());
    slope->SetName("slope");
    slope->GetMaterialNames().Append(String("physOffroad"));
    slope->GetMaterialNames().Append(String("physTrack"));
    for (int32_t j = 0; j < 2; ++j) {
        for (int32_t i = 0; i < 3; ++i) {
            const float x = static_cast<float>(i);
            const float z = static_cast<float>(j);
            // Only the middle column gets index 1, "physTrack". Two rows of two triangles make the
            // 4 expected out of 12.
            const int32_t material = i == 1 ? 1 : 0;
            AddTriangle(*slope, Vector3f(x, -0.3f * z, z), Vector3f(x, -0.3f * (z + 1), z + 1),
                        Vector3f(x + 1, -0.3f * z, z), material);
            AddTriangle(*slope, Vector3f(x + 1, -0.3f * (z + 1), z + 1), Vector3f(x + 1, -0.3f * z, z),
                        Vector3f(x, -0.3f * (z + 1), z + 1), material);
        }
    }
    seeds.push_back({"slope.wmof", SaveObjects({slope.Get()}), 4});

    Ptr<PolySoup> bad(new PolySoup());
    bad->SetName("bad");
    bad->GetMaterialNames().Append(String("physTrack"));
    AddTriangle(*bad, Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0);
    // Downward, degenerate, not finite, an index past the vertices, no material entry.
    AddTriangle(*bad, Vector3f(0, 2, 0), Vector3f(1, 2, 0), Vector3f(0, 2, 1), 0);
    // All three corners lie on the y axis, so the cross product of the edges is zero and there is
    // no normal.
    AddTriangle(*bad, Vector3f(0, 0, 0), Vector3f(0, 5, 0), Vector3f(0, 1, 0), 0);
    AddTriangle(*bad, Vector3f(0, std::numeric_limits<float>::quiet_NaN(), 0), Vector3f(0, 0, 1),
                Vector3f(1, 0, 0), 0);
    // Four calls of AddTriangle have left 12 vertices, so index 1000 is far out of range. The
    // material entry is still added, so that the index is the only thing wrong with this triangle.
    bad->GetTriangles().Append(PolySoupTriangle{{0, 1, 1000}});
    bad->GetTriangleMaterials().Append(0);
    // Reuses the good vertices of the first triangle but adds no material, leaving six triangles
    // with five material entries.
    bad->GetTriangles().Append(PolySoupTriangle{{0, 1, 2}});
    seeds.push_back({"bad.wmof", SaveObjects({bad.Get()}), 2});

    Ptr<PolySoup> overflow(new PolySoup());
    overflow->SetName("overflow");
    overflow->GetMaterialNames().Append(String("physTrack"));
    // The edges are still finite at 2e20, but their product of 4e40 is beyond the float range of
    // about 3.4e38.
    AddTriangle(*overflow, Vector3f(-1e20f, 0, -1e20f), Vector3f(-1e20f, 1e20f, 1e20f), Vector3f(1e20f, 0, -1e20f), 0);
    // Here the subtraction itself overflows, as 3e38 + 3e38 is already too large for a float. Only
    // the small triangle that follows is expected to count.
    AddTriangle(*overflow, Vector3f(-3e38f, 0, -3e38f), Vector3f(-3e38f, 3e38f, 3e38f), Vector3f(3e38f, 0, -3e38f), 0);
    AddTriangle(*overflow, Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0);
    seeds.push_back({"overflow.wmof", SaveObjects({overflow.Get()}), 1});

    Ptr<PolySoup> whole(new PolySoup());
    whole->SetName("whole");
    whole->GetMaterialNames().Append(String("physTrack"));
    // Six flat layers at heights 0 to 5, each of two triangles over the same 8 by 8 square, give
    // the 12 expected.
    for (int32_t i = 0; i < 6; ++i) {
        const float y = static_cast<float>(i);
        AddTriangle(*whole, Vector3f(0, y, 0), Vector3f(0, y, 8), Vector3f(8, y, 0), 0);
        AddTriangle(*whole, Vector3f(8, y, 8), Vector3f(8, y, 0), Vector3f(0, y, 8), 0);
    }
    seeds.push_back({"whole.wmof", SaveObjects({whole.Get()}), 12});
    return seeds;
}

} // namespace

// A failed ASSERT ends the whole test, so the seeds after a broken one are neither compared nor
// rewritten.
TEST(TerrainFuzzSeeds, SeedsAreWhatTheWriterMakesAndBuildTerrain)
{
    for (const Seed& seed : Seeds()) {
        Stream stream;
        ASSERT_TRUE(stream.Load(seed.bytes.data(), static_cast<int32_t>(seed.bytes.size()))) << seed.name;
        ASSERT_TRUE(stream.LinkOnly()) << seed.name;
        ASSERT_EQ(stream.GetTopLevelQuantity(), 1) << seed.name;
        // The cast is unchecked and relies on Seeds() having saved a single PolySoup.
        const PolySoup& soup = *static_cast<PolySoup*>(stream.GetTopLevel(0));
        LogCapture log;
        HeightMapPolySoupP2 terrain;
        // The index is looked up by name because it differs between soups: 1 in the slope, 0 in
        // the others.
        terrain.AddTriangles(soup, soup.GetMaterialIndex(String("physTrack")));
        terrain.Build();
        EXPECT_EQ(terrain.GetTriangleCount(), seed.trackTriangles) << seed.name;

        CompareOrRewriteSeed("terrain_fuzz", seed.name, seed.bytes);
    }
}

} // namespace TerrainFuzzSeedsTestLocal
