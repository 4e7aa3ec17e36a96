#include "race/cameras/OrbitCameraQV.h"

#include "FakeCameraSource.h"
#include "race/cameras/GameCameraRules.h"

#include <gtest/gtest.h>

namespace OrbitCameraQVTestLocal {

using namespace Ro3;
using FakeCameraSourceLocal::FakeCameraSource;

TEST(OrbitCameraQV, CirclesHalfAUnitUpTheModelAndIsResetAtTheBody)
{
    auto source = std::make_shared<FakeCameraSource>();
    Ptr<OrbitCameraQV> camera(new OrbitCameraQV(source, 75.0f, 0.25f, 500.0f));
    EXPECT_FLOAT_EQ(camera->GetClearanceDistance(), 0.25f);
    EXPECT_FLOAT_EQ(camera->GetClearanceRadius(), GameCameraRules::OrbitClearanceRadius(75.0f, 0.25f, 4.0f / 3.0f));
    // Without a racer the engine update runs around the origin.
    camera->Update(1.0);
    EXPECT_EQ(camera->target, Vector3f(0.0f, 0.0f, 0.0f));

    GameCameraRacer& racer = source->AddRacer(Vector3f(5.0f, 2.0f, -3.0f));
    racer.modelTranslation = Vector3f(5.0f, 3.0f, -3.0f);
    racer.modelUp = Vector3f(0.0f, 0.0f, 1.0f);
    source->focus = 0;
    camera->Update(2.0);
    EXPECT_EQ(camera->target, Vector3f(5.0f, 3.0f, -2.5f));
    EXPECT_EQ(camera->prevTarget, camera->target);
    // The camera stands its distance from the centre, looking at it.
    EXPECT_NEAR((camera->GetLocation() - camera->target).Length(), camera->GetDistance(), 1e-3f);
}

TEST(OrbitCameraQV, ClimbsOutOfTheTrackGroundOnly)
{
    auto source = std::make_shared<FakeCameraSource>();
    Ptr<OrbitCameraQV> camera(new OrbitCameraQV(source, 75.0f, 0.25f, 500.0f));
    Vector3f position(0.0f, 1.0f, -10.0f);
    const Vector3f target(0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(camera->AdjustPosition(position, target, 0)); // no track
    source->hasGround = true;
    source->offroadGround.height = [](float, float) { return 50.0f; };
    EXPECT_FALSE(camera->AdjustPosition(position, target, 0)); // the track's own ground is missing here
    source->trackGround.height = [](float, float) { return 3.0f; };
    ASSERT_TRUE(camera->AdjustPosition(position, target, 0));
    // Raised until the bottom of the near plane (which tilts as the camera
    // climbs) hardly dips into the ground any more.
    EXPECT_GT(position.y - camera->GetClearanceRadius(), 3.0f - 1e-3f);
    const float raised = position.y;
    camera->AdjustPosition(position, target, 0);
    EXPECT_LT(position.y - raised, 0.05f);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.z, -10.0f);
}

} // namespace OrbitCameraQVTestLocal
