#include "race/cameras/ThirdPersonCameraQV.h"

#include "FakeCameraSource.h"

#include <gtest/gtest.h>

namespace ThirdPersonCameraQVTestLocal {

using namespace Ro3;
using FakeCameraSourceLocal::FakeCameraSource;

TEST(ThirdPersonCameraQV, ResetPutsItBehindTheRacersBodyLookingAtIt)
{
    auto source = std::make_shared<FakeCameraSource>();
    GameCameraRacer& racer = source->AddRacer(Vector3f(10.0f, 5.0f, 0.0f));
    // The body turned a quarter about the up axis: its forward axis is +x.
    racer.rotation = Matrix3f(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    source->focus = 0;
    Ptr<ThirdPersonCameraQV> camera(new ThirdPersonCameraQV(source, Vector3f(0.0f, 1.37f, -2.26f),
                                                            Vector3f(0.0f, 0.9f, -0.92f), 75.0f, 0.25f, 500.0f));
    camera->Reset();
    EXPECT_NEAR(camera->GetLocation().x, 10.0f - 2.26f, 1e-4f);
    EXPECT_NEAR(camera->GetLocation().y, 5.0f + 1.37f, 1e-4f);
    EXPECT_NEAR(camera->GetPrevLookAt().x, 10.0f - 0.92f, 1e-4f);
    EXPECT_EQ(camera->GetPrevPosition(), camera->GetNextPosition());
    // It looks towards the look-at point.
    Vector3f towards = camera->GetPrevLookAt() - camera->GetLocation();
    towards.Normalize();
    EXPECT_NEAR(camera->GetLocal().GetMatrix().GetColumn(2).Dot(towards), 1.0f, 1e-4f);
}

TEST(ThirdPersonCameraQV, TheTargetIsTheBodyRaisedAndWithoutRacerNothingMoves)
{
    auto source = std::make_shared<FakeCameraSource>();
    Ptr<ThirdPersonCameraQV> camera(new ThirdPersonCameraQV(source, Vector3f(0.0f, 1.37f, -2.26f),
                                                            Vector3f(0.0f, 0.9f, -0.92f), 75.0f, 0.25f, 500.0f));
    camera->Reset();
    camera->UpdateTarget(0.01);
    // Without a racer the engine follows its resting target at the origin.
    EXPECT_NEAR(camera->GetNextLookAt().y, 0.9f, 1e-5f);

    GameCameraRacer& racer = source->AddRacer(Vector3f(0.0f, 2.0f, 0.0f));
    racer.velocity = Vector3f(0.0f, 0.0f, 20.0f);
    source->focus = 0;
    camera->UpdateTarget(0.02);
    // Moving along +z: the look-at point is 0.92 behind and 0.9 above the raised body.
    EXPECT_NEAR(camera->GetNextLookAt().y, 2.075f + 0.9f, 1e-4f);
    EXPECT_NEAR(camera->GetNextLookAt().z, -0.92f, 1e-4f);
}

} // namespace ThirdPersonCameraQVTestLocal
