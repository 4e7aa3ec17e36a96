// The seeds of the BSP tree and instanced-mesh fuzz targets are files our own
// writer makes: trees in both precisions (one empty), quad and copied-mesh
// instances, a decal mesh with a trail of decals and a plain decal mesh.
// This test checks that the committed seeds are still what the writer makes,
// and rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "scene/MeshBuilder.h"
#include "scene/generated/CompressedSolidBspTree.h"
#include "scene/generated/DecalInstanceMesh.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/generated/DecalMesh.h"
#include "scene/generated/DecalTrail.h"
#include "scene/generated/GeomInstanceMesh.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GeneratedMeshSeedCorpusTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::ExpectSeedLoadsAndLinks;
using Ro3Test::SaveObjects;

namespace {

// One corpus file: the name it is stored under and the exact bytes the writer gave for it.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Builds a tree that is one straight line of nodes. Child 0 of each node is an outside leaf and
// child 1 is the index of the next node, so a count of 6 links 0 to 1 and so on up to 5, whose
// child 1 is the inside leaf. A count of 0 skips the loop and gives a tree with no nodes.
template <class Tree> Ptr<Tree> Chain(int32_t count)
{
    Ptr<Tree> tree(new Tree());
    for (int32_t i = 0; i < count; ++i) {
        typename Tree::Node node;
        // The normals cycle through x, y and z: node 4 has 4 % 3 = 1 and so gets (0, 1, 0).
        node.Normal = {i % 3 == 0 ? 1.0f : 0.0f, i % 3 == 1 ? 1.0f : 0.0f, i % 3 == 2 ? 1.0f : 0.0f};
        node.Constant = 1.0f;
        node.Children[0] = CompressedSolidBspTrees::LEAF_OUTSIDE;
        node.Children[1] = i + 1 < count ? i + 1 : CompressedSolidBspTrees::LEAF_INSIDE;
        tree->Nodes.Append(node);
    }
    return tree;
}

std::vector<Seed> BspSeeds()
{
    return {{"single.wmof", SaveObjects({Chain<CompressedSolidBspTreef>(6).Get()})},
            {"double.wmof", SaveObjects({Chain<CompressedSolidBspTreed>(4).Get()})},
            {"empty.wmof", SaveObjects({Chain<CompressedSolidBspTreef>(0).Get()})}};
}

std::vector<Seed> InstanceSeeds()
{
    std::vector<Seed> seeds;
    // Five of the six slots are active, but the loop below fills all six, so slot 5 also holds set
    // values rather than those left by the constructor.
    Ptr<DecalInstanceMesh> quads(new DecalInstanceMesh(6, nullptr, 2));
    quads->SetName("spray");
    quads->SetActiveQuantity(5);
    for (int32_t i = 0; i < 6; ++i) {
        quads->GetPositions()->GetData()[i] = Vector3f(float(i), 0.5f * float(i), -3.0f - float(i));
        quads->GetMotionVectors()->GetData()[i] = Vector3f(0.1f * float(i), 0.0f, 0.0f);
        quads->GetFrames()->GetData()[i] = i;
    }
    seeds.push_back({"quads.wmof", SaveObjects({quads.Get()})});

    MeshBuilder builder;
    Ptr<LMesh> source = builder.Box(0.2f, 0.5f, 0.2f);
    Ptr<GeomInstanceMesh> copies(new GeomInstanceMesh(source.Get(), 4));
    copies->SetName("trees");
    copies->SetActiveQuantity(4);
    for (int32_t i = 0; i < 4; ++i)
        copies->GetPositions()->GetData()[i] = Vector3f(float(i) - 2.0f, 0.0f, -5.0f);
    seeds.push_back({"copies.wmof", SaveObjects({copies.Get()})});

    Ptr<DecalLMesh> lines(new DecalLMesh(64, 32, 8, String(), true, true, 0));
    lines->SetName("racingLines");
    DecalTrail trail(lines.Get(), 3, 0.5f, 4.0f);
    for (int32_t i = 0; i < 6; ++i)
        trail.AddPoint(Vector3f(0.5f * float(i), 0.0f, -2.0f * float(i)), Vector3f(1, 0, 0), ColorRGBA(1, 0.5f, 0, 1));
    seeds.push_back({"decals.wmof", SaveObjects({lines.Get()})});

    Ptr<DecalMesh> plain(new DecalMesh(16, 8, 1, true, true));
    plain->SetName("plainDecals");
    // The plain mesh takes the decals the trail made above, so this must run after the points are
    // added and while the trail still exists.
    for (const Ptr<Decal>& decal : trail.GetDecals())
        plain->AddDecal(decal.Get());
    seeds.push_back({"plain_decals.wmof", SaveObjects({plain.Get()})});
    return seeds;
}

} // namespace

TEST(GeneratedMeshSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    // The load check works on the bytes just made in memory, not on the committed file. The corpus
    // name passed with each set decides which target the seeds belong to, so a new seed must go
    // into the matching list.
    for (const Seed& seed : BspSeeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("bsp_tree_fuzz", seed.name, seed.bytes);
    }
    for (const Seed& seed : InstanceSeeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("instance_records_fuzz", seed.name, seed.bytes);
    }
}

} // namespace GeneratedMeshSeedCorpusTestLocal
