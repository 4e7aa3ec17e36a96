/*
 * Checks the first-person camera against a race of one racer, standing at the origin and in focus.
 * The tests change that racer through the shared source and then ask the camera for its eye,
 * jitter or location. AcquireTarget has to find the racer before the eye is read, while
 * UpdateTarget adds timed samples and Update picks the drawn place between them.
 */
#include "race/cameras/FirstPersonCameraQV.h"

#include "FakeCameraSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace FirstPersonCameraQVTestLocal {

using namespace Ro3;
using FakeCameraSourceLocal::FakeCameraSource;

struct Fixture {
    std::shared_ptr<FakeCameraSource> source = std::make_shared<FakeCameraSource>();
    Ptr<FirstPersonCameraQV> camera;
    Fixture()
    {
        source->AddRacer(Vector3f(0.0f, 0.0f, 0.0f));
        source->focus = 0;
        camera = new FirstPersonCameraQV(source, 75.0f, 0.1f, 500.0f);
    }
    // Indexes the vector on each call, so it stays usable after AddRacer has moved the racers in
    // memory.
    GameCameraRacer& Racer() { return source->racers[0]; }
};

TEST(FirstPersonCameraQV, JitterStrengthFollowsTheSpeedFrom50To120KmH)
{
    Fixture f;
    ASSERT_TRUE(f.camera->AcquireTarget());
    struct Case {
        float kmh;
        float strength;
    };
    const Case cases[] = {{0.0f, 0.0f}, {50.0f, 0.0f}, {85.0f, 0.5f}, {120.0f, 1.0f}, {200.0f, 1.0f}};
    for (const Case& c : cases) {
        // Dividing by 3.6 turns km/h into metres per second. The racer changes after
        // AcquireTarget, so the strength has to come from its current velocity: 85 km/h lies
        // halfway between 50 and 120 and gives 0.5.
        f.Racer().velocity = Vector3f(0.0f, 0.0f, c.kmh / 3.6f);
        EXPECT_NEAR(f.camera->GetJitterStrength(), c.strength, 1e-5f) << c.kmh;
    }
}

TEST(FirstPersonCameraQV, JittersOnlyWithTheOptionOnTheGroundBeforeTheFinish)
{
    Fixture f;
    ASSERT_TRUE(f.camera->AcquireTarget());
    EXPECT_FALSE(f.camera->IsJitterEnabled()); // the profile's box jitter is off
    f.camera->SetJitterEnabled(true);
    EXPECT_TRUE(f.camera->IsJitterEnabled());
    f.Racer().groundContact = false;
    EXPECT_FALSE(f.camera->IsJitterEnabled());
    // Contact is restored first, so that the finish alone accounts for the next false.
    f.Racer().groundContact = true;
    f.Racer().finished = true;
    EXPECT_FALSE(f.camera->IsJitterEnabled());
}

TEST(FirstPersonCameraQV, AnInactiveCameraKeepsItsWindowAndAnActiveOneSteps)
{
    Fixture f;
    f.camera->UpdateTarget(0.01);
    EXPECT_EQ(f.camera->GetWindowEnd(), 0.0);
    f.camera->SetActive(true);
    // The first active step has no earlier sample to pair with, so both ends of the window are
    // expected at 0.01; the second step then moves only the end.
    f.camera->UpdateTarget(0.01);
    EXPECT_EQ(f.camera->GetWindowStart(), 0.01);
    EXPECT_EQ(f.camera->GetWindowEnd(), 0.01);
    f.camera->UpdateTarget(0.02);
    EXPECT_EQ(f.camera->GetWindowStart(), 0.01);
    EXPECT_EQ(f.camera->GetWindowEnd(), 0.02);
    f.camera->SetActive(false);
    f.camera->UpdateTarget(0.03);
    EXPECT_EQ(f.camera->GetWindowEnd(), 0.02);
}

TEST(FirstPersonCameraQV, TheEyeSitsAboveTheHeadAndRollsByThreeQuartersOfTheLean)
{
    Fixture f;
    ASSERT_TRUE(f.camera->AcquireTarget());
    // Upright: 0.5 above the head, 0.2 back along the eye's up axis, no roll.
    EXPECT_NEAR(f.camera->GetEyeLocation().y, 1.6f + 0.5f - 0.2f, 1e-5f);
    EXPECT_NEAR(f.camera->GetEyeRotation().GetColumn(0).x, 1.0f, 1e-6f);

    // The head 0.5 to the side of the body (the racer's forward axis +x)
    // leans the eye's offset from the body by atan(0.5 / 1.9); to the
    // other side the roll turns the other way.
    const float lean = std::atan2(0.5f, 1.9f);
    for (const float side : {1.0f, -1.0f}) {
        Fixture g;
        g.Racer().headTranslation = Vector3f(0.5f * side, 1.6f, 0.0f);
        ASSERT_TRUE(g.camera->AcquireTarget());
        const Vector3f right = g.camera->GetEyeRotation().GetColumn(0);
        // 1.9 is the upright eye height, 1.6 + 0.5 - 0.2. The lean is about 0.257 rad, so the roll
        // is about 0.193 rad, negative when the head is towards +x.
        EXPECT_NEAR(std::atan2(right.y, right.x), -0.75f * lean * side, 1e-4f) << side;
    }
}

TEST(FirstPersonCameraQV, DrawnFramesInterpolateBetweenTheLastTwoSteps)
{
    Fixture f;
    f.camera->SetActive(true);
    f.camera->UpdateTarget(1.0);
    f.Racer().position = Vector3f(0.0f, 0.0f, 2.0f);
    f.Racer().headTranslation = Vector3f(0.0f, 1.6f, 2.0f);
    f.camera->UpdateTarget(1.5);
    // 1.25 is halfway through the window from 1.0 to 1.5, so z is halfway from 0 to 2.
    f.camera->Update(1.25);
    EXPECT_NEAR(f.camera->GetLocation().z, 1.0f, 1e-5f);
    // The axes handed to the camera have their first column negated.
    const Matrix3f axes = f.camera->GetLocal().GetMatrix();
    // A proper rotation has the triple product +1; one negated column makes it -1.
    EXPECT_NEAR(axes.GetColumn(0).Dot(axes.GetColumn(1).Cross(axes.GetColumn(2))), -1.0f, 1e-4f);
    // Outside the window the previous sample is shown.
    f.camera->Update(2.0);
    EXPECT_NEAR(f.camera->GetLocation().z, 0.0f, 1e-5f);
}

TEST(FirstPersonCameraQV, KeepsItsRacerUntilResetAndForgetsOneThatLeftTheRace)
{
    Fixture f;
    ASSERT_TRUE(f.camera->AcquireTarget());
    f.source->AddRacer(Vector3f(10.0f, 0.0f, 0.0f));
    f.source->focus = 1;
    // The focus has moved to the racer at x = 10, but the one held is still in the race and wins
    // until Reset.
    ASSERT_TRUE(f.camera->AcquireTarget());
    EXPECT_NEAR(f.camera->GetEyeLocation().x, 0.0f, 1e-3f);
    f.camera->Reset();
    ASSERT_TRUE(f.camera->AcquireTarget());
    EXPECT_NEAR(f.camera->GetEyeLocation().x, 10.0f, 1e-3f);

    // The held racer's id no longer matches an entry, and with focus at -1 there is no other racer
    // to take up.
    f.source->racers.erase(f.source->racers.begin() + 1);
    f.source->focus = -1;
    EXPECT_FALSE(f.camera->AcquireTarget());
    EXPECT_FALSE(f.camera->HoldsRacer());
    // Without a racer the engine update still runs.
    f.camera->Update(3.0);
    EXPECT_EQ(f.camera->GetLastUpdateTime(), 3.0);
}

TEST(FirstPersonCameraQV, AModelWithoutHeadGivesNoEye)
{
    Fixture f;
    f.Racer().hasHead = false;
    EXPECT_FALSE(f.camera->AcquireTarget());
    // Only the eye is missing: the racer itself stays held although AcquireTarget failed.
    EXPECT_TRUE(f.camera->HoldsRacer());
}

} // namespace FirstPersonCameraQVTestLocal
