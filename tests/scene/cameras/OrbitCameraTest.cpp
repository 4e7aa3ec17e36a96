/*
 * Places an orbit camera around a target and checks the position, view and angles after wheel
 * steps, drags, an adjusted position and a reset. The wheel sets only a target distance, which
 * later updates approach, while a drag acts through the button state remembered from the update
 * before. Where time matters, the input clock and the argument of Update are set to the same
 * value. The active camera stays null throughout, as the orbit camera takes the wheel without it.
 */
#include "scene/cameras/OrbitCamera.h"

#include "scene/cameras/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace OrbitCameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(OrbitCamera, StandsAtItsDistanceLookingAtTheTarget)
{
    ScriptedCameraInput input;
    OrbitCamera camera(60, 1, 1000);
    // With both points equal, the expected view doesn't depend on which of them the camera uses.
    camera.prevTarget = camera.target = Vector3f(5, 1, -2);
    input.time = 1.0;
    camera.Update(1.0);
    const Vector3f offset = camera.GetWorldLocation() - Vector3f(5, 1, -2);
    EXPECT_NEAR(offset.Length(), 13.75f, 1e-4f);
    Vector3f toTarget = -offset;
    toTarget.Normalize();
    EXPECT_TRUE(Near(camera.GetWorldDirection(), toTarget));
    // Pitch −0.1π: the camera looks down on the target.
    EXPECT_NEAR(camera.GetPitch(), -0.1f * std::numbers::pi_v<float>, 1e-4f);
    // The height above the target is 13.75 · sin(18°) ≈ 4.25.
    EXPECT_NEAR(camera.GetWorldLocation().y - 1.0f, 13.75f * std::sin(0.1f * std::numbers::pi_v<float>), 1e-3f);
}

TEST(OrbitCamera, WheelStepMovesTheDistanceWithinItsLimitsIn150Milliseconds)
{
    ScriptedCameraInput input;
    OrbitCamera camera(60, 1, 1000);
    input.Wheel(1.0f);
    // Wheel up brings the camera nearer: 13.75 · 0.8 = 11. Wheel down multiplies by 1.2.
    EXPECT_FLOAT_EQ(camera.GetTargetDistance(), 11.0f);
    input.time = 0.075;
    camera.Update(0.075);
    // Half of the 0.15 s has passed, so the distance is halfway between 13.75 and 11.
    EXPECT_NEAR(camera.GetDistance(), 12.375f, 1e-3f);
    input.time = 0.2;
    camera.Update(0.2);
    EXPECT_FLOAT_EQ(camera.GetDistance(), 11.0f);
    // Five steps out from 11 already pass 25, and eleven steps in from 25 pass 2.5, so 30 steps
    // reach either limit for certain.
    for (int i = 0; i < 30; ++i)
        input.Wheel(-1.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetDistance(), 25.0f);
    for (int i = 0; i < 30; ++i)
        input.Wheel(1.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetDistance(), 2.5f);
}

TEST(OrbitCamera, DragTurnsFromTheUpdateAfterThePress)
{
    ScriptedCameraInput input;
    OrbitCamera camera(60, 1, 1000);
    const float pitch = camera.GetPitch();
    input.buttons = {CameraInput::KEY_MOUSE_LEFT};
    input.mouse = Vector2f(0.1f, 0.05f);
    // This update only notes the press. The movement it sees is not applied, so a jump of the
    // mouse before the drag can't turn the camera.
    camera.Update(0.0);
    EXPECT_FLOAT_EQ(camera.GetYaw(), 0.0f);
    camera.Update(0.0);
    // Both axes are scaled by 3: 0.1 gives 0.3 of yaw and 0.05 gives 0.15 of pitch.
    EXPECT_NEAR(camera.GetYaw(), 0.3f, 1e-5f);
    EXPECT_NEAR(camera.GetPitch(), pitch + 0.15f, 1e-5f);
    // Released: the movement of that update still counts.
    input.buttons.clear();
    // The button was still down at the previous update, so this one applies another 0.3; the next
    // one finds it released and adds nothing.
    camera.Update(0.0);
    EXPECT_NEAR(camera.GetYaw(), 0.6f, 1e-5f);
    camera.Update(0.0);
    EXPECT_NEAR(camera.GetYaw(), 0.6f, 1e-5f);
}

TEST(OrbitCamera, AnglesWrapAndClamp)
{
    ScriptedCameraInput input;
    OrbitCamera camera(60, 1, 1000);
    input.buttons = {CameraInput::KEY_MOUSE_LEFT};
    input.mouse = Vector2f(1.2f, 1.0f); // 3.6 yaw, 3 pitch per update
    camera.Update(0.0);
    camera.Update(0.0);
    // Yaw wraps, 3.6 − 2π ≈ −2.683, whereas pitch stops: −0.314 + 3 would tip the camera over the
    // top, so it is held 0.001 short of π/2.
    EXPECT_NEAR(camera.GetYaw(), 3.6f - 2.0f * std::numbers::pi_v<float>, 1e-2f);
    EXPECT_NEAR(camera.GetPitch(), std::numbers::pi_v<float> / 2.0f - 0.001f, 2e-3f);
    EXPECT_TRUE(IsFinite(camera.GetWorld().GetMatrix()));
}

TEST(OrbitCamera, RightDragScalesTheDistance)
{
    ScriptedCameraInput input;
    OrbitCamera camera(60, 1, 1000);
    input.buttons = {CameraInput::KEY_MOUSE_RIGHT};
    input.mouse = Vector2f(0.1f, 0.0f);
    camera.Update(0.0);
    EXPECT_FLOAT_EQ(camera.GetTargetDistance(), 13.75f);
    camera.Update(0.0);
    EXPECT_NEAR(camera.GetTargetDistance(), 13.75f * 1.3f, 1e-4f);
    // The added 4.125 units are spread over 0.05 s, a third of the time a wheel step takes.
    EXPECT_NEAR(camera.GetDistanceRate(), 13.75f * 0.3f / 0.05f, 1e-2f);
}

// A derived camera that keeps the camera 5 units higher: the camera aims at
// the target from there and the orbit angles follow.
class RaisingOrbitCamera : public OrbitCamera {
public:
    RaisingOrbitCamera() : OrbitCamera(60, 1, 1000) {}
    bool AdjustPosition(Vector3f& position, const Vector3f& /*target*/, int32_t /*pass*/) override
    {
        position.y += 5.0f;
        // True has the camera turn to the target from the new position; false keeps its direction
        // and takes over the position alone.
        return aim;
    }
    bool aim = true;
};

TEST(OrbitCamera, AdjustedPositionAimsAtTheTargetOrOnlyMoves)
{
    ScriptedCameraInput input;
    RaisingOrbitCamera camera;
    const float pitch = camera.GetPitch();
    camera.Update(0.0);
    const Vector3f location = camera.GetWorldLocation();
    // The target is still at the origin, so the way to it is the negated location.
    Vector3f toTarget = -location;
    toTarget.Normalize();
    EXPECT_TRUE(Near(camera.GetWorldDirection(), toTarget));
    EXPECT_LT(camera.GetPitch(), pitch) << "steeper down";

    RaisingOrbitCamera still;
    still.aim = false;
    const Vector3f direction = still.GetWorldDirection();
    still.Update(0.0);
    EXPECT_EQ(still.GetWorldDirection(), direction);
    // Both cameras were raised by the same 5 units, so they end at the same height whether they
    // aim or not.
    EXPECT_NEAR(still.GetWorldLocation().y - location.y, 0.0f, 1e-4f);
}

TEST(OrbitCamera, ResetClearsTargetsAndTakesTheTargetDistance)
{
    ScriptedCameraInput input;
    OrbitCamera camera(60, 1, 1000);
    // Sets the target distance to 13.75 · 1.2 = 16.5. No update follows, so only the reset can
    // bring the distance there.
    input.Wheel(-1.0f);
    camera.target = Vector3f(1, 2, 3);
    camera.targetTime = 4.0;
    camera.Reset();
    EXPECT_EQ(camera.target, Vector3f(0, 0, 0));
    EXPECT_EQ(camera.targetTime, 0.0);
    EXPECT_FLOAT_EQ(camera.GetDistance(), 16.5f);
    EXPECT_FLOAT_EQ(camera.GetDistanceRate(), 0.0f);
}

} // namespace OrbitCameraTestLocal
