#include "race/cameras/FreeCameraQV.h"

#include "FakeCameraSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace FreeCameraQVTestLocal {

using namespace Ro3;
using FakeCameraSourceLocal::FakeCameraSource;

struct Fixture {
    std::shared_ptr<FakeCameraSource> source = std::make_shared<FakeCameraSource>();
    Ptr<FreeCameraQV> camera;
    Fixture()
    {
        camera = new FreeCameraQV(source, 75.0f, 0.25f, 500.0f);
        // Looking along +z, level.
        camera->SetFrame(Vector3f(0.0f, 20.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                         Vector3f(0.0f, 0.0f, 1.0f));
    }
    // The engine update (which notes where the camera was), then a move as
    // the keys would make it, then the hook the update ends with.
    Vector3f MoveTo(const Vector3f& place, double time)
    {
        camera->Update(time);
        camera->SetLocation(place, true);
        camera->ApplyCollision(camera->GetCollision());
        return camera->GetLocation();
    }
};

TEST(FreeCameraQV, AMoveIntoTheGroundPutsTheNearPlaneAboveIt)
{
    Fixture f;
    f.source->hasGround = true;
    f.source->offroadGround.height = [](float, float) { return 30.0f; };
    const float r = 2.0f * std::sqrt(f.camera->GetUMax() * f.camera->GetUMax() +
                                     f.camera->GetRMax() * f.camera->GetRMax());
    const Vector3f placed = f.MoveTo(Vector3f(0.0f, 25.0f, 5.0f), 1.0);
    EXPECT_NEAR(placed.y, 30.0f + r, 1e-4f);
    EXPECT_NEAR(placed.z, 5.0f, 1e-5f);
    // Well above the ground the camera stays where it went.
    EXPECT_NEAR(f.MoveTo(Vector3f(0.0f, 80.0f, 5.0f), 2.0).y, 80.0f, 1e-5f);
}

TEST(FreeCameraQV, WithCollisionOffOrWithoutAMoveNothingIsCorrected)
{
    Fixture f;
    f.source->hasGround = true;
    f.source->offroadGround.height = [](float, float) { return 30.0f; };
    f.camera->SetCollision(false);
    EXPECT_NEAR(f.MoveTo(Vector3f(0.0f, 25.0f, 5.0f), 1.0).y, 25.0f, 1e-5f);
    f.camera->SetCollision(true);
    f.camera->Update(2.0);
    f.camera->ApplyCollision(true); // it did not move in this update
    EXPECT_NEAR(f.camera->GetLocation().y, 25.0f, 1e-5f);
}

TEST(FreeCameraQV, SlidesAlongTheBorderOfItsAreaOrStaysAtTheLastAllowedPlace)
{
    Fixture f;
    f.source->hasArea = true;
    // Allowed only for z below 10.
    f.source->area.value = [](float, float z) { return z < 10.0f ? 255 : 0; };
    // The first place is taken without the test.
    f.MoveTo(Vector3f(0.0f, 20.0f, 8.0f), 1.0);
    EXPECT_EQ(f.source->area.lastChannel, -1);
    EXPECT_EQ(f.camera->GetLastAccepted(), Vector3f(0.0f, 20.0f, 8.0f));
    // A move of 4 at 45 degrees into the forbidden side: the first turned,
    // shortened move that stays below z = 10 is taken: turned 18 degrees
    // towards x (9 degrees still reaches 10.32).
    const Vector3f wanted(2.828427f, 20.0f, 8.0f + 2.828427f);
    const Vector3f slid = f.MoveTo(wanted, 2.0);
    EXPECT_EQ(f.source->area.lastChannel, 2);
    EXPECT_LT(slid.z, 10.0f);
    EXPECT_GT(slid.x, 0.0f);
    EXPECT_NEAR((slid - Vector3f(0.0f, 20.0f, 8.0f)).Length(), 4.0f * std::cos(2.0f * 3.14159265f / 20.0f), 1e-3f);
    // In a lane 2 wide, straight on: every turned move leaves the lane, so
    // the camera stays at the last allowed place.
    f.source->area.value = [](float x, float z) { return z < 10.0f && std::fabs(x - 2.0f) < 1.0f ? 255 : 0; };
    const Vector3f before(2.0f, 20.0f, 9.0f);
    f.MoveTo(before, 3.0);
    ASSERT_EQ(f.camera->GetLastAccepted(), before);
    EXPECT_EQ(f.MoveTo(before + Vector3f(0.0f, 0.0f, 30.0f), 4.0), before);
}

} // namespace FreeCameraQVTestLocal
