#include "scene/cameras/FirstPersonCamera.h"

#include "scene/cameras/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace FirstPersonCameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

class StrengthCamera : public FirstPersonCamera {
public:
    explicit StrengthCamera(float strength) : FirstPersonCamera(60, 1, 1000), strength(strength) {}
    float GetJitterStrength() override { return strength; }
    float strength;
};

// The roll of the camera's up axis about the view axis, in degrees.
float RollDegrees(const Camera& camera)
{
    const Vector3f up = camera.GetLocal().GetMatrix().GetColumn(1);
    return std::atan2(-up.x, up.y) * 180.0f / std::numbers::pi_v<float>;
}

TEST(FirstPersonCamera, JitterFollowsTheProfileOption)
{
    ScriptedCameraInput input;
    EXPECT_FALSE(FirstPersonCamera(60, 1, 1000).IsJitterEnabled());
    input.options.insert("box_jitter");
    EXPECT_TRUE(FirstPersonCamera(60, 1, 1000).IsJitterEnabled());
    EXPECT_EQ(FirstPersonCamera(60, 1, 1000).GetTypeName(), "firstperson");
}

TEST(FirstPersonCamera, StrengthZeroLeavesTheFrameButStartsASwing)
{
    ScriptedCameraInput input;
    input.options.insert("box_jitter");
    StrengthCamera camera(0.0f);
    EXPECT_EQ(camera.GetJitterDuration(), std::numeric_limits<float>::lowest());
    const Matrix3f before = camera.GetLocal().GetMatrix();
    camera.Update(2.0);
    EXPECT_EQ(camera.GetLastJitterTime(), 2.0);
    EXPECT_FLOAT_EQ(camera.GetJitterDuration(), 0.09f);
    camera.Update(2.03);
    EXPECT_EQ(camera.GetLocal().GetMatrix(), before);
}

// A swing is a triangle: up to the amplitude at half its length and back.
TEST(FirstPersonCamera, FullStrengthSwingRollsHalfADegreeIn60Milliseconds)
{
    ScriptedCameraInput input;
    input.options.insert("box_jitter");
    StrengthCamera camera(1.0f);
    camera.Update(1.0);
    EXPECT_FLOAT_EQ(camera.GetJitterDuration(), 0.06f);
    EXPECT_FLOAT_EQ(camera.GetJitterAmplitude(), 0.5f);
    const float sign = camera.IsJitterPositive() ? 1.0f : -1.0f;
    EXPECT_NEAR(RollDegrees(camera), 0.0f, 1e-5f);
    camera.Update(1.015); // a quarter: tri 0.5, added to the frame as it is
    EXPECT_NEAR(RollDegrees(camera), sign * 0.25f, 1e-3f);
}

// Strengths above 1 are taken as 1: at 3 or more a swing would last no time
// or less, and the triangle would divide by it.
TEST(FirstPersonCamera, StrengthAboveOneIsClamped)
{
    ScriptedCameraInput input;
    input.options.insert("box_jitter");
    const float strengths[] = {1.0f, 3.0f, 7.5f};
    for (float strength : strengths) {
        StrengthCamera camera(strength);
        camera.Update(1.0);
        camera.Update(1.01);
        EXPECT_FLOAT_EQ(camera.GetJitterDuration(), 0.06f) << strength;
        EXPECT_FLOAT_EQ(camera.GetJitterAmplitude(), 0.5f) << strength;
        EXPECT_TRUE(IsFinite(camera.GetWorld().GetMatrix())) << strength;
    }
    StrengthCamera negative(-2.0f);
    negative.Update(1.0);
    EXPECT_FLOAT_EQ(negative.GetJitterDuration(), 0.09f);
    EXPECT_FLOAT_EQ(negative.GetJitterAmplitude(), 0.0f);
}

TEST(FirstPersonCamera, ResetStartsANewSwingOnTheNextUpdate)
{
    ScriptedCameraInput input;
    input.options.insert("box_jitter");
    StrengthCamera camera(1.0f);
    camera.Update(1.0);
    camera.Update(1.02);
    EXPECT_EQ(camera.GetLastJitterTime(), 1.0);
    camera.Reset();
    camera.Update(1.03);
    EXPECT_EQ(camera.GetLastJitterTime(), 1.03);
}

} // namespace FirstPersonCameraTestLocal
