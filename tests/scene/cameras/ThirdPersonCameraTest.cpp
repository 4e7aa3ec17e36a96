/*
 * Drives a third-person camera through scripted targets and clock times and checks where it ends
 * up. SetTarget hands over the target's position, axes and velocity, UpdateTarget turns them into
 * a sample at a given time, and Update places the camera between the last two samples, so the
 * motion tests call them in that order. Update also handles the tuning keys, reading keys,
 * modifiers and elapsed time from a ScriptedCameraInput, which each test creates before its
 * camera.
 */
#include "scene/cameras/ThirdPersonCamera.h"

#include "scene/cameras/CameraTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ThirdPersonCameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

Matrix3f Identity()
{
    Matrix3f m;
    m.MakeIdentity();
    return m;
}

// Works on a copy, so the caller keeps its vector. One case below passes a zero velocity; its
// weight is 0, but the product is finite only if Normalize leaves a finite vector.
Vector3f Normalized(Vector3f v)
{
    v.Normalize();
    return v;
}

TEST(ThirdPersonCamera, SameSampleTimeTwiceChangesNothing)
{
    ScriptedCameraInput input;
    ThirdPersonCamera camera(0, 2, -5, 0, 1, 0, 60, 1, 1000);
    camera.SetTarget(Vector3f(1, 0, 0), Identity(), Vector3f(0, 0, 10));
    camera.UpdateTarget(1.0);
    const Vector3f next = camera.GetNextPosition();
    // Position and velocity both differ from the first target, so the next position would move if
    // the repeated time 1.0 were taken as a new sample.
    camera.SetTarget(Vector3f(50, 0, 0), Identity(), Vector3f(10, 0, 0));
    camera.UpdateTarget(1.0);
    EXPECT_EQ(camera.GetNextPosition(), next);
    EXPECT_EQ(camera.GetPrevTargetTime(), 1.0);
    EXPECT_EQ(camera.GetNextTargetTime(), 1.0);
}

// The direction of travel from the speed along the target's forward axis:
// the axis itself below 3, a blend between 3 and 6, the velocity from 6 on.
TEST(ThirdPersonCamera, DirectionBlendsForwardAxisAndVelocityBySpeed)
{
    ScriptedCameraInput input;
    const Vector3f forward(0, 0, 1);
    struct Case {
        float forwardSpeed;
        float velocityWeight;
    };
    // Between 3 and 6 the weight is (speed - 3) / 3, so 4.5 gives 0.5. The speeds 2.9 and 6.0 pin
    // the two edges of the blend.
    const Case cases[] = {{0.0f, 0.0f}, {2.9f, 0.0f}, {4.5f, 0.5f}, {6.0f, 1.0f}, {20.0f, 1.0f}};
    for (const Case& c : cases) {
        // Each case needs its own camera, because the direction filter carries its state from one
        // sample to the next.
        ThirdPersonCamera camera(0, 0, -4, 0, 0, 3, 60, 1, 1000);
        // Sideways as fast as forward: the velocity points 45 degrees off.
        const Vector3f velocity(c.forwardSpeed, 0, c.forwardSpeed);
        camera.SetTarget(Vector3f(0, 0, 0), Identity(), velocity);
        camera.UpdateTarget(0.5);
        // At 4.5 the sum is 0.5 · (0.707, 0, 0.707) + 0.5 · (0, 0, 1) = (0.354, 0, 0.854), shorter
        // than 1, which normalises to (0.383, 0, 0.924).
        Vector3f expected = Normalized(velocity) * c.velocityWeight + forward * (1.0f - c.velocityWeight);
        expected.Normalize();
        // The first sample's filtered direction is 0.1 of it: the same line.
        EXPECT_TRUE(Near(camera.GetSmoothedDirection(), expected * 0.1f)) << c.forwardSpeed;
        // The look-at point lies 3 along the direction of travel.
        EXPECT_TRUE(Near(camera.GetNextLookAt(), expected * 3.0f)) << c.forwardSpeed;
    }
}

TEST(ThirdPersonCamera, FilteredDirectionTurnsWithWeightOneTenth)
{
    ScriptedCameraInput input;
    ThirdPersonCamera camera(0, 0, -4, 0, 0, 0, 60, 1, 1000);
    camera.SetTarget(Vector3f(0, 0, 0), Identity(), Vector3f(0, 0, 10));
    camera.UpdateTarget(1.0);
    // Turned to face +x and moving that way.
    const Matrix3f facingX = Matrix3f::FromColumns(Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    // The third column of facingX is the forward axis, here +x. Velocity and forward axis agree,
    // so the unfiltered direction is exactly +x and only the filter keeps a share of z.
    camera.SetTarget(Vector3f(0, 0, 0), facingX, Vector3f(10, 0, 0));
    camera.UpdateTarget(2.0);
    // 0.1·x + 0.9·(0.1·z)
    EXPECT_TRUE(Near(camera.GetSmoothedDirection(), Vector3f(0.1f, 0.0f, 0.09f)));
}

TEST(ThirdPersonCamera, CameraKeepsItsDistanceAlongTravelAndLagsSideways)
{
    ScriptedCameraInput input;
    // The offset has a different value on each axis, so swapped axes or a lag applied to the wrong
    // one show up in the result.
    ThirdPersonCamera camera(1, 2, -5, 0, 0, 0, 60, 1, 1000);
    camera.SetTarget(Vector3f(0, 0, 0), Identity(), Vector3f(0, 0, 10));
    camera.UpdateTarget(1.0);
    // Direction +z; target frame x = Y × z = (1, 0, 0): desired (1, 2, −5).
    // Sideways and up 10 % of the way from the origin, along z exact.
    EXPECT_TRUE(Near(camera.GetNextPosition(), Vector3f(0.1f, 0.2f, -5.0f)));
}

TEST(ThirdPersonCamera, UpdateInterpolatesOnlyInsideTheSampleInterval)
{
    ScriptedCameraInput input;
    ThirdPersonCamera camera(0, 0, -5, 0, 0, 0, 60, 1, 1000);
    camera.SetTarget(Vector3f(0, 0, 0), Identity(), Vector3f(0, 0, 10));
    camera.UpdateTarget(1.0);
    camera.SetTarget(Vector3f(0, 0, 10), Identity(), Vector3f(0, 0, 10));
    camera.UpdateTarget(2.0);
    const Vector3f prev = camera.GetPrevPosition();
    const Vector3f next = camera.GetNextPosition();
    struct Case {
        double time;
        float weight;
    };
    // Time 1.25 gives (1.25 - 1) / (2 - 1) = 0.25. Past the interval, at 2.5, the weight drops to
    // 0 and the camera is back at the previous position; it does not hold the next one.
    const Case cases[] = {{0.5, 0.0f}, {1.0, 0.0f}, {1.25, 0.25f}, {2.0, 1.0f}, {2.5, 0.0f}};
    for (const Case& c : cases) {
        camera.Update(c.time);
        EXPECT_TRUE(Near(camera.GetLocation(), prev * (1.0f - c.weight) + next * c.weight)) << c.time;
    }
    // An interval of zero length would divide by zero; the weight is defined as 0 there.
    EXPECT_DOUBLE_EQ(ThirdPersonCamera::SampleWeight(0.0, 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(ThirdPersonCamera::SampleWeight(1.0, 1.0, 1.0), 0.0);
}

// A camera on its own look-at point has no view direction: the frame it had
// stays, finite, instead of a frame of zero axes.
TEST(ThirdPersonCamera, ZeroViewDirectionKeepsThePreviousFrame)
{
    ScriptedCameraInput input;
    // Both offsets zero: camera and look-at point both at the target.
    ThirdPersonCamera camera(0, 0, 0, 0, 0, 0, 60, 1, 1000);
    camera.SetFrame(Vector3f(0, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    const Matrix3f before = camera.GetLocal().GetMatrix();
    camera.SetTarget(Vector3f(0, 0, 0), Identity(), Vector3f(0, 0, 10));
    camera.UpdateTarget(1.0);
    // The second sample opens an interval from 1.0 to 2.0, so the Update at 1.5 falls inside it
    // and not on an edge.
    camera.UpdateTarget(2.0);
    camera.Update(1.5);
    EXPECT_EQ(camera.GetLocal().GetMatrix(), before);
    EXPECT_TRUE(IsFinite(camera.GetWorld().GetMatrix()));
    EXPECT_EQ(camera.GetWorldDirection(), Vector3f(0, 0, 1));
}

TEST(ThirdPersonCamera, TuningKeysEditOffsetsOnlyInDeveloperModeWhileActive)
{
    ScriptedCameraInput input;
    input.elapsed = 0.5;
    input.shift = true;
    input.keys = {L'W', L'A', L'M'};
    ThirdPersonCamera camera(0, 2, -5, 0, 1, 0, 60, 1, 1000);

    camera.Update(0.0);
    EXPECT_EQ(camera.GetCameraOffset(), Vector3f(0, 2, -5)) << "neither active nor developer";
    camera.SetActive(true);
    camera.Update(0.0);
    EXPECT_EQ(camera.GetCameraOffset(), Vector3f(0, 2, -5)) << "not developer";

    input.developer = true;
    camera.Update(0.0);
    // The step comes from input.elapsed, not from the time passed to Update: half a second moves
    // the offset by 0.5 on x and z and, below, the field of view by 1 degree.
    EXPECT_EQ(camera.GetCameraOffset(), Vector3f(0.5f, 2.0f, -4.5f));
    EXPECT_EQ(camera.GetTargetOffset(), Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(camera.GetFov(), 61.0f);

    input.shift = false;
    input.control = true;
    input.keys = {L'C'};
    camera.Update(0.0);
    EXPECT_EQ(camera.GetTargetOffset(), Vector3f(0.0f, 0.5f, 0.0f));

    // One press brings back all the constructor's values, including the camera offset and field of
    // view that were edited with shift held.
    input.keys = {L'Q'};
    camera.Update(0.0);
    EXPECT_EQ(camera.GetCameraOffset(), Vector3f(0, 2, -5));
    EXPECT_EQ(camera.GetTargetOffset(), Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f);
}

TEST(ThirdPersonCamera, TuningPrintIsMadeOncePerPress)
{
    ScriptedCameraInput input;
    input.developer = true;
    input.shift = true;
    input.keys = {L'E'};
    ThirdPersonCamera camera(0, 2, -5, 0, 1, 0, 60, 1, 1000);
    camera.SetActive(true);
    LogCapture log;
    camera.Update(0.0);
    camera.Update(0.1);
    EXPECT_EQ(log.Count(std::string("thirdperson:")), 1);
    EXPECT_TRUE(log.Contains(std::string("camera offset: Vector3f(0.000000f, 2.000000f, -5.000000f)")));
    EXPECT_TRUE(log.Contains(std::string("fov: 60.000000")));
    input.keys.clear();
    // An Update must see the key released before the next press counts; the two Updates above with
    // E held make only one print.
    camera.Update(0.2);
    input.keys = {L'E'};
    camera.Update(0.3);
    EXPECT_EQ(log.Count(std::string("thirdperson:")), 2);
}

} // namespace ThirdPersonCameraTestLocal
