/*
 * Rolls the camera about its view axis in a chain of short swings, each with a random sign. When a
 * swing has run its length, Update draws the next one from the current strength, then applies the
 * roll for the time passed since the swing began. With the strength of 0 given here the roll is 0;
 * a derived class makes it visible.
 */
#include "scene/cameras/FirstPersonCamera.h"

#include "core/text/String.h"
#include "scene/cameras/CameraInput.h"

#include <algorithm>
#include <limits>
#include <numbers>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FirstPersonCamera, "Ro3.FirstPersonCamera", PerspectiveCamera);

FirstPersonCamera::FirstPersonCamera(float fov, float dMin, float dMax)
    : mRandom(std::make_unique<MwcRandom>(RANDOM_SEED)), mJitterEnabled(false), mJitterAmplitude(0.0f),
      mJitterPositive(false), mJitterDuration(std::numeric_limits<float>::lowest()), mLastJitterTime(0.0)
{
    SetTypeName("firstperson");
    mJitterEnabled = CameraInput::Get().GetGameOption(String("box_jitter"));
    SetFrustumFov(fov, CameraInput::Get().GetScreenRatio(), dMin, dMax);
}

FirstPersonCamera::~FirstPersonCamera() = default;

bool FirstPersonCamera::IsJitterEnabled() { return mJitterEnabled; }

float FirstPersonCamera::GetJitterStrength() { return 0.0f; }

void FirstPersonCamera::Reset()
{
    mLastJitterTime = 0.0;
    // The lowest float makes the next Update start a new swing whatever time it is given.
    mJitterDuration = std::numeric_limits<float>::lowest();
}

void FirstPersonCamera::Update(double appTime)
{
    if (IsJitterEnabled()) {
        if (mJitterDuration <= appTime - mLastJitterTime) {
            mLastJitterTime = appTime;
            // A strength above 1 would shorten a swing to nothing or less
            // (at 3) and divide by it below.
            const float strength = std::clamp(GetJitterStrength(), 0.0f, 1.0f);
            // The amplitude is in degrees: strength 0.5 gives 0.25 degrees and a swing length of
            // 0.075.
            mJitterAmplitude = 0.5f * strength;
            mJitterDuration = 0.09f - 0.03f * strength;
            mJitterPositive = mRandom->NextUnit() - 0.5 >= 0.0;
        }
        const float p = static_cast<float>((appTime - mLastJitterTime) / mJitterDuration);
        // Rises from 0 to 1 at half the swing and falls back to 0, so the sign can change between
        // swings without a jump.
        float tri = 2.0f * p;
        if (tri > 1.0f)
            tri = 2.0f - tri;
        const float angle = (mJitterPositive ? 1.0f : -1.0f) * mJitterAmplitude *
                            (std::numbers::pi_v<float> / 180.0f) * tri;
        // The roll multiplies the current axes, so without fresh axes from the owner before each
        // update the rolls would add up.
        SetAxesMatrix(GetLocal().GetMatrix() * Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), angle));
    }
    Camera::Update(appTime);
}

} // namespace Ro3
