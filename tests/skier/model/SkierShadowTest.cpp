// The skier's polygon shadow: five groups of shapes, one shadow mesh each, a
// missing shape reported once and left out of its group only; each group is
// laid on the ground under its own node.
#include "skier/model/SkierShadow.h"

#include "render/states/AlphaState.h"
#include "render/states/StencilBufferState.h"
#include "scene/Light.h"
#include "scene/MeshBuilder.h"
#include "scene/generated/LShadowMesh.h"
#include "skier/model/TerrainShadowGround.h"
#include "physics/RayQueryP2.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace SkierShadowTestLocal {

using namespace Ro3;

class FlatTerrain : public RayQueryP2 {
public:
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        out.point = Vector3f(origin.x, 0.0f, origin.z);
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

// A caster holding a small box for each name, one metre above the ground.
Ptr<Node> Caster(std::initializer_list<const char*> names)
{
    Ptr<Node> caster(new Node());
    caster->SetName(String("shadowmodel"));
    MeshBuilder builder;
    builder.GetTransform().SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
    for (const char* name : names) {
        Ptr<LMesh> box = builder.Box(0.2f, 0.5f, 0.1f);
        box->SetName(String(name));
        caster->AttachChild(box.Get());
    }
    caster->UpdateGS(0.0);
    return caster;
}

Ptr<Light> Sun()
{
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    Vector3f direction(-0.3f, -1.0f, -0.2f);
    direction.Normalize();
    sun->SetDirection(direction);
    return sun;
}

TEST(SkierShadow, MissingGlovesLeaveTheBodyGroupItsOtherShapes)
{
    FlatTerrain terrain;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&terrain));
    Ptr<Node> caster = Caster({"dressShape", "faceShape", "helmetShape", "shoesShape", "game_skiShape",
                               "game_ski1Shape", "game_poleShape"});
    Ptr<SkierShadow> shadow(new SkierShadow());
    EXPECT_EQ(shadow->GetColor(), ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    const ColorRGBA color(0.2f, 0.25f, 0.3f, 0.6f);
    LogCapture log;
    shadow->Create(caster.Get(), Sun().Get(), color, ground.Get());

    EXPECT_EQ(log.Count("CreatePolyShadow: mesh \"glovesShape\" not found"), 1);
    EXPECT_EQ(log.Count("CreatePolyShadow: mesh \"game_pole1Shape\" not found"), 1);
    EXPECT_EQ(log.Count("not found"), 2);
    EXPECT_TRUE(log.Contains("Skier::CreateNode: using shadow caster \"shadowmodel\""));
    EXPECT_TRUE(log.Contains("Skier: creating polyshadow"));

    Node* meshes = shadow->GetShadowMeshes();
    ASSERT_NE(meshes, nullptr);
    EXPECT_EQ(meshes->GetName(), String("shadowmeshes"));
    ASSERT_EQ(meshes->GetQuantity(), 4);
    EXPECT_EQ(shadow->GetMeshGroups().GetQuantity(), 4);
    const char* expected[] = {"shadowMesh_0", "shadowMesh_1", "shadowMesh_2", "shadowMesh_3"};
    for (int32_t i = 0; i < 4; ++i) {
        Spatial* child = meshes->GetChild(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetName(), String(expected[i]));
    }
    auto* body = dynamic_cast<LShadowMesh*>(meshes->GetChild(0));
    ASSERT_NE(body, nullptr);
    auto* controller = dynamic_cast<LShadowMeshController*>(body->GetController(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetSourceQuantity(), 4);

    ASSERT_NE(shadow->GetMaterial(), nullptr);
    EXPECT_EQ(shadow->GetMaterial()->Ambient, color);
    EXPECT_EQ(shadow->GetMaterial()->Diffuse, ColorRGBA(0.0f, 0.0f, 0.0f, 0.6f));
    EXPECT_EQ(shadow->GetMaterial()->Specular, ColorRGBA(0.0f, 0.0f, 0.0f, 0.6f));
    EXPECT_EQ(meshes->GetGlobalState(shadow->GetMaterial()->GetStateType()), shadow->GetMaterial());
}

TEST(SkierShadow, ACasterWithNoShapesCastsNothing)
{
    FlatTerrain terrain;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&terrain));
    Ptr<Node> caster = Caster({});
    Ptr<SkierShadow> shadow(new SkierShadow());
    LogCapture log;
    shadow->Create(caster.Get(), Sun().Get(), ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f), ground.Get());
    ASSERT_NE(shadow->GetShadowMeshes(), nullptr);
    EXPECT_EQ(shadow->GetShadowMeshes()->GetQuantity(), 0);
    EXPECT_EQ(log.Count("not found"), 9);

    // A second creation lets the first caster go.
    shadow->Create(nullptr, Sun().Get(), ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f), ground.Get());
    EXPECT_EQ(shadow->GetCaster(), nullptr);
    EXPECT_EQ(shadow->GetShadowMeshes(), nullptr);
}

// Flat snow for x below 5, then a slope falling one in one towards +x: the
// ground under a place decides the plane a shadow is projected onto.
class TerraceAndSlope : public RayQueryP2 {
public:
    static float Height(float x) { return x < 5.0f ? 0.0f : 5.0f - x; }
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        out.point = Vector3f(origin.x, Height(origin.x), origin.z);
        out.normal = origin.x < 5.0f ? Vector3f(0.0f, 1.0f, 0.0f) : Vector3f(0.70710678f, 0.70710678f, 0.0f);
        return true;
    }
};

// Every shape of the five groups as a small box at one place.
Ptr<Node> CasterAt(const Vector3f& place)
{
    Ptr<Node> caster(new Node());
    caster->SetName(String("shadowmodel"));
    MeshBuilder builder;
    builder.GetTransform().SetTranslate(place);
    for (int32_t group = 0; group < SkierShadow::GROUP_COUNT; ++group) {
        for (const char* const* name = SkierShadow::GetGroupShapes(group); *name != nullptr; ++name) {
            Ptr<LMesh> box = builder.Box(0.3f, 0.2f, 0.3f);
            box->SetName(String(*name));
            caster->AttachChild(box.Get());
        }
    }
    caster->UpdateGS(0.0);
    return caster;
}

// The centre of a shadow mesh's vertices, and the largest distance of any of
// them from the ground (plus the shadow's offset) at its x and z.
struct LaidShadow {
    Vector3f centre{0.0f, 0.0f, 0.0f};
    float offGround = 0.0f;
};

LaidShadow Laid(const LShadowMesh& mesh)
{
    LaidShadow laid;
    const auto* controller = dynamic_cast<const LShadowMeshController*>(mesh.GetController(0));
    if (controller == nullptr || controller->GetProjectedPoints().empty()) {
        laid.offGround = 1e9f;
        return laid;
    }
    const std::vector<Vector3f>& points = controller->GetProjectedPoints();
    for (const Vector3f& point : points) {
        laid.centre = laid.centre + point;
        laid.offGround = std::max(laid.offGround, std::fabs(point.y - (TerraceAndSlope::Height(point.x) + 0.05f)));
    }
    laid.centre = laid.centre * (1.0f / static_cast<float>(points.size()));
    return laid;
}

// The group's node is the caster node of its shadow mesh: the shadow is laid
// on the ground under the node. Placed under its shapes on the slope, each
// group's shadow lies on the slope just below them; left over the flat snow
// further up, the shadow is projected onto the flat snow's plane and lands
// metres away from the shapes that cast it.
TEST(SkierShadow, EachGroupIsLaidOnTheGroundUnderItsNode)
{
    TerraceAndSlope terrain;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&terrain));
    const Vector3f piece(20.0f, TerraceAndSlope::Height(20.0f) + 0.5f, 0.0f);
    Ptr<Node> caster = CasterAt(piece);
    Ptr<SkierShadow> shadow(new SkierShadow());
    shadow->Create(caster.Get(), Sun().Get(), ColorRGBA(0.2f, 0.2f, 0.2f, 0.5f), ground.Get());
    Node* meshes = shadow->GetShadowMeshes();
    ASSERT_NE(meshes, nullptr);
    ASSERT_EQ(meshes->GetQuantity(), SkierShadow::GROUP_COUNT);
    ASSERT_EQ(shadow->GetMeshGroups().GetQuantity(), SkierShadow::GROUP_COUNT);
    for (int32_t group = 0; group < SkierShadow::GROUP_COUNT; ++group) {
        auto* mesh = dynamic_cast<LShadowMesh*>(meshes->GetChild(group));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetCasterNode(), shadow->GetMeshGroups()[group].Get()) << group;
        // The skier's ground answers every query alike.
        EXPECT_EQ(mesh->GetGroup(), -1) << group;
    }

    struct Case {
        const char* where;
        Vector3f place;
        bool underThePiece;
    };
    const Case cases[] = {
        {"at the pieces", piece, true},
        {"over the flat snow", Vector3f(0.0f, 0.5f, 0.0f), false},
        {"back at the pieces", piece - Vector3f(0.0f, 0.1f, 0.0f), true},
    };
    double clock = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        for (int32_t group = 0; group < SkierShadow::GROUP_COUNT; ++group)
            shadow->PlaceGroup(group, c.place);
        clock += 0.1;
        meshes->UpdateGS(clock);
        for (int32_t group = 0; group < SkierShadow::GROUP_COUNT; ++group) {
            SCOPED_TRACE(group);
            EXPECT_EQ(shadow->GetMeshGroups()[group]->GetWorld().GetTranslate(), c.place);
            const LaidShadow laid = Laid(*static_cast<LShadowMesh*>(meshes->GetChild(group)));
            // Always on the terrain, whatever plane it was projected onto.
            EXPECT_LT(laid.offGround, 1e-3f);
            const float apart = std::hypot(laid.centre.x - piece.x, laid.centre.z - piece.z);
            if (c.underThePiece)
                EXPECT_LT(apart, 0.5f);
            else
                EXPECT_GT(apart, 3.0f);
        }
    }
}

// A group's node starts at its first shape's first vertex, so a shadow that
// nobody places is laid where its shapes are; placing a group that was not
// made changes nothing; the light reaches every group's mesh.
TEST(SkierShadow, GroupNodesStartAtTheirShapesAndTakeTheLight)
{
    FlatTerrain terrain;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&terrain));
    Ptr<Node> caster = Caster({"dressShape", "game_skiShape"});
    Ptr<SkierShadow> shadow(new SkierShadow());
    shadow->Create(caster.Get(), nullptr, ColorRGBA(0.2f, 0.2f, 0.2f, 0.5f), ground.Get());
    ASSERT_EQ(shadow->GetMeshGroups().GetQuantity(), 2);
    auto* first = dynamic_cast<LockableGeometry*>(caster->GetChild(0));
    ASSERT_NE(first, nullptr);
    VertexAccess* access =
        first->GetVertices()->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, false);
    ASSERT_NE(access, nullptr);
    Vector3f vertex;
    std::memcpy(&vertex.x, access->GetElement(0), sizeof(float) * 3);
    first->GetVertices()->ReleaseVertexAccess(access);
    const Vector3f start = first->GetWorld().ApplyForward(vertex);
    EXPECT_EQ(shadow->GetMeshGroups()[0]->GetWorld().GetTranslate(), start);
    // Made one metre up: the first vertex is not the origin.
    EXPECT_NE(start, Vector3f(0.0f, 0.0f, 0.0f));

    for (const int32_t group : {-1, 2, 5})
        shadow->PlaceGroup(group, Vector3f(9.0f, 9.0f, 9.0f));
    for (int32_t group = 0; group < 2; ++group)
        EXPECT_NE(shadow->GetMeshGroups()[group]->GetWorld().GetTranslate(), Vector3f(9.0f, 9.0f, 9.0f));

    // Without a light nothing is cast; with one, every group is.
    Node* meshes = shadow->GetShadowMeshes();
    meshes->UpdateGS(0.1);
    for (int32_t i = 0; i < meshes->GetQuantity(); ++i) {
        auto* controller = dynamic_cast<LShadowMeshController*>(meshes->GetChild(i)->GetController(0));
        ASSERT_NE(controller, nullptr);
        EXPECT_TRUE(controller->GetProjectedPoints().empty()) << i;
    }
    Ptr<Light> sun = Sun();
    shadow->SetLight(sun.Get());
    meshes->UpdateGS(0.2);
    for (int32_t i = 0; i < meshes->GetQuantity(); ++i) {
        auto* controller = dynamic_cast<LShadowMeshController*>(meshes->GetChild(i)->GetController(0));
        EXPECT_EQ(controller->GetLight(), sun.Get()) << i;
        EXPECT_FALSE(controller->GetProjectedPoints().empty()) << i;
    }
}

// A skier can join a scene after the scene's last render-state update, so the
// shadow brings what it is drawn with: each mesh blends over the snow, takes
// the shadow's material and stencil, and is lit by a white ambient light, so
// it shows in the shadow colour (without any light the renderer would draw it
// unlit, in white).
TEST(SkierShadow, EveryMeshIsDrawnInTheShadowColourWithoutASceneUpdate)
{
    FlatTerrain terrain;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&terrain));
    Ptr<Node> caster = Caster({"dressShape", "game_skiShape", "game_pole1Shape"});
    Ptr<SkierShadow> shadow(new SkierShadow());
    shadow->Create(caster.Get(), Sun().Get(), ColorRGBA(0.2f, 0.25f, 0.3f, 0.6f), ground.Get());
    Node* meshes = shadow->GetShadowMeshes();
    ASSERT_NE(meshes, nullptr);
    ASSERT_EQ(meshes->GetQuantity(), 3);
    for (int32_t i = 0; i < meshes->GetQuantity(); ++i) {
        SCOPED_TRACE(i);
        auto* mesh = dynamic_cast<LShadowMesh*>(meshes->GetChild(i));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetState(GlobalState::MATERIAL), shadow->GetMaterial());
        auto* alpha = dynamic_cast<AlphaState*>(mesh->GetState(GlobalState::ALPHA));
        ASSERT_NE(alpha, nullptr);
        EXPECT_TRUE(alpha->BlendEnabled);
        EXPECT_EQ(alpha->SrcBlend, AlphaState::SBF_SRC_ALPHA);
        EXPECT_EQ(alpha->DstBlend, AlphaState::DBF_ONE_MINUS_SRC_ALPHA);
        auto* stencil = dynamic_cast<StencilBufferState*>(mesh->GetState(GlobalState::STENCILBUFFER));
        ASSERT_NE(stencil, nullptr);
        EXPECT_TRUE(stencil->Enabled);
        ASSERT_EQ(mesh->GetLights().GetQuantity(), 1);
        const Light* light = mesh->GetLights()[0].Get();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->LightType, Light::LT_AMBIENT);
        EXPECT_EQ(light->Ambient, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

TEST(TerrainShadowGround, AnswersTheTerrainHit)
{
    FlatTerrain terrain;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&terrain));
    ShadowGroundHit hit;
    ASSERT_TRUE(ground->RayQuery(hit, Vector3f(3.0f, 5.0f, -2.0f), Vector3f(0.0f, -1.0f, 0.0f), 20.0f, 0));
    EXPECT_EQ(hit.point, Vector3f(3.0f, 0.0f, -2.0f));
    EXPECT_EQ(hit.normal, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(hit.takesShadows);
    Ptr<TerrainShadowGround> none(new TerrainShadowGround(nullptr));
    EXPECT_FALSE(none->RayQuery(hit, Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 20.0f, 0));
}

} // namespace SkierShadowTestLocal
