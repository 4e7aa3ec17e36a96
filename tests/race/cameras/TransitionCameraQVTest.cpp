#include "race/cameras/TransitionCameraQV.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TransitionCameraQVTestLocal {

using namespace Ro3;

// A camera at a place looking along a direction in the ground plane, its axis
// matrix with the first column negated as the cameras keep it.
Ptr<PerspectiveCamera> LookingAlong(const Vector3f& location, float yawDegrees, float far)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    const float yaw = yawDegrees * 3.14159265f / 180.0f;
    const Vector3f direction(std::sin(yaw), 0.0f, std::cos(yaw));
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f right = up.Cross(direction);
    camera->SetFrame(location, -right, up, direction);
    camera->SetFrustum(-0.1f, 0.1f, -0.075f, 0.075f, 0.25f, far);
    return camera;
}

TEST(TransitionCameraQV, EasesFromTheSourceToTheTargetAndThenIsTheTarget)
{
    Ptr<PerspectiveCamera> source = LookingAlong(Vector3f(0.0f, 2.0f, 0.0f), 0.0f, 100.0f);
    Ptr<PerspectiveCamera> target = LookingAlong(Vector3f(16.0f, 2.0f, 0.0f), 90.0f, 500.0f);
    TransitionCameraQV camera;
    camera.SetCameras(source.Get(), target.Get());
    camera.SetDuration(1.0);
    EXPECT_TRUE(camera.IsTransitionDone());
    camera.StartTransition(10.0);
    EXPECT_FALSE(camera.IsTransitionDone());
    struct Case {
        double time;
        float share; // of the way to the target
    };
    const Case cases[] = {{10.0, 0.0f}, {10.5, 0.9375f}, {10.75, 1.0f - std::pow(0.25f, 4.0f)}};
    for (const Case& c : cases) {
        camera.Update(c.time);
        EXPECT_NEAR(camera.GetLocation().x, 16.0f * c.share, 1e-4f) << c.time;
        EXPECT_NEAR(camera.GetDMax(), 100.0f + 400.0f * c.share, 1e-3f) << c.time;
        // The view turns by the same share of the quarter turn, along the shorter arc.
        const Vector3f direction = camera.GetLocal().GetMatrix().GetColumn(2);
        EXPECT_NEAR(std::atan2(direction.x, direction.z), c.share * 3.14159265f / 2.0f, 1e-3f) << c.time;
        // The first axis stays negated against a proper rotation.
        const Matrix3f axes = camera.GetLocal().GetMatrix();
        EXPECT_NEAR(axes.GetColumn(0).Dot(axes.GetColumn(1).Cross(axes.GetColumn(2))), -1.0f, 1e-4f) << c.time;
        EXPECT_FALSE(camera.IsTransitionDone());
    }
    camera.Update(11.01);
    EXPECT_TRUE(camera.IsTransitionDone());
    EXPECT_EQ(camera.GetLocation(), target->GetLocation());
    EXPECT_FLOAT_EQ(camera.GetDMax(), 500.0f);
}

TEST(TransitionCameraQV, WithoutCamerasItOnlyRunsTheEngineUpdate)
{
    TransitionCameraQV camera;
    camera.SetFrame(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                    Vector3f(0.0f, 0.0f, 1.0f));
    camera.StartTransition(0.0);
    camera.Update(0.5);
    EXPECT_EQ(camera.GetLocation(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_DOUBLE_EQ(camera.GetLastUpdateTime(), 0.5);
    EXPECT_FALSE(camera.IsTransitionDone());
}

} // namespace TransitionCameraQVTestLocal
