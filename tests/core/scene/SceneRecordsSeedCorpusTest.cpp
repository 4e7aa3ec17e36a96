// The seeds of the scene-record fuzz target are files our own writer makes: a
// collision soup, typed arrays and a scene object. This test checks that the
// committed seeds are still what the writer makes, and rewrites them when
// RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SharedArray.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SceneRecordsSeedCorpusTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::ExpectSeedLoadsAndLinks;
using Ro3Test::SaveObjects;

namespace {

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;

    Ptr<PolySoup> soup(new PolySoup());
    soup->SetName("collision");
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1)})
        soup->GetVertices().Append(v);
    soup->GetTriangles().Append(PolySoupTriangle{{0, 1, 2}});
    soup->GetMaterialNames().Append(String("physTrack"));
    soup->GetTriangleMaterials().Append(0);
    soup->GetExtraRecords().Append(PolySoupExtraRecord{{1, 2, 3, 4, 5, 6}});
    seeds.push_back({"soup.wmof", SaveObjects({soup.Get()})});

    Vector3f* points = new Vector3f[2]{Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    Ptr<Vector3fArray> vectors(new Vector3fArray(2, points, 0));
    vectors->SetName("points");
    ColorRGBA* tints = new ColorRGBA[1]{ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f)};
    Ptr<ColorRGBAArray> colours(new ColorRGBAArray(1, tints));
    colours->SetName("tints");
    Ptr<Matrix3dArray> matrices(new Matrix3dArray(1, new Matrix3d[1]));
    Ptr<IntArray> empty(new IntArray());
    seeds.push_back({"arrays.wmof", SaveObjects({vectors.Get(), colours.Get(), matrices.Get(), empty.Get()})});

    Ptr<SceneObject> plain(new SceneObject());
    plain->SetName("plain");
    seeds.push_back({"sceneobject.wmof", SaveObjects({plain.Get()})});
    return seeds;
}

} // namespace

TEST(SceneRecordsSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    for (const Seed& seed : Seeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("scene_records_fuzz", seed.name, seed.bytes);
    }
}

} // namespace SceneRecordsSeedCorpusTestLocal
