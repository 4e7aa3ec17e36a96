/*
 * Trails a moving target using two camera samples, a previous and a next one. SetTarget stores the
 * target's state, and UpdateTarget then turns it into a new next sample, so SetTarget has to come
 * first for each sample. Update blends the pair for the rendered time and sets the camera frame
 * from the result. The tuning keys change the offsets that UpdateTarget reads and overwrite both
 * samples, so that a change shows at once.
 */
#include "scene/cameras/ThirdPersonCamera.h"

#include "core/system/Log.h"
#include "scene/cameras/CameraFrames.h"
#include "scene/cameras/CameraInput.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ThirdPersonCamera, "Ro3.ThirdPersonCamera", PerspectiveCamera);

namespace {
Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}
} // namespace

// The default offsets are copied from mCameraOffset and mTargetOffset, which works because those
// two are declared earlier in the class and so are initialised first.
ThirdPersonCamera::ThirdPersonCamera(float cameraX, float cameraY, float cameraZ, float targetX, float targetY,
                                     float targetZ, float fov, float dMin, float dMax)
    : mCameraOffset(cameraX, cameraY, cameraZ), mTargetOffset(targetX, targetY, targetZ), mFov(fov),
      mTargetPosition(0, 0, 0), mTargetRotation(Identity()), mTargetVelocity(0, 0, 0), mPrevPosition(0, 0, 0),
      mNextPosition(0, 0, 0), mPrevLookAt(0, 0, -1), mNextLookAt(0, 0, -1), mPrevTargetTime(0.0),
      mNextTargetTime(0.0), mSmoothedDirection(0, 0, 0), mDirectionSmoothing(0.1f),
      mDefaultCameraOffset(mCameraOffset), mDefaultTargetOffset(mTargetOffset), mDefaultFov(fov),
      mTuningPrinted(false)
{
    SetTypeName("thirdperson");
    ThirdPersonCamera::Reset();
    SetFrustumFov(fov, CameraInput::Get().GetScreenRatio(), dMin, dMax);
}

ThirdPersonCamera::~ThirdPersonCamera() = default;

void ThirdPersonCamera::SetTarget(const Vector3f& position, const Matrix3f& rotation, const Vector3f& velocity)
{
    mTargetPosition = position;
    mTargetRotation = rotation;
    mTargetVelocity = velocity;
}

// Offsets, field of view and the smoothing weight survive a reset; only the target state, the
// samples and the smoothed direction start over.
void ThirdPersonCamera::Reset()
{
    mPrevPosition = mNextPosition = Vector3f(0, 0, 0);
    mPrevLookAt = mNextLookAt = Vector3f(0, 0, -1);
    mSmoothedDirection = Vector3f(0, 0, 0);
    mPrevTargetTime = mNextTargetTime = 0.0;
    SetTarget(Vector3f(0, 0, 0), Identity(), Vector3f(0, 0, 0));
}

void ThirdPersonCamera::UpdateTarget(double time)
{
    // Taking the same time twice would shift the next sample into the previous one and leave no
    // interval to interpolate over.
    if (time == mNextTargetTime)
        return;
    mPrevPosition = mNextPosition;
    mPrevLookAt = mNextLookAt;
    // A next time of 0 means no sample yet. The first sample at 2.0 sets both times to 2.0, which
    // gives weight 0; one at 2.1 then opens the interval from 2.0 to 2.1.
    if (mNextTargetTime > 0.0) {
        mPrevTargetTime = mNextTargetTime;
        mNextTargetTime = time;
    } else {
        mPrevTargetTime = mNextTargetTime = time;
    }

    Vector3f v = mTargetVelocity;
    v.Normalize();
    const Vector3f forward = mTargetRotation.GetColumn(2);
    // Speed along the forward axis, so it is negative when the target moves backwards.
    const float speed = mTargetVelocity.Dot(forward);
    if (speed < 6.0f) {
        // Below 3 the target's own forward axis, from 6 on the velocity alone.
        float weight = (speed / 6.0f - 0.5f) * 2.0f;
        // Speed 4.5 gives (0.75 − 0.5) × 2 = 0.5, an even blend. Backward motion gives a negative
        // weight, and the clamp makes the camera keep to the forward axis.
        if (weight < 0.0f)
            weight = 0.0f;
        v = v * weight + forward * (1.0f - weight);
        v.Normalize();
    }
    // With the default 0.1 each sample moves the direction a tenth of the way to the new one. The
    // step is per sample, not per second, so the lag depends on the sample rate. The stored sum is
    // not normalised; only the copy d is.
    mSmoothedDirection = v * mDirectionSmoothing + mSmoothedDirection * (1.0f - mDirectionSmoothing);
    Vector3f d = mSmoothedDirection;
    d.Normalize();

    Matrix3f frame;
    if (!CameraFrames::BuildTargetFrame(d, frame)) {
        // No direction of travel yet (or straight up or down): the last
        // sample's camera stays, rather than a frame of zero axes.
        mNextPosition = mPrevPosition;
        mNextLookAt = mPrevLookAt;
        return;
    }
    const Vector3f desired = mTargetPosition + frame * mCameraOffset;
    mNextPosition = mPrevPosition * 0.9f + desired * 0.1f;
    // Along the direction of travel the distance stays exact; sideways and
    // vertically the camera lags.
    mNextPosition += d * (desired - mNextPosition).Dot(d);
    // The look-at point is not lagged, so the target keeps its place in view while the camera
    // swings behind it.
    mNextLookAt = mTargetPosition + frame * mTargetOffset;
}

double ThirdPersonCamera::SampleWeight(double prevTime, double nextTime, double appTime)
{
    if (prevTime == 0.0 && nextTime == 0.0)
        return 0.0;
    // Between 2.0 and 2.1 the time 2.05 gives 0.5. The strict comparison of the two times keeps
    // the division from being by zero.
    if (prevTime <= appTime && appTime <= nextTime && prevTime < nextTime)
        return (appTime - prevTime) / (nextTime - prevTime);
    return 0.0;
}

void ThirdPersonCamera::Update(double appTime)
{
    // Runs before the blend, so samples replaced by a key are used in this same frame.
    HandleTuningKeys();
    const float s = static_cast<float>(SampleWeight(mPrevTargetTime, mNextTargetTime, appTime));
    const Vector3f position = mPrevPosition * (1.0f - s) + mNextPosition * s;
    const Vector3f look = mPrevLookAt * (1.0f - s) + mNextLookAt * s;
    CameraFrames::SetFrameFromDirection(*this, position, look - position);
    Camera::Update(appTime);
}

void ThirdPersonCamera::HandleTuningKeys()
{
    CameraInput& input = CameraInput::Get();
    if (!IsActive() || !input.IsDeveloperMode())
        return;
    Vector3f* offset = nullptr;
    // Shift wins when both modifiers are held.
    if (input.IsShiftDown())
        offset = &mCameraOffset;
    else if (input.IsControlDown())
        offset = &mTargetOffset;
    if (offset == nullptr) {
        mTuningPrinted = false;
        return;
    }
    auto down = [&input](wchar_t key) { return input.GetKeyStateByHandle(input.GetKeyHandle(key)) != 0.0f; };
    // Scaling by the elapsed time makes the tuning speed independent of the frame rate.
    const float step = static_cast<float>(input.GetElapsedTime());
    // Each key pair is tested apart from the others, so axes can be moved together; within a pair
    // the first key wins.
    bool acted = true;
    if (down(L'W'))
        offset->z += step;
    else if (down(L'S'))
        offset->z -= step;
    else
        acted = false;
    bool actedX = true;
    if (down(L'A'))
        offset->x += step;
    else if (down(L'D'))
        offset->x -= step;
    else
        actedX = false;
    bool actedY = true;
    if (down(L'X'))
        offset->y += step;
    else if (down(L'C'))
        offset->y -= step;
    else
        actedY = false;
    bool actedQ = false;
    // Restores both offsets and the field of view, whichever modifier is held.
    if (down(L'Q')) {
        mCameraOffset = mDefaultCameraOffset;
        mTargetOffset = mDefaultTargetOffset;
        mFov = mDefaultFov;
        actedQ = true;
    }
    bool actedFov = true;
    if (down(L'M'))
        mFov += 2.0f * step;
    else if (down(L'N'))
        mFov -= 2.0f * step;
    else
        actedFov = false;

    if (acted || actedX || actedY || actedQ || actedFov) {
        Vector3f d = mTargetVelocity;
        d.Normalize();
        Matrix3f frame;
        // Uses the raw velocity, not the smoothed direction, and writes both samples, so the new
        // offset appears without the usual lag. A target at rest yields no direction, and the
        // samples then stay as they are.
        if (CameraFrames::BuildTargetFrame(d, frame)) {
            mPrevPosition = mNextPosition = mTargetPosition + frame * mCameraOffset;
            mPrevLookAt = mNextLookAt = mTargetPosition + frame * mTargetOffset;
        }
        SetFrustumFov(mFov, input.GetScreenRatio(), GetDMin(), GetDMax());
    }

    if (down(L'E')) {
        // Prints once per press of E; releasing E or the modifiers arms it again.
        if (!mTuningPrinted) {
            mTuningPrinted = true;
            LogInfo("%s:", GetTypeName().GetText());
            LogInfo("camera offset: Vector3f(%ff, %ff, %ff)", mCameraOffset.x, mCameraOffset.y, mCameraOffset.z);
            LogInfo("target offset: Vector3f(%ff, %ff, %ff)", mTargetOffset.x, mTargetOffset.y, mTargetOffset.z);
            LogInfo("fov: %f", mFov);
        }
    } else {
        mTuningPrinted = false;
    }
}

} // namespace Ro3
