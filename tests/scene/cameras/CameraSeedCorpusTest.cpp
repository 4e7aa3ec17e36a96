// Seeds of the scene-graph fuzz target for the camera-following elements and
// the stored camera records: camera placements with their rail and path
// curves and a locator, and a tree of billboard, scaling billboard and lens
// flare nodes holding a three-dimensional text. This test checks that the
// committed seeds are still what the writer makes, and rewrites them when
// RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "scene/billboards/BillboardNode.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/billboards/Locator.h"
#include "scene/cameras/CameraTestSupport.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/geometry/Text3D.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CameraSeedCorpusTestLocal {

using namespace Ro3;
using namespace Ro3Test;

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;

    Ptr<ReplayCamera> high(new ReplayCamera());
    high->SetName("tv-start");
    high->placement.m[3] = 10.0f;
    high->placement.m[7] = 25.0f;
    high->region.extent[0] = 40.0f;
    high->priority = 3;
    high->lookMode = 1;
    high->zoomPercent = 20.0f;
    high->maxAcceleration = 4.0f;
    high->deceleration = 2.0f;
    high->SetRail(StraightCurve(Vector3f(0, 0, 0), Vector3f(0, -10, -60)).Get());
    high->SetPath(StraightCurve(Vector3f(10, 20, 0), Vector3f(10, 10, -60)).Get());
    Ptr<ReplayCamera> alternate(new ReplayCamera());
    alternate->SetName("tv-alternate");
    alternate->group = 2;
    alternate->roll = 0.2f;
    alternate->SetRail(high->GetRail());
    Ptr<Locator> locator(new Locator());
    locator->SetName("finish");
    locator->SetPosition(Vector3f(0, -10, -60));
    seeds.push_back({"placements.wmof", SaveObjects({high.Get(), alternate.Get(), locator.Get()})});

    Ptr<Node> root(new Node());
    root->SetName("course");
    Ptr<BillboardNode> tree(new BillboardNode());
    tree->SetName("tree");
    tree->GetLocal().SetTranslate(Vector3f(5, 0, -10));
    tree->AttachChild(new Node());
    root->AttachChild(tree.Get());
    Ptr<ScalingBillboardNode> sign(new ScalingBillboardNode());
    sign->SetName("sign");
    sign->SetMaxDistance(300.0f);
    Ptr<Text3D> label(new Text3D(2.0f));
    label->SetName("label");
    label->SetText("GATE 1\\nGO!");
    sign->AttachChild(label.Get());
    root->AttachChild(sign.Get());
    Ptr<LensflareNode> flares(new LensflareNode());
    flares->SetName("flares");
    root->AttachChild(flares.Get());
    seeds.push_back({"billboards.wmof", SaveObjects({root.Get()})});
    return seeds;
}

TEST(CameraSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    for (const Seed& seed : Seeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("scene_graph_fuzz", seed.name, seed.bytes);
    }
}

} // namespace CameraSeedCorpusTestLocal
