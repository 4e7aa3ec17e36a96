// The seeds of the mesh-data fuzz target are files our own writer makes: a
// box with normals, colours and an effect of texture coordinates; a tree of
// boxes with states and a light; a drawable box bound on its own; and a bare
// vertex interface with every usage of texture coordinates. This test checks
// that the committed seeds are still what the writer makes, and rewrites them
// when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "render/states/AlphaState.h"
#include "render/states/ZBufferState.h"
#include "scene/DrawableBoxBV.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MeshDataSeedCorpusTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::ExpectSeedLoadsAndLinks;
using Ro3Test::SaveObjects;

namespace {

using VD = VertexDeclaration;

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    MeshBuilder full;
    full.SetNormals(true);
    full.SetVertexColors(true);
    full.SetTextureCoordinates(true);
    Ptr<LMesh> box = full.Box(1.0f, 2.0f, 0.5f);
    box->SetName("box");
    seeds.push_back({"box.wmof", SaveObjects({box.Get()})});

    Ptr<Node> root(new Node());
    root->SetName("boxes");
    root->SetGlobalState(new ZBufferState(true, true, GlobalState::CF_LEQUAL));
    root->AttachLight(new Light());
    MeshBuilder plain;
    for (int32_t i = 0; i < 3; ++i) {
        Ptr<LMesh> child = plain.Box(0.5f, 0.5f, 0.5f);
        child->GetLocal().SetTranslate(Vector3f(static_cast<float>(i), 0.0f, -5.0f));
        if (i == 1)
            child->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
        root->AttachChild(child);
    }
    seeds.push_back({"tree.wmof", SaveObjects({root.Get()})});

    Ptr<DrawableBoxBV> drawable(new DrawableBoxBV());
    drawable->SetCenter(Vector3f(1.0f, 2.0f, 3.0f));
    seeds.push_back({"drawable_box.wmof",
                     SaveObjects({drawable->GetBoxMesh(), drawable->GetVertexInterface(), drawable->GetIndexInterface()})});

    Ptr<VD> declaration(new VD());
    for (int32_t unit = 0; unit < 4; ++unit)
        declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, unit, unit, "uv");
    declaration->AddElement(VD::USAGE_BLEND_INDICES, VD::TYPE_UBYTE4, 0, VD::HINT_STREAMING, "bones");
    Ptr<VertexInterface> vertices(new VertexInterface(declaration, 5));
    vertices->SetName("bare");
    seeds.push_back({"vertices.wmof", SaveObjects({vertices.Get()})});
    return seeds;
}

} // namespace

TEST(MeshDataSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    for (const Seed& seed : Seeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("mesh_data_fuzz", seed.name, seed.bytes);
    }
}

} // namespace MeshDataSeedCorpusTestLocal
