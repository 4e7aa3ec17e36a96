/*
 * Sends a camera along a straight path at 10 units per second and checks where it stands and
 * looks, with and without a target point, at the end of open and looped paths, and with no path at
 * all. The first update only sets the clock, so the tests that need movement call Update at least
 * twice. Distances along the path follow from the time between updates, and expected positions are
 * mostly taken from the curve itself.
 */
#include "scene/cameras/SplineCamera.h"

#include "scene/cameras/CameraTestSupport.h"

#include <gtest/gtest.h>

namespace SplineCameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(SplineCamera, FliesTwoUnitsAboveThePathLookingAhead)
{
    ScriptedCameraInput input;
    Ptr<SegmentedCurvef> path = StraightCurve(Vector3f(0, 0, 0), Vector3f(100, 0, 0));
    SplineCamera camera(false, path.Get(), 10.0f, 60, 1, 1000);
    camera.Update(3.0); // the first update only starts the clock
    EXPECT_FLOAT_EQ(camera.GetPathDistance(), 0.0f);
    // Two seconds after the first update, hence 20 units. Counting from time 0 would give 50.
    camera.Update(5.0);
    EXPECT_FLOAT_EQ(camera.GetPathDistance(), 20.0f);
    EXPECT_TRUE(Near(camera.GetWorldLocation(), path->GetPosition(20.0f) + Vector3f(0, 2, 0)));
    // A looser tolerance, because distance along the sampled curve need not match x exactly.
    EXPECT_NEAR(camera.GetWorldLocation().x, 20.0f, 0.05f);
    EXPECT_TRUE(Near(camera.GetWorldDirection(), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(camera.GetWorldUp(), Vector3f(0, 1, 0)));
}

TEST(SplineCamera, LoopRestartsAtZeroNotAtTheOvershoot)
{
    ScriptedCameraInput input;
    Ptr<SegmentedCurvef> path = StraightCurve(Vector3f(0, 0, 0), Vector3f(100, 0, 0));
    SplineCamera camera(true, path.Get(), 10.0f, 60, 1, 1000);
    camera.Update(0.0);
    camera.Update(9.0);
    EXPECT_FLOAT_EQ(camera.GetPathDistance(), 90.0f);
    camera.Update(10.5); // 105: 5 past the end
    // The 5 units past the end are dropped; carrying them over would give 5 here.
    EXPECT_FLOAT_EQ(camera.GetPathDistance(), 0.0f);
    EXPECT_TRUE(camera.IsRunning());
}

TEST(SplineCamera, EndOfAnOpenPathStopsAndLooksAlongTheStartTangent)
{
    ScriptedCameraInput input;
    Ptr<SegmentedCurvef> path = StraightCurve(Vector3f(0, 0, 0), Vector3f(0, 0, -50));
    SplineCamera camera(false, path.Get(), 10.0f, 60, 1, 1000);
    camera.Update(0.0);
    // 70 units on a path of 50: the distance must stop at the length of the path, and the camera
    // stays at its end.
    camera.Update(7.0);
    EXPECT_FALSE(camera.IsRunning());
    EXPECT_FLOAT_EQ(camera.GetPathDistance(), path->GetLength());
    EXPECT_TRUE(Near(camera.GetWorldLocation(), Vector3f(0, 2, -50), 0.05f));
    EXPECT_TRUE(Near(camera.GetWorldDirection(), Vector3f(0, 0, -1)));
    // Stopped for good until reset.
    camera.Update(8.0);
    EXPECT_FLOAT_EQ(camera.GetPathDistance(), path->GetLength());
    // Only the reset sets the camera running again; the update at 8.0 left it where it was.
    camera.Reset();
    EXPECT_TRUE(camera.IsRunning());
    EXPECT_FLOAT_EQ(camera.GetPathDistance(), 0.0f);
}

TEST(SplineCamera, LooksAtItsTargetPoint)
{
    ScriptedCameraInput input;
    Ptr<SegmentedCurvef> path = StraightCurve(Vector3f(0, 0, 0), Vector3f(100, 0, 0));
    SplineCamera camera(false, path.Get(), 10.0f, 60, 1, 1000);
    // The point lies to the side of the path at x = 10, so after one second the view is along +z,
    // clearly different from the path's own direction +x.
    camera.SetTargetPoint(Vector3f(10, 0, 10));
    camera.Update(0.0);
    camera.Update(1.0);
    // On the curve itself (no lift) looking at the point.
    const Vector3f position = path->GetPosition(10.0f);
    EXPECT_TRUE(Near(camera.GetWorldLocation(), position));
    Vector3f toPoint = Vector3f(10, 0, 10) - position;
    toPoint.Normalize();
    EXPECT_TRUE(Near(camera.GetWorldDirection(), toPoint));
}

TEST(SplineCamera, TargetPointOnTheCameraKeepsTheFrame)
{
    ScriptedCameraInput input;
    Ptr<SegmentedCurvef> path = StraightCurve(Vector3f(0, 0, 0), Vector3f(100, 0, 0));
    SplineCamera camera(false, path.Get(), 10.0f, 60, 1, 1000);
    // The start of the path, exactly where the camera stands at distance 0, since there is no lift
    // with a target point. The direction to it has no length and normalizing it could not give a
    // view, so the old frame must stay.
    camera.SetTargetPoint(Vector3f(0, 0, 0));
    const Matrix3f before = camera.GetLocal().GetMatrix();
    camera.Update(0.0);
    EXPECT_EQ(camera.GetLocal().GetMatrix(), before);
    EXPECT_TRUE(IsFinite(camera.GetWorld().GetMatrix()));
}

TEST(SplineCamera, WithoutAPathTheCameraStaysStill)
{
    ScriptedCameraInput input;
    SplineCamera camera(false, nullptr, 10.0f, 60, 1, 1000);
    camera.SetLocation(Vector3f(1, 2, 3));
    camera.Update(0.0);
    camera.Update(5.0);
    EXPECT_EQ(camera.GetWorldLocation(), Vector3f(1, 2, 3));
    // The clock runs on even without a path to follow.
    EXPECT_EQ(camera.GetLastUpdateTime(), 5.0);
}

} // namespace SplineCameraTestLocal
