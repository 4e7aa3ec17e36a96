#include "scene/cameras/TvCamera.h"

#include "scene/cameras/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TvCameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// A placement at the position looking along −z, a candidate in a box of
// half-size 10 round the centre.
Ptr<ReplayCamera> Spot(const Vector3f& position, const Vector3f& center, int32_t priority, int32_t group = 1)
{
    Ptr<ReplayCamera> spot(new ReplayCamera());
    spot->placement.m[3] = position.x;
    spot->placement.m[7] = position.y;
    spot->placement.m[11] = position.z;
    spot->region.center = center;
    for (float& extent : spot->region.extent)
        extent = 10.0f;
    spot->priority = priority;
    spot->group = group;
    return spot;
}

struct Rig {
    ScriptedCameraInput input;
    Array<Ptr<ReplayCamera>> spots{0, 1};
    TvCamera camera{&spots, 60.0f, 1.0f, 1000.0f};

    void Target(const Vector3f& point)
    {
        camera.prevTarget = camera.target = point;
        camera.prevTargetTime = camera.targetTime = 0.0;
    }
};

TEST(TvCamera, SelectionByGroupPriorityAndIndex)
{
    Rig rig;
    rig.spots.Append(Spot(Vector3f(0, 5, 0), Vector3f(0, 0, 0), 1));     // 0
    rig.spots.Append(Spot(Vector3f(0, 5, 0), Vector3f(0, 0, 0), 1));     // 1: ties with 0
    rig.spots.Append(Spot(Vector3f(0, 5, 0), Vector3f(100, 0, 0), 3));   // 2
    rig.spots.Append(Spot(Vector3f(0, 5, 0), Vector3f(100, 0, 0), 1));   // 3
    rig.spots.Append(Spot(Vector3f(0, 5, 0), Vector3f(200, 0, 0), 1, 2)); // 4: alternative group
    rig.spots.Append(Spot(Vector3f(0, 5, 0), Vector3f(300, 0, 0), 1, 5)); // 5: any group
    struct Case {
        Vector3f point;
        bool alternate;
        int32_t current;
        int32_t expected;
        bool alternateAfter;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), false, 0, 1, false},      // equal priority: higher index, even over the current one
        {Vector3f(100, 0, 0), false, 3, 2, false},    // higher priority wins
        {Vector3f(200, 0, 0), true, -1, 4, true},     // the alternative group while it is on
        {Vector3f(200, 0, 0), false, 3, 3, false},    // not a candidate while it is off: current kept
        {Vector3f(0, 0, 0), true, -1, 1, false},      // nothing in group 2: switched off, group 1 chosen
        {Vector3f(300, 0, 0), true, -1, 5, true},     // above 2: in both groups
        {Vector3f(1000, 0, 0), false, 2, 2, false},   // nowhere: current kept
    };
    for (const Case& c : cases) {
        rig.camera.alternateGroup = c.alternate;
        EXPECT_EQ(rig.camera.SelectSpot(c.point, c.current), c.expected) << c.point.x;
        EXPECT_EQ(rig.camera.alternateGroup, c.alternateAfter) << c.point.x;
    }
}

TEST(TvCamera, ActivationStartsFromThePlacement)
{
    Rig rig;
    Ptr<ReplayCamera> spot = Spot(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1);
    spot->roll = 0.25f;
    spot->startFov = 40.0f;
    spot->startSpeed = 7.0f;
    rig.spots.Append(spot);
    rig.camera.ActivateSpot(0);
    EXPECT_EQ(rig.camera.GetCurrentSpot(), 0);
    EXPECT_FLOAT_EQ(rig.camera.GetRoll(), 0.25f);
    EXPECT_FLOAT_EQ(rig.camera.GetCurrentFov(), 40.0f);
    EXPECT_FLOAT_EQ(rig.camera.GetPathSpeed(), 7.0f);
    EXPECT_EQ(rig.camera.GetPosition(), Vector3f(1, 2, 3));
}

TEST(TvCamera, LooksAlongThePlacementAndZoomsAtTheFovRate)
{
    Rig rig;
    Ptr<ReplayCamera> spot = Spot(Vector3f(0, 5, 20), Vector3f(0, 0, 0), 1);
    spot->zoomPercent = 0.0f;
    spot->startFov = 30.0f;
    spot->targetFov = 50.0f;
    spot->fovRate = 4.0f;
    rig.spots.Append(spot);
    rig.Target(Vector3f(0, 0, 0));
    rig.camera.Update(0.0);
    EXPECT_EQ(rig.camera.GetCurrentSpot(), 0);
    EXPECT_TRUE(Near(rig.camera.GetWorldLocation(), Vector3f(0, 5, 20)));
    EXPECT_TRUE(Near(rig.camera.GetWorldDirection(), Vector3f(0, 0, -1)));
    rig.camera.Update(1.0);
    EXPECT_FLOAT_EQ(rig.camera.GetCurrentFov(), 34.0f);
    rig.camera.Update(10.0);
    EXPECT_FLOAT_EQ(rig.camera.GetCurrentFov(), 50.0f);
}

TEST(TvCamera, ZoomFollowsTheDistanceToTheLookAtPoint)
{
    Rig rig;
    Ptr<ReplayCamera> spot = Spot(Vector3f(0, 0, 100), Vector3f(0, 0, 0), 1);
    spot->lookMode = 3; // look at the target
    spot->zoomPercent = 10.0f;
    spot->fovRate = 1000.0f;
    rig.spots.Append(spot);
    rig.Target(Vector3f(0, 0, 0));
    rig.camera.Update(0.0);
    rig.camera.Update(1.0);
    // y = 10 × 100 / 100 = 10: atan(2 / 10) in degrees.
    EXPECT_NEAR(rig.camera.GetCurrentFov(), std::atan(0.2f) * 180.0f / 3.14159265f, 0.05f);
    EXPECT_TRUE(Near(rig.camera.GetWorldDirection(), Vector3f(0, 0, -1)));
}

TEST(TvCamera, RailProgressNeverMovesBack)
{
    Rig rig;
    Ptr<ReplayCamera> spot = Spot(Vector3f(0, 5, 0), Vector3f(0, 0, 0), 1);
    spot->region.extent[0] = 100.0f;
    spot->SetRail(StraightCurve(Vector3f(-50, 0, 0), Vector3f(50, 0, 0)).Get());
    rig.spots.Append(spot);
    rig.Target(Vector3f(10, 0, 0));
    rig.camera.Update(0.0);
    EXPECT_NEAR(rig.camera.GetRailProgress(), 60.0f, 0.05f);
    rig.Target(Vector3f(-20, 0, 0));
    rig.camera.Update(0.1);
    EXPECT_NEAR(rig.camera.GetRailProgress(), 60.0f, 0.05f);
    rig.Target(Vector3f(30, 0, 0));
    rig.camera.Update(0.2);
    EXPECT_NEAR(rig.camera.GetRailProgress(), 80.0f, 0.05f);
}

// The camera path follows the target's share of the rail: unlimited, one
// step reaches the wanted point; limited, the acceleration is capped.
TEST(TvCamera, PathMotionReachesTheWantedPointWithinTheAccelerationLimit)
{
    struct Case {
        float maxAcceleration;
        float expectedSpeed;
    };
    const Case cases[] = {{0.0f, 50.0f}, {10.0f, 10.0f}};
    for (const Case& c : cases) {
        Rig rig;
        Ptr<ReplayCamera> spot = Spot(Vector3f(0, 5, 0), Vector3f(0, 0, 0), 1);
        spot->region.extent[0] = 100.0f;
        spot->SetRail(StraightCurve(Vector3f(-50, 0, 0), Vector3f(50, 0, 0)).Get());
        spot->SetPath(StraightCurve(Vector3f(-50, 10, 30), Vector3f(50, 10, 30)).Get());
        spot->maxAcceleration = c.maxAcceleration;
        rig.spots.Append(spot);
        rig.Target(Vector3f(0, 0, 0));
        rig.camera.Update(0.0); // no time yet: no motion
        EXPECT_FLOAT_EQ(rig.camera.GetPathDistance(), 0.0f);
        rig.camera.Update(1.0);
        EXPECT_NEAR(rig.camera.GetPathSpeed(), c.expectedSpeed, 0.05f) << c.maxAcceleration;
        EXPECT_NEAR(rig.camera.GetPathDistance(), c.expectedSpeed, 0.05f) << c.maxAcceleration;
        EXPECT_TRUE(Near(rig.camera.GetWorldLocation(), Vector3f(-50 + c.expectedSpeed, 10, 30), 0.05f));
    }
}

// Braking before the end of the path: (v / a)² > 2 (L − d) / a.
TEST(TvCamera, BrakesNearTheEndOfThePathOnlyWithAnAccelerationLimit)
{
    struct Case {
        float maxAcceleration;
        float startSpeed;
        float expectedSpeed;
    };
    const Case cases[] = {
        {10.0f, 50.0f, 50.0f - 4.0f}, // needs 125 to stop, 100 left: brakes at 4
        {10.0f, 40.0f, 50.0f},        // needs 80: accelerates by the limit
        {-1.0f, 40.0f, 100.0f},       // no limit: no braking test, one step to the end (60 more)
        {0.0f, 40.0f, 100.0f},
    };
    for (const Case& c : cases) {
        Rig rig;
        Ptr<ReplayCamera> spot = Spot(Vector3f(0, 5, 0), Vector3f(0, 0, 0), 1);
        spot->region.extent[0] = 100.0f;
        spot->SetRail(StraightCurve(Vector3f(-50, 0, 0), Vector3f(50, 0, 0)).Get());
        spot->SetPath(StraightCurve(Vector3f(0, 10, 30), Vector3f(100, 10, 30)).Get());
        spot->maxAcceleration = c.maxAcceleration;
        spot->deceleration = 4.0f;
        spot->startSpeed = c.startSpeed;
        rig.spots.Append(spot);
        rig.Target(Vector3f(50, 0, 0)); // the rail's end: wanted is the path's end
        rig.camera.Update(0.0);
        rig.camera.Update(1.0);
        EXPECT_NEAR(rig.camera.GetPathSpeed(), c.expectedSpeed, 0.05f)
            << c.maxAcceleration << " " << c.startSpeed;
        EXPECT_NEAR(rig.camera.GetPathDistance(), c.expectedSpeed, 0.05f) << c.maxAcceleration;
    }
}

TEST(TvCamera, NoPlacementLeavesTheFrame)
{
    Rig rig;
    rig.camera.SetFrame(Vector3f(1, 2, 3), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    rig.camera.Update(1.0);
    EXPECT_EQ(rig.camera.GetCurrentSpot(), -1);
    EXPECT_EQ(rig.camera.GetWorldLocation(), Vector3f(1, 2, 3));
}

// A placement that looks straight down has no frame from the world's up
// axis: the camera moves there but keeps the axes it had, all finite.
TEST(TvCamera, StraightDownViewKeepsThePreviousAxes)
{
    Rig rig;
    Ptr<ReplayCamera> spot = Spot(Vector3f(0, 30, 0), Vector3f(0, 0, 0), 1);
    spot->lookMode = 3;
    rig.spots.Append(spot);
    rig.camera.SetFrame(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    const Matrix3f before = rig.camera.GetLocal().GetMatrix();
    rig.Target(Vector3f(0, 0, 0));
    rig.camera.Update(1.0);
    EXPECT_EQ(rig.camera.GetLocal().GetMatrix(), before);
    EXPECT_TRUE(IsFinite(rig.camera.GetWorld().GetMatrix()));
    EXPECT_EQ(rig.camera.GetWorldLocation(), Vector3f(0, 30, 0));
}

} // namespace TvCameraTestLocal
