/*
 * Flies a free camera by scripted keys, mouse and wheel and compares its speed, angles and place
 * with values worked out by hand. Update takes an absolute time; the step is the difference from
 * the last update, counted from 0 for a new camera, so an Update(0.0) registers a key press
 * without moving. Wheel events reach the camera through the input's dispatch, while keys and mouse
 * are read during the update. Each camera is built after the input it uses and so is destroyed
 * before it.
 */
#include "scene/cameras/FreeCamera.h"

#include "scene/Node.h"
#include "scene/cameras/CameraFrames.h"
#include "scene/cameras/CameraTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace FreeCameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(FreeCamera, WheelScalesTheTargetSpeedOnlyForTheActiveCamera)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    input.Wheel(1.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetSpeed(), 150.0f) << "not the active camera";
    input.active = &camera;
    input.Wheel(1.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetSpeed(), 180.0f);
    // The change of 30 is spread over 0.15 s, which makes a rate of 200 units per second for each
    // second.
    EXPECT_FLOAT_EQ(camera.GetSpeedRate(), 30.0f / 0.15f);
    input.Wheel(-1.0f);
    // Up multiplies by 1.2 and down by 0.8, so one step each way doesn't return to the start: 150,
    // 180, 144.
    EXPECT_FLOAT_EQ(camera.GetTargetSpeed(), 144.0f);
    // Only the first wheel event of a batch counts.
    input.Dispatch({CameraInputEvent{1, -1005, 1.0f, 0.0}, CameraInputEvent{1, -1005, 1.0f, 0.0}});
    // Counting both events would give 144 · 1.44 = 207.36 instead of 172.8.
    EXPECT_FLOAT_EQ(camera.GetTargetSpeed(), 144.0f * 1.2f);
}

TEST(FreeCamera, TargetSpeedStaysWithinItsLimits)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    input.active = &camera;
    // From 150 the sixth step would already give about 448, so the remaining steps press against
    // the upper limit.
    for (int i = 0; i < 20; ++i)
        input.Wheel(1.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetSpeed(), 400.0f);
    input.Wheel(1.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetSpeed(), 400.0f);
    // A hundred steps of 0.8 would bring 400 far below the limit. The limit has to stay above
    // zero, because a speed of zero could not be scaled up again.
    for (int i = 0; i < 100; ++i)
        input.Wheel(-1.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetSpeed(), 0.001f);
}

TEST(FreeCamera, SpeedReachesTheWheelTargetIn150Milliseconds)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    input.active = &camera;
    input.Wheel(1.0f);
    camera.Update(0.075);
    EXPECT_NEAR(camera.GetSpeed(), 165.0f, 1e-3f);
    // At 200 per second the rest of this step would overshoot to 250; the speed must stop at the
    // target.
    camera.Update(0.5);
    EXPECT_FLOAT_EQ(camera.GetSpeed(), 180.0f);
}

// Held for half of AccelTime: a quarter of full speed; released then, the
// camera slows down from a quarter over half of DecelTime.
TEST(FreeCamera, MovementEasesInAndOutWithTheSquareOfTheTimes)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    input.keys = {L'W'};
    camera.Update(0.0);
    camera.Update(0.25);
    // The step moves at the speed reached at its end: 0.25 s held gives a factor of 0.25² =
    // 0.0625, so the distance is 0.25 · 150 · 0.0625 ≈ 2.34.
    EXPECT_NEAR(camera.GetLocation().z, -0.25f * 150.0f * 0.0625f, 1e-4f);
    camera.Update(0.5);
    const float held = 0.25f * 150.0f * (0.0625f + 0.25f);
    EXPECT_NEAR(camera.GetLocation().z, -held, 1e-4f);
    input.keys.clear();
    camera.Update(0.6);
    // Held for 0.5 s, the key starts its release with 0.25 s left, and this step of 0.1 s takes
    // that down to 0.15. The step itself still moves at the factor 0.25 from before the
    // subtraction.
    EXPECT_NEAR(camera.GetReleaseTime(FreeCamera::KEY_W), 0.15f, 1e-6f);
    const float released = held + 0.1f * 150.0f * 0.25f;
    EXPECT_NEAR(camera.GetLocation().z, -released, 1e-3f);
    // Pressed again while slowing down: on from the speed reached.
    input.keys = {L'W'};
    camera.Update(0.7);
    // The 0.15 s left of the release become 0.3 s of hold, which keeps the factor at 0.3² = 0.09.
    // The step in which the key goes down adds no hold time of its own.
    EXPECT_NEAR(camera.GetHoldTime(FreeCamera::KEY_W), 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(camera.GetReleaseTime(FreeCamera::KEY_W), 0.0f);
    EXPECT_NEAR(camera.GetLocation().z, -(released + 0.1f * 150.0f * 0.09f), 1e-3f);
}

TEST(FreeCamera, EachKeyMovesAlongItsAxis)
{
    struct Case {
        wchar_t key;
        Vector3f direction;
    };
    // The default frame: right +x, up +y, view −z.
    const Case cases[] = {{L'W', Vector3f(0, 0, -1)}, {L'S', Vector3f(0, 0, 1)}, {L'A', Vector3f(-1, 0, 0)},
                          {L'D', Vector3f(1, 0, 0)},  {L'Z', Vector3f(0, -1, 0)}, {L'X', Vector3f(0, 1, 0)}};
    for (const Case& c : cases) {
        // A new input and camera for each key, since hold times and location would carry over into
        // the next case.
        ScriptedCameraInput input;
        FreeCamera camera(60, 1, 1000);
        input.keys = {c.key};
        camera.Update(0.0);
        camera.Update(2.0); // held past AccelTime: full speed
        // The whole 2 s step counts at full speed: 2 · 150 = 300 units.
        EXPECT_TRUE(Near(camera.GetLocation(), c.direction * 300.0f, 1e-2f)) << static_cast<char>(c.key);
    }
}

TEST(FreeCamera, MouseTurnCompletesInOneUpdateWithoutInterpolation)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    camera.SetInterpolateRotation(false);
    input.buttons = {CameraInput::KEY_MOUSE_LEFT};
    input.mouse = Vector2f(0.01f, 0.0f);
    camera.Update(0.01);
    // The mouse movement is scaled by −6: 0.01 gives −0.06 radians.
    EXPECT_FLOAT_EQ(camera.GetTargetYaw(), -0.06f);
    // Looking along −z, a yaw of −0.06 turns the view toward +x.
    const Vector3f d = camera.GetWorldDirection();
    EXPECT_NEAR(d.x, std::sin(0.06f), 1e-5f);
    EXPECT_NEAR(d.z, -std::cos(0.06f), 1e-5f);

    // This input is installed in place of the first, so the second camera is steered by it.
    ScriptedCameraInput smooth;
    FreeCamera interpolated(60, 1, 1000);
    smooth.buttons = {CameraInput::KEY_MOUSE_LEFT};
    smooth.mouse = Vector2f(0.01f, 0.0f);
    interpolated.Update(0.01); // a fifth of the 0.05 s turn
    EXPECT_NEAR(interpolated.GetWorldDirection().x, std::sin(0.012f), 1e-5f);
}

TEST(FreeCamera, YawWrapsPastPiTogetherWithItsTarget)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    camera.SetInterpolateRotation(false);
    Matrix3f axes = CameraFrames::FromEulerAngles(3.1f, 0.0f, 0.0f);
    // The Euler helpers and the camera frame differ in the sign of column 2, so it is flipped here
    // on the way in and again below before the angles are read back.
    axes.SetColumn(2, -axes.GetColumn(2));
    camera.SetFrameMatrix(Vector3f(0, 0, 0), axes);
    EXPECT_NEAR(camera.GetTargetYaw(), 3.1f, 1e-5f);
    input.buttons = {CameraInput::KEY_MOUSE_LEFT};
    // Turns by +0.2, from 3.1 to 3.3, which is past π and must come out as 3.3 − 2π ≈ −2.983.
    input.mouse = Vector2f(-0.2f / 6.0f, 0.0f);
    camera.Update(0.01);
    const float wrapped = 3.3f - 2.0f * std::numbers::pi_v<float>;
    EXPECT_NEAR(camera.GetTargetYaw(), wrapped, 1e-4f);
    Matrix3f turned = camera.GetLocal().GetMatrix();
    turned.SetColumn(2, -turned.GetColumn(2));
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    CameraFrames::ToEulerAngles(turned, yaw, pitch, roll);
    EXPECT_NEAR(yaw, wrapped, 1e-4f);
}

TEST(FreeCamera, PitchStaysWithinItsLimit)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    input.buttons = {CameraInput::KEY_MOUSE_LEFT};
    input.mouse = Vector2f(0.0f, -1.0f);
    camera.Update(0.1);
    // The limit lies just under π/2 ≈ 1.5708, so the view never becomes parallel to the vertical,
    // where a frame could no longer be derived from the two. The 0.1 s step is longer than the
    // 0.05 s turn, so the turn is complete.
    EXPECT_FLOAT_EQ(camera.GetTargetPitch(), 1.565f);
    EXPECT_TRUE(IsFinite(camera.GetWorld().GetMatrix()));
}

TEST(FreeCamera, FrameFromSpatialUsesTheLocalFrame)
{
    ScriptedCameraInput input;
    FreeCamera camera(60, 1, 1000);
    Ptr<Node> parent(new Node());
    Ptr<Node> child(new Node());
    parent->AttachChild(child.Get());
    parent->GetLocal().SetTranslate(Vector3f(100, 0, 0));
    child->GetLocal().SetTranslate(Vector3f(1, 2, 3));
    parent->UpdateGS(0.0);
    // The child's world position is (101, 2, 3), so the expected (1, 2, 3) can only come from its
    // local transform.
    camera.SetFrameFromSpatial(child.Get());
    EXPECT_EQ(camera.GetLocation(), Vector3f(1, 2, 3));
}

TEST(FreeCamera, DeveloperKeysToggleOnThePressOnly)
{
    ScriptedCameraInput input;
    input.developer = true;
    FreeCamera camera(60, 1, 1000);
    LogCapture log;
    input.keys = {L'Q', L'G'};
    camera.Update(0.1);
    camera.Update(0.2); // still held: no second toggle
    EXPECT_FALSE(camera.GetInterpolateRotation());
    EXPECT_FALSE(camera.GetCollision());
    EXPECT_EQ(log.Count(std::string("camera rotation interpolation is off")), 1);
    EXPECT_EQ(log.Count(std::string("camera collision is off")), 1);
    // Replacing the set also releases the two toggle keys. None of the three moves the camera, so
    // the logged state shows the origin.
    input.keys = {L'E'};
    camera.Update(0.3);
    EXPECT_TRUE(log.Contains(std::string("-------- FreeCamera state --------")));
    EXPECT_TRUE(log.Contains(std::string("Vector3f(0.000000f, 0.000000f, 0.000000f);")));
}

TEST(FreeCamera, ListenerLeavesTheInputWithTheCamera)
{
    ScriptedCameraInput input;
    {
        // The inner scope ends the camera while the input lives on. A listener left registered
        // would make the wheel event below call a destroyed object.
        FreeCamera camera(60, 1, 1000);
        EXPECT_EQ(input.GetListenerQuantity(), 1);
    }
    EXPECT_EQ(input.GetListenerQuantity(), 0);
    input.Wheel(1.0f); // nothing left to call
}

} // namespace FreeCameraTestLocal
