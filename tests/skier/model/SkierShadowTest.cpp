// The skier's polygon shadow: five groups of shapes, one shadow mesh each, a
// missing shape reported once and left out of its group only.
#include "skier/model/SkierShadow.h"

#include "scene/Light.h"
#include "scene/MeshBuilder.h"
#include "scene/generated/LShadowMesh.h"
#include "skier/model/TerrainShadowGround.h"
#include "physics/RayQueryP2.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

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
