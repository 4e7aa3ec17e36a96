/*
 * Keeps two eye samples and the time window between them. UpdateTarget moves the current sample to
 * the previous one and computes a new one, and Update blends the two for drawing. The racer is
 * held as an id and read afresh from the source at each use; when that read fails, racer and head
 * are dropped and the next AcquireTarget starts with the focus racer. ComputeEyeFrame builds on
 * the rotation it produced last time, so how often it is called affects the result.
 */
#include "race/cameras/FirstPersonCameraQV.h"

#include "race/cameras/GameCameraRules.h"
#include "race/cameras/GameCameraSource.h"

#include <cmath>
#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FirstPersonCameraQV, "FirstPersonCameraQV", FirstPersonCamera);

namespace {

const Matrix3f kFirstPersonIdentity(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);

} // namespace

FirstPersonCameraQV::FirstPersonCameraQV(std::shared_ptr<GameCameraSource> source, float fov, float dMin,
                                         float dMax)
    : FirstPersonCamera(fov, dMin, dMax), mSource(std::move(source)), mRacer(nullptr), mHeadHeld(false),
      mPreviousEyeLocation(0.0f, 0.0f, 0.0f), mEyeLocation(0.0f, 0.0f, 0.0f),
      mPreviousEyeRotation(kFirstPersonIdentity), mEyeRotation(kFirstPersonIdentity), mWindowStart(0.0),
      mWindowEnd(0.0)
{
}

FirstPersonCameraQV::~FirstPersonCameraQV() = default;

void FirstPersonCameraQV::Reset()
{
    mRacer = nullptr;
    mHeadHeld = false;
    FirstPersonCamera::Reset();
}

bool FirstPersonCameraQV::ReadHeldRacer(GameCameraRacer& racer)
{
    if (mRacer == nullptr || !mSource)
        return false;
    if (mSource->GetRacer(mRacer, racer))
        return true;
    mRacer = nullptr;
    mHeadHeld = false;
    return false;
}

bool FirstPersonCameraQV::AcquireTarget()
{
    if (!mSource)
        return false;
    GameCameraRacer racer;
    // The focus racer is asked for just when none is held, so a change of focus doesn't move this
    // camera until Reset or until the held racer leaves the race.
    if (mRacer == nullptr) {
        if (!mSource->GetFocusRacer(racer))
            return false;
        mRacer = racer.id;
        mHeadHeld = false;
    } else if (!ReadHeldRacer(racer)) {
        return false;
    }
    if (!mHeadHeld && racer.hasHead) {
        mHeadHeld = true;
        ComputeEyeFrame(racer);
        // Both samples start equal, otherwise the first blend would sweep in from an old or zero
        // place.
        mPreviousEyeLocation = mEyeLocation;
        mPreviousEyeRotation = mEyeRotation;
    }
    return mRacer != nullptr && mHeadHeld;
}

void FirstPersonCameraQV::ComputeEyeFrame(const GameCameraRacer& racer)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // These are the axes of the last eye frame, not of the racer's body, so the new eye place
    // depends on the previous rotation.
    const Vector3f c1 = mEyeRotation.GetColumn(1);
    const Vector3f c2 = mEyeRotation.GetColumn(2);
    const Vector3f eye = racer.headTranslation + racer.headUp * 0.5f - c1 * 0.2f;

    Vector3f w = eye - racer.position;
    w -= c2 * w.Dot(c2);
    const float along = w.Dot(c1);
    // A negative along makes the factor negative and flips w to the upper side; zero is left out
    // because of the division. As w is normalised further down, the lean keeps just the direction,
    // not the length.
    if (along < 0.6f && along != 0.0f)
        w = w * (0.6f / along);
    Vector3f side = racer.rotation.GetColumn(0).Cross(up);
    side.Normalize();
    Vector3f forward = up.Cross(side);
    forward.Normalize();
    // Without its side part, w lies in the plane of up and forward, so w.y is the cosine of the
    // lean.
    w -= side * w.Dot(side);
    w.Normalize();

    float lean = 0.0f;
    // Rounding can push w.y just past 1 or -1, where acos would give NaN.
    if (w.y <= -1.0f)
        lean = 3.14159265358979f;
    else if (w.y < 1.0f)
        lean = std::acos(w.y);
    // acos gives no sign, so the side w tips to supplies it. A w tipped 30 degrees towards forward
    // gives a turn of -22.5 degrees below.
    if (forward.Dot(w) < 0.0f)
        lean = -lean;

    mEyeLocation = eye;
    mEyeRotation = racer.rotation * Matrix3f::FromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), -0.75f * lean);
}

void FirstPersonCameraQV::UpdateTarget(double time)
{
    // A second call for the same time would shift the samples again and leave an empty window.
    if (!IsActive() || time == mWindowEnd)
        return;
    // The first step has no earlier time, so its window is empty and Update shows the previous
    // sample.
    mWindowStart = mWindowEnd > 0.0 ? mWindowEnd : time;
    mWindowEnd = time;
    if (!AcquireTarget())
        return;
    GameCameraRacer racer;
    if (!ReadHeldRacer(racer))
        return;
    mPreviousEyeLocation = mEyeLocation;
    mPreviousEyeRotation = mEyeRotation;
    ComputeEyeFrame(racer);
}

void FirstPersonCameraQV::Update(double appTime)
{
    if (AcquireTarget()) {
        float q = 0.0f;
        // A window from 10.00 to 10.02 drawn at 10.015 gives q = 0.75. Outside the window q stays
        // 0, which is the previous sample.
        if (mWindowEnd > mWindowStart && appTime >= mWindowStart && appTime <= mWindowEnd)
            q = static_cast<float>((appTime - mWindowStart) / (mWindowEnd - mWindowStart));
        const Vector3f location = mPreviousEyeLocation * (1.0f - q) + mEyeLocation * q;
        Matrix3f axes = GameCameraRules::InterpolateRotation(mPreviousEyeRotation, mEyeRotation, q);
        // The camera's axes have a negated first column. That must wait until after the
        // interpolation, whose quaternions need proper rotations.
        axes.SetColumn(0, -axes.GetColumn(0));
        SetFrame(location, axes);
    }
    FirstPersonCamera::Update(appTime);
}

bool FirstPersonCameraQV::IsJitterEnabled()
{
    if (!FirstPersonCamera::IsJitterEnabled())
        return false;
    GameCameraRacer racer;
    return ReadHeldRacer(racer) && !racer.finished && racer.groundContact;
}

float FirstPersonCameraQV::GetJitterStrength()
{
    GameCameraRacer racer;
    if (!ReadHeldRacer(racer))
        return 0.0f;
    return GameCameraRules::JitterStrength(racer.velocity.Length());
}

} // namespace Ro3
