/*
 * Checks a light's starting state, the frame it derives from a direction, what equality compares,
 * when controllers run, its world bound and its saved form. A light's frame is its direction, up
 * and right vectors, and the direction is the first column of its matrix. Changing the frame
 * through SetDirection or SetFrame updates the light at once, so the tests on a lone light read
 * world data or controller counts without a further UpdateGS. The test with a parent node moves
 * the parent and updates from there.
 */
#include "scene/Light.h"

#include "core/objects/Stream.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

namespace LightTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(Light, FreshLightIsOnUnattenuatedAndBlack)
{
    Ptr<Light> light(new Light(Light::LT_POINT));
    EXPECT_EQ(light->LightType, Light::LT_POINT);
    EXPECT_TRUE(light->On);
    EXPECT_FALSE(light->Attenuate);
    const ColorRGBA black(0, 0, 0, 1);
    EXPECT_EQ(light->Ambient, black);
    EXPECT_EQ(light->Diffuse, black);
    EXPECT_EQ(light->Specular, black);
    EXPECT_EQ(light->Intensity, 1.0f);
    EXPECT_EQ(light->ConstantAttenuation, 1.0f);
    EXPECT_EQ(light->Angle, Mathf::PI);
    EXPECT_EQ(light->GetDirection(), Vector3f(0, 0, -1));
    EXPECT_EQ(light->GetUp(), Vector3f(0, 1, 0));
    EXPECT_EQ(light->GetRight(), Vector3f(1, 0, 0));
    // The constructor's update placed the world frame too.
    EXPECT_EQ(light->GetWorld().GetMatrix().GetColumn(0), Vector3f(0, 0, -1));
    // An object made by its type name goes through no LightType argument, so it shows the default
    // type, ambient.
    Ptr<Light> made(static_cast<Light*>(Object::New("Ro3.Light")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->LightType, Light::LT_AMBIENT);
}

TEST(Light, DirectionCompletesTheFrame)
{
    struct Case {
        Vector3f direction;
        Vector3f up;
        Vector3f right;
    };
    // The right vector is direction cross up: (0, -1, 0) x (0, 0, 1) = (-1, 0, 0). The first case
    // passes the direction a fresh light already has, yet up becomes (1, 0, 0) instead of (0, 1,
    // 0), because SetDirection picks its own up vector.
    const Case cases[] = {
        {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, -1, 0)},
        {Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
        light->SetDirection(c.direction);
        EXPECT_EQ(light->GetDirection(), c.direction);
        EXPECT_EQ(light->GetUp(), c.up);
        EXPECT_EQ(light->GetRight(), c.right);
        EXPECT_EQ(light->GetWorld().GetMatrix(), light->GetLocal().GetMatrix());
    }
}

TEST(Light, SpotLightsAlsoCompareTheirCone)
{
    Ptr<Light> spot(new Light(Light::LT_SPOT));
    Ptr<Light> other(new Light(Light::LT_SPOT));
    EXPECT_TRUE(spot->IsEqual(other));
    other->Angle = 0.5f;
    EXPECT_FALSE(spot->IsEqual(other));
    Ptr<Light> point(new Light(Light::LT_POINT));
    Ptr<Light> otherPoint(new Light(Light::LT_POINT));
    // Angle and Exponent belong to the cone, so a point light that differs only in them still
    // compares equal.
    otherPoint->Angle = 0.5f;
    otherPoint->Exponent = 3.0f;
    EXPECT_TRUE(point->IsEqual(otherPoint));
    // Direction, up and right repeat the fresh frame; only the location moves, so this proves that
    // equality covers it.
    otherPoint->SetFrame(Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    EXPECT_FALSE(point->IsEqual(otherPoint));
    EXPECT_FALSE(point->IsEqual(spot));
    EXPECT_FALSE(point->IsEqual(nullptr));
}

TEST(Light, FrameChangesRunEveryControllerAgain)
{
    Ptr<Light> light(new Light(Light::LT_POINT));
    Ptr<RecordingController> controller(new RecordingController("pulse"));
    light->AttachController(controller);
    // The second update carries the same time and the controller skips it, which leaves the count
    // at 1.
    light->UpdateGS(2.0);
    light->UpdateGS(2.0);
    EXPECT_EQ(controller->updates, 1);
    // Both calls pass the same frame, and each still forces an update past the time check: 1 + 2 =
    // 3 runs.
    light->SetFrame(Vector3f(0, 5, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0));
    light->SetFrame(Vector3f(0, 5, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0));
    EXPECT_EQ(controller->updates, 3);
    EXPECT_EQ(controller->lastTime, Controller::FORCE_UPDATE_TIME);
}

TEST(Light, BoundIsAPointAtTheWorldLocation)
{
    Ptr<Node> parent(new Node());
    parent->GetLocal().SetTranslate(Vector3f(0, 0, -4));
    Ptr<Light> light(new Light(Light::LT_POINT));
    light->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    parent->AttachChild(light);
    parent->UpdateGS(0.0);
    // The parent's translation adds to the light's own location: z is 3 - 4 = -1.
    EXPECT_EQ(light->GetWorldBound()->GetCenter(), Vector3f(1, 2, -1));
    EXPECT_EQ(light->GetWorldBound()->GetRadius(), 0.0f);
}

TEST(Light, RecordRoundTrips)
{
    Ptr<Light> light(new Light(Light::LT_SPOT));
    light->SetName("sun");
    light->Ambient = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    light->Diffuse = ColorRGBA(0.5f, 0.6f, 0.7f, 0.8f);
    light->Specular = ColorRGBA(0.9f, 1.0f, 0.0f, 0.5f);
    light->Intensity = 2.5f;
    light->ConstantAttenuation = 0.5f;
    light->LinearAttenuation = 0.25f;
    light->QuadraticAttenuation = 0.125f;
    light->Attenuate = true;
    light->On = false;
    light->Exponent = 8.0f;
    light->Angle = 0.75f;
    light->SetFrame(Vector3f(3, 4, 5), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0));
    Stream sizing;
    // Subtracting the Spatial part leaves the bytes of the light's own fields, so a change to the
    // base record does not disturb this number.
    EXPECT_EQ(light->GetDiskUsed(sizing) - light->Spatial::GetDiskUsed(sizing), 78);
    Ptr<Object> loaded = LoadOne(SaveOne(light));
    Light* copy = As<Light>(loaded);
    ASSERT_NE(copy, nullptr);
    // Equality is asked from both sides, since each object runs its own IsEqual.
    EXPECT_TRUE(copy->IsEqual(light));
    EXPECT_TRUE(light->IsEqual(copy));
    EXPECT_FALSE(copy->On);
    EXPECT_EQ(copy->Intensity, 2.5f);
}

} // namespace LightTestLocal
