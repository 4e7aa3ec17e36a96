/*
 * Checks the directional light and the material that a RaceSun puts on a scene node: their
 * direction and colours, that a second call adds nothing, and that a null scene leaves both unset.
 * The tests go through ShineOn and then read the node's light and global state, or the sun's own
 * getters.
 */
#include "race/resources/RaceSun.h"

#include "race/resources/TrackResource.h"
#include "render/states/GlobalState.h"
#include "render/states/MaterialState.h"
#include "scene/Light.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

namespace RaceSunTestLocal {

using namespace Ro3;

void ExpectColor(const ColorRGBA& color, float grey, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_FLOAT_EQ(color.r, grey);
    EXPECT_FLOAT_EQ(color.g, grey);
    EXPECT_FLOAT_EQ(color.b, grey);
    EXPECT_FLOAT_EQ(color.a, 1.0f);
}

TEST(RaceSun, ShinesFromTheTracksSunDirectionWithTheRaceColours)
{
    Ptr<Node> scene = new Node();
    RaceSun sun;
    sun.ShineOn(scene.Get());

    ASSERT_EQ(scene->GetLightQuantity(), 1);
    Light* light = scene->GetLight(0);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->LightType, Light::LT_DIRECTIONAL);
    // Brought to unit length because the light is expected to hold its direction that way; the
    // tolerance allows for rounding.
    Vector3f expected = TrackResource::GetDefaultSunDirection();
    expected.Normalize();
    const Vector3f direction = light->GetDirection();
    EXPECT_NEAR(direction.x, expected.x, 1e-5f);
    EXPECT_NEAR(direction.y, expected.y, 1e-5f);
    EXPECT_NEAR(direction.z, expected.z, 1e-5f);
    ExpectColor(light->Ambient, 0.5f, "sun ambient");
    ExpectColor(light->Diffuse, 0.8f, "sun diffuse");

    auto* material = static_cast<MaterialState*>(scene->GetGlobalState(GlobalState::MATERIAL));
    ASSERT_NE(material, nullptr);
    ExpectColor(material->Ambient, 0.7f, "material ambient");
    ExpectColor(material->Diffuse, 0.8f, "material diffuse");
}

TEST(RaceSun, ASceneSetUpAgainKeepsOneSunAndOneMaterial)
{
    Ptr<Node> scene = new Node();
    RaceSun sun;
    sun.ShineOn(scene.Get());
    Light* first = sun.GetLight();
    MaterialState* material = sun.GetMaterial();
    // The equal pointers rule out that the second call replaces the objects, and the quantities of
    // one rule out that it attaches them again.
    sun.ShineOn(scene.Get());

    EXPECT_EQ(sun.GetLight(), first);
    EXPECT_EQ(sun.GetMaterial(), material);
    ASSERT_EQ(scene->GetLightQuantity(), 1);
    EXPECT_EQ(scene->GetLight(0), first);
    EXPECT_EQ(scene->GetGlobalState(GlobalState::MATERIAL), material);
    EXPECT_EQ(scene->GetGlobalStateQuantity(), 1);
}

TEST(RaceSun, NoSceneGetsNoSun)
{
    RaceSun sun;
    sun.ShineOn(nullptr);
    EXPECT_EQ(sun.GetLight(), nullptr);
    EXPECT_EQ(sun.GetMaterial(), nullptr);
}

} // namespace RaceSunTestLocal
