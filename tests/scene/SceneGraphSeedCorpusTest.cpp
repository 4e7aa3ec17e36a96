// The seeds of the scene-graph fuzz target are files our own writer makes: a
// tree with states, lights, cameras, box bounds and effects, cameras of both
// kinds with extra planes, a long chain of nodes carrying every state type,
// and an effect with its arrays. This test checks that the committed seeds are
// still what the writer makes, and rewrites them when RO3_WRITE_FUZZ_SEEDS is
// set.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorBufferState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/DitherState.h"
#include "render/Effect.h"
#include "render/states/FogState.h"
#include "render/states/MaterialState.h"
#include "render/states/ShadeState.h"
#include "render/states/ShadowState.h"
#include "render/states/StencilBufferState.h"
#include "render/states/WireframeState.h"
#include "render/states/ZBiasState.h"
#include "render/states/ZBufferState.h"
#include "scene/BoxBV.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SceneGraphSeedCorpusTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::ExpectSeedLoadsAndLinks;
using Ro3Test::SaveObjects;

namespace {

// One seed file held in memory: the name it is compared or rewritten under, and the bytes
// SaveObjects gave for it.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Builds an effect with one colour, one UV pair and one named texture, so each array has a single
// entry. The count passed to an array must match the length of the block behind it, here 1 and 1.
// The caller gets a counted pointer and can hand it straight to a node or keep it for saving.
Ptr<Effect> MakeEffect(const char* name)
{
    Ptr<Effect> effect(new Effect());
    effect->SetName(name);
    effect->SetColorRGBAs(new ColorRGBAArray(1, new ColorRGBA[1]{ColorRGBA(1, 1, 1, 1)}, 0));
    effect->AppendUVs(new Vector2fArray(1, new Vector2f[1]{Vector2f(0, 1)}, 0));
    Ptr<Texture> texture(new Texture());
    texture->SetName("snow");
    effect->AppendTexture(texture);
    return effect;
}

// Returns a new state that no counted pointer holds yet, so callers pass it directly to
// SetGlobalState. A type without its own case falls to the default and gives a ColorBufferState,
// so the result is never null.
GlobalState* MakeState(int32_t type)
{
    switch (type) {
    case GlobalState::ALPHA:
        return new AlphaState(true, AlphaState::SBF_SRC_ALPHA, AlphaState::DBF_ONE, true, GlobalState::CF_GREATER,
                              0.5f);
    case GlobalState::CULL:
        return new CullState(true, CullState::FT_CW, CullState::CT_BACK);
    case GlobalState::DITHER:
        return new DitherState();
    case GlobalState::FOG:
        return new FogState(FogState::Description{true, 10.0f, 500.0f, 0.01f, ColorRGBA(0.8f, 0.8f, 0.9f, 1.0f),
                                                  FogState::DF_LINEAR, FogState::AF_PER_PIXEL});
    case GlobalState::MATERIAL:
        return new MaterialState();
    case GlobalState::SHADE:
        return new ShadeState();
    case GlobalState::WIREFRAME:
        return new WireframeState();
    case GlobalState::ZBUFFER:
        return new ZBufferState(true, false, GlobalState::CF_LESS);
    case GlobalState::STENCILBUFFER:
        return new StencilBufferState();
    case GlobalState::COLOR:
        return new ColorState(ColorRGBA(1, 0, 0, 1), true);
    case GlobalState::SHADOW:
        return new ShadowState();
    case GlobalState::ZBIAS:
        return new ZBiasState();
    default:
        return new ColorBufferState(false);
    }
}

// Builds the seeds from fixed values only, so that repeated runs describe the same objects.
// Changing a number, a name or the order of attachment here changes the bytes, and the committed
// seeds then have to be rewritten.
std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;

    // The root is made with four child slots but gets three children, the last placed by index in
    // slot 3, so the record also carries an empty slot.
    Ptr<Node> root(new Node(4, 2));
    root->SetName("world");
    root->GetLocal().SetTranslate(Vector3f(0, -2, -20));
    root->SetGlobalState(MakeState(GlobalState::ZBUFFER));
    root->SetGlobalState(MakeState(GlobalState::FOG));
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    sun->SetName("sun");
    sun->SetDirection(Vector3f(0, -1, 0));
    // The same light goes into the light list and the child list, which makes the file hold two
    // references to one object.
    root->AttachLight(sun);
    root->AttachChild(sun);
    Ptr<PerspectiveCamera> eye(new PerspectiveCamera());
    eye->SetName("eye");
    eye->SetFrustumFov(60.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    eye->SetLocation(Vector3f(0, 2, 30));
    root->AttachChild(eye);
    Ptr<Node> boxed(new Node());
    boxed->SetName("boxed");
    boxed->SetWorldBound(new BoxBV());
    boxed->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), 0.5f));
    boxed->AttachEffect(MakeEffect("decal"));
    root->SetChild(3, boxed);
    Ptr<Node> decorated(new Node());
    decorated->SetName("decorated");
    // This effect is set through SetAttachedEffect while "decal" went through AttachEffect, so the
    // tree uses both ways of giving a node an effect.
    decorated->SetAttachedEffect(MakeEffect("sky"));
    decorated->SetGlobalState(MakeState(GlobalState::ALPHA));
    boxed->AttachChild(decorated);
    Ptr<Node> inner(new Node());
    inner->SetName("inner");
    inner->GetLocal().SetScale(Vector3f(1, 2, 3));
    inner->SetNoCull(true);
    inner->SetForceCull(true);
    decorated->AttachChild(inner);
    boxed->AttachChild(new Node());
    // Runs once the tree is complete, so the world data follows from the local transforms and
    // children set above before the tree is saved.
    root->UpdateGS(0.0);
    seeds.push_back({"tree.wmof", SaveObjects({root.Get()})});

    Ptr<PerspectiveCamera> perspective(new PerspectiveCamera());
    perspective->SetName("perspective");
    perspective->SetFrustumFov(90.0f, 1.0f, 0.1f, 50.0f);
    perspective->PushPlane(Plane3f(Vector3f(0, 1, 0), -1.0f));
    Ptr<ParallelCamera> parallel(new ParallelCamera());
    parallel->SetName("parallel");
    parallel->SetFrustum(-10, 10, -5, 5, 0, 100);
    // The three axes are of unit length and at right angles to one another; keep them so when
    // changing the view.
    parallel->SetFrame(Vector3f(0, 50, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    // Both cameras are passed as top-level objects, so a single file holds two roots.
    seeds.push_back({"cameras.wmof", SaveObjects({perspective.Get(), parallel.Get()})});

    Ptr<Node> chainRoot(new Node());
    chainRoot->SetName("chain");
    // A plain pointer is enough to walk down the chain: chainRoot holds the first node, and each
    // node is held by its parent once attached.
    Node* link = chainRoot.Get();
    for (int32_t level = 0; level < 20; ++level) {
        Node* next = new Node(2, 1);
        next->GetLocal().SetTranslate(Vector3f(1, 0, 0));
        // The remainder starts the types over when they run out, so the 20 levels can go past the
        // last type without leaving the valid range.
        next->SetGlobalState(MakeState(level % GlobalState::MAX_STATE_TYPE));
        // Levels 0, 4, 8, 12 and 16 get a light, five in all, so lights sit at several depths of
        // the chain.
        if (level % 4 == 0)
            next->AttachLight(new Light(Light::LT_POINT));
        link->AttachChild(next);
        link = next;
    }
    seeds.push_back({"chain.wmof", SaveObjects({chainRoot.Get()})});

    Ptr<Effect> effect = MakeEffect("alone");
    seeds.push_back({"effect.wmof", SaveObjects({effect.Get()})});
    return seeds;
}

} // namespace

// Each seed is built afresh, and these new bytes, not the committed file, are what the load check
// gets before the comparison or rewrite.
TEST(SceneGraphSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    for (const Seed& seed : Seeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("scene_graph_fuzz", seed.name, seed.bytes);
    }
}

} // namespace SceneGraphSeedCorpusTestLocal
