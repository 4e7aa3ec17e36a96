/*
 * Checks that a lens flare node takes its flares out of a source scene, orders them along a line,
 * and has a controller place and fade them from a camera and a light. The constructor moves the
 * elements over and adds the light, render states and controller. Update returns true when it has
 * a camera, a flare and a time not yet handled. Its results show in the elements' local transforms
 * and cull flags and in the shared material's alpha.
 */
#include "scene/billboards/LensflareNode.h"

#include "render/LockableEffect.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/LTexture.h"
#include "scene/CameraProjections.h"
#include "scene/MeshBuilder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace LensflareNodeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// A flare node holding one textured quad-like mesh; without a texture when asked.
Ptr<Node> Flare(const std::string& name, bool textured = true)
{
    MeshBuilder builder;
    builder.SetTextureCoordinates(true);
    Ptr<LMesh> mesh = builder.Box(0.5f, 0.5f, 0.01f);
    if (textured)
        mesh->GetEffect(0)->AppendTexture(new LTexture());
    Ptr<Node> flare(new Node());
    flare->SetName(name.c_str());
    flare->AttachChild(mesh.Get());
    return flare;
}

// A track scene with a "lensflares" node of the named flares.
Ptr<Node> Source(const std::vector<std::string>& names)
{
    Ptr<Node> scene(new Node());
    scene->SetName("track");
    Ptr<Node> flares(new Node());
    flares->SetName("lensflares");
    for (const std::string& name : names)
        flares->AttachChild(Flare(name).Get());
    scene->AttachChild(new Node());
    scene->AttachChild(flares.Get());
    return scene;
}

// The casts are unchecked, so pass a flare made by Flare with its texture: the mesh is child 0 and
// the texture is in effect 0.
LTexture* FirstTexture(Node* flare)
{
    LockableGeometry* mesh = static_cast<LockableGeometry*>(flare->GetChild(0));
    return mesh->GetEffect(0)->GetTexture(0);
}

TEST(LensflareNode, TakesTheFlaresOfTheSourceAndSpreadsThemFromOneToMinusOne)
{
    Ptr<Node> source = Source({"a", "b", "c", "d"});
    Node* holder = static_cast<Node*>(source->GetObjectByName("lensflares"));
    Ptr<LensflareNode> node(new LensflareNode(source.Get()));
    const Array<LensflareNode::FlareRecord>& flares = node->GetFlares();
    ASSERT_EQ(flares.GetQuantity(), 4);
    // Positions follow 1 - 2i / (n - 1), which for n = 4 gives 1, 1/3, -1/3 and -1.
    const float expected[4] = {1.0f, 1.0f / 3.0f, -1.0f / 3.0f, -1.0f};
    const char* names[4] = {"a", "b", "c", "d"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(flares[i].position, expected[i]) << i;
        EXPECT_FLOAT_EQ(flares[i].size, 0.5f);
        EXPECT_TRUE(flares[i].name == names[i]);
        EXPECT_EQ(flares[i].element->GetParent(), node.Get());
        EXPECT_EQ(FirstTexture(flares[i].element.Get())->GetBlendParams().ApplyMode, 2);
    }
    EXPECT_EQ(holder->GetUsedQuantity(), 0) << "taken out of the source";
    // A light (also a child), three states and the controller.
    EXPECT_EQ(node->GetLightQuantity(), 1);
    EXPECT_EQ(node->GetLight(0)->GetParent(), node.Get());
    EXPECT_EQ(node->GetLight(0)->Ambient, ColorRGBA(1, 1, 1, 1));
    auto* material = static_cast<MaterialState*>(node->GetGlobalState(GlobalState::MATERIAL));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Ambient, ColorRGBA(1, 1, 1, 0.5f));
    EXPECT_EQ(material->Emissive, ColorRGBA(0, 0, 0, 1));
    auto* alpha = static_cast<AlphaState*>(node->GetGlobalState(GlobalState::ALPHA));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->BlendEnabled);
    EXPECT_EQ(alpha->SrcBlend, 4);
    EXPECT_EQ(alpha->DstBlend, 5);
    EXPECT_FALSE(alpha->TestEnabled);
    auto* depth = static_cast<ZBufferState*>(node->GetGlobalState(GlobalState::ZBUFFER));
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(depth->Enabled);
    EXPECT_FALSE(depth->Writable);
    ASSERT_NE(node->GetFlareController(), nullptr);
    EXPECT_EQ(node->GetController(0), node->GetFlareController());
    EXPECT_EQ(node->GetFlareController()->GetObject(), node.Get());
}

// Here n - 1 is zero, so the even spacing has no step to work with and a single flare takes the
// middle of the range.
TEST(LensflareNode, OneFlareSitsAtTheCentre)
{
    Ptr<Node> source = Source({"only"});
    Ptr<LensflareNode> node(new LensflareNode(source.Get()));
    ASSERT_EQ(node->GetFlares().GetQuantity(), 1);
    EXPECT_FLOAT_EQ(node->GetFlares()[0].position, 0.0f);
}

// These sources still yield a controller and a log line, whereas a null source yields neither
// controller nor children, not even the light. In the third case the good flare is kept while the
// untextured one and the light beside it are skipped.
TEST(LensflareNode, SourcesItCannotUseGiveAnEmptyNodeWithALine)
{
    struct Case {
        const char* what;
        Ptr<Node> source;
        int32_t flares;
    };
    Ptr<Node> none(new Node());
    Ptr<Node> notANode(new Node());
    Ptr<Light> impostor(new Light());
    impostor->SetName("lensflares");
    notANode->AttachChild(impostor.Get());
    Ptr<Node> partly = Source({"good"});
    static_cast<Node*>(partly->GetObjectByName("lensflares"))->AttachChild(Flare("bare", false).Get());
    static_cast<Node*>(partly->GetObjectByName("lensflares"))->AttachChild(new Light());
    const Case cases[] = {{"no lensflares node", none, 0}, {"not a node", notANode, 0}, {"untextured flare", partly, 1}};
    for (const Case& c : cases) {
        LogCapture log;
        Ptr<LensflareNode> node(new LensflareNode(c.source.Get()));
        EXPECT_EQ(node->GetFlares().GetQuantity(), c.flares) << c.what;
        EXPECT_GE(log.LineCount(), 1u) << c.what;
        EXPECT_NE(node->GetFlareController(), nullptr) << c.what;
        // An update without flares does nothing and fails nothing.
        Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
        // Camera and light are both set so that the result of Update hinges on the flares: false
        // for the two cases with none, true for the one that kept a flare.
        node->SetFlareCamera(camera.Get());
        node->SetFlareLight(new Light(Light::LT_DIRECTIONAL));
        EXPECT_EQ(node->GetFlareController()->Update(1.0), c.flares > 0) << c.what;
    }
    Ptr<LensflareNode> empty(new LensflareNode(nullptr));
    EXPECT_EQ(empty->GetFlareController(), nullptr);
    EXPECT_EQ(empty->GetUsedQuantity(), 0);
}

// The lookup compares the element's present name, not the name field of the record, so "b" is
// unknown after the rename.
TEST(LensflareNode, FlaresAreFoundByTheirElementsCurrentName)
{
    Ptr<Node> source = Source({"a", "b", "c", "d"});
    Ptr<LensflareNode> node(new LensflareNode(source.Get()));
    EXPECT_TRUE(node->SetFlarePosition("c", 0.25f));
    EXPECT_TRUE(node->SetFlareSize("c", 2.0f));
    EXPECT_FALSE(node->SetFlareSize("e", 2.0f));
    EXPECT_FLOAT_EQ(node->GetFlares()[2].position, 0.25f);
    EXPECT_FLOAT_EQ(node->GetFlares()[2].size, 2.0f);
    node->GetFlares()[1].element->SetName("renamed");
    EXPECT_FALSE(node->SetFlarePosition("b", 0.0f));
    EXPECT_TRUE(node->SetFlarePosition("renamed", 0.0f));

    // Moving toward the front shifts the ones between up by one.
    EXPECT_TRUE(node->MoveFlare("d", 0));
    // Flare d goes from index 3 to 0, and the three ahead of it move back one place. A move to the
    // place it already holds returns false, as does an unknown name.
    const char* order[4] = {"d", "a", "renamed", "c"};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(node->GetFlares()[i].element->GetName() == order[i]) << i;
    EXPECT_FALSE(node->MoveFlare("d", 0)) << "already there";
    EXPECT_FALSE(node->MoveFlare("x", 1));
}

// Member order matters: members are initialized as declared, and node is built from source. Five
// flares give the positions 1, 0.5, 0, -0.5 and -1.
struct SunRig {
    Ptr<Node> source = Source({"a", "b", "c", "d", "e"});
    Ptr<LensflareNode> node{new LensflareNode(source.Get())};
    Ptr<PerspectiveCamera> camera{new PerspectiveCamera()};
    Ptr<Light> sun{new Light(Light::LT_DIRECTIONAL)};

    // The camera at (3, 4, 5) looking along −z with a 90 degree view; the
    // light travels along the direction (from the sun toward the scene).
    explicit SunRig(const Vector3f& lightDirection)
    {
        camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 1000.0f);
        camera->SetLocation(Vector3f(3, 4, 5), true);
        // Normalizing here lets tests pass plain slopes such as (0, -0.6, 1), where -y / z is the
        // sun's height on the screen.
        Vector3f direction = lightDirection;
        direction.Normalize();
        sun->SetDirection(direction);
        node->SetFlareCamera(camera.Get());
        node->SetFlareLight(sun.Get());
    }
};

TEST(LensflareNode, FlaresLieAlongTheSunLineJustBeyondTheNearPlane)
{
    // Light falling down and toward the viewer: the sun stands high in front,
    // at the top edge of the view, a little to the right.
    SunRig rig(Vector3f(-0.2f, -1.0f, 1.0f));
    ASSERT_TRUE(rig.node->GetFlareController()->Update(1.0));
    const Vector3f eye(3, 4, 5);
    const float spread = rig.node->GetFlareSpread();
    // The sun's screen point at depth 1: x = 0.2, y = 1.
    const float sx = 0.2f;
    // The sun lies opposite the light's travel, toward (0.2, 1, -1) from the eye, and dividing by
    // the depth of 1 gives this point. The 90 degree view ends at 1, hence the top edge.
    const float sy = 1.0f;
    const Array<LensflareNode::FlareRecord>& flares = rig.node->GetFlares();
    // Depth falls with the index, from 1.05 for the first flare to 1.01 for the last, so no two
    // share a depth and none reaches the near plane at 1. With k = 0.5 the second flare lies at
    // (0.1, 0.5) times the spread; k = -1 puts the last one opposite the sun.
    for (int32_t i = 0; i < flares.GetQuantity(); ++i) {
        const Node& element = *flares[i].element;
        EXPECT_FALSE(element.GetForceCull()) << i;
        const Vector3f offset = element.GetLocal().GetTranslate() - eye;
        const float k = flares[i].position;
        EXPECT_NEAR(offset.x, sx * k * spread, 1e-4f) << i;
        EXPECT_NEAR(offset.y, sy * k * spread, 1e-4f) << i;
        EXPECT_NEAR(-offset.z, 1.0f + 0.01f * static_cast<float>(5 - i), 1e-4f) << i;
        EXPECT_NEAR(element.GetLocal().GetScale().x, 0.5f * 1.0f, 1e-5f);
        EXPECT_EQ(element.GetLocal().GetMatrix(), rig.camera->GetWorld().GetMatrix());
    }
    auto* material = static_cast<MaterialState*>(rig.node->GetGlobalState(GlobalState::MATERIAL));
    EXPECT_FLOAT_EQ(material->Diffuse.a, 1.0f);
}

// The sun fades in between 0.3 and 0.9 of the view's upper half and hides
// behind the viewer.
TEST(LensflareNode, SunFadesTowardTheMiddleAndHidesBehindTheViewer)
{
    struct Case {
        Vector3f light;
        float visibility;
    };
    // Visibility is (y - 0.3) / 0.6 clamped to the range 0 to 1, with y the sun's height: 0.6
    // gives 0.5, 0.2 clamps to 0 and 1 clamps to 1.
    const Case cases[] = {
        {Vector3f(0, -1.0f, 1), 1.0f},  // at the top edge
        {Vector3f(0, -0.6f, 1), 0.5f},  // halfway
        {Vector3f(0, -0.2f, 1), 0.0f},  // low
        {Vector3f(0, 0.5f, 1), 0.0f},   // below the centre
        {Vector3f(0, -1.0f, -1), 0.0f}, // behind: the light falls the way the camera looks
    };
    for (const Case& c : cases) {
        // A new rig for each case lets time 1.0 be used again; a controller that has already run
        // at that time would return false.
        SunRig rig(c.light);
        ASSERT_TRUE(rig.node->GetFlareController()->Update(1.0));
        auto* material = static_cast<MaterialState*>(rig.node->GetGlobalState(GlobalState::MATERIAL));
        EXPECT_NEAR(material->Ambient.a, c.visibility, 1e-5f) << c.light.y << " " << c.light.z;
        EXPECT_NEAR(material->Diffuse.a, c.visibility, 1e-5f);
        for (int32_t i = 0; i < rig.node->GetFlares().GetQuantity(); ++i)
            EXPECT_EQ(rig.node->GetFlares()[i].element->GetForceCull(), c.visibility < 0.01f) << i;
    }
    // A positive first argument means the sun is behind the viewer and gives 0 even at full
    // height. The other two calls pin the ends of the ramp: 0 at 0.3 and 1 just past 0.9.
    EXPECT_FLOAT_EQ(LensflareController::Visibility(0.1f, 1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(LensflareController::Visibility(-0.1f, 0.3f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(LensflareController::Visibility(-0.1f, 0.91f, 1.0f), 1.0f);
}

TEST(LensflareNode, ControllerRunsOncePerTime)
{
    // The repeat at 2.0 is refused because that time was already handled. The last call uses a new
    // time, so its false comes from the missing camera.
    SunRig rig(Vector3f(0, -1, 1));
    EXPECT_TRUE(rig.node->GetFlareController()->Update(2.0));
    EXPECT_FALSE(rig.node->GetFlareController()->Update(2.0));
    rig.node->SetFlareCamera(nullptr);
    EXPECT_FALSE(rig.node->GetFlareController()->Update(3.0));
}

} // namespace LensflareNodeTestLocal
