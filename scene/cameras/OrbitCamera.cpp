/*
 * Circles a camera around a target point at a distance set by wheel or right drag, with yaw and
 * pitch set by left drag. Each Update reads the mouse, eases the distance, blends the target
 * between its two samples and places the camera behind that point along its view axis.
 * AdjustPosition may then move it, and the angles are read back from the final position so that
 * the next drag continues from there. Yaw and pitch describe the rotation before its third column
 * is flipped into the view direction.
 */
#include "scene/cameras/OrbitCamera.h"

#include "scene/cameras/CameraFrames.h"
#include "scene/cameras/ThirdPersonCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(OrbitCamera, "Ro3.OrbitCamera", PerspectiveCamera);

class OrbitCamera::Listener : public CameraInputListener {
public:
    explicit Listener(OrbitCamera* camera) : mCamera(camera) {}
    void OnInputEvents(const std::vector<CameraInputEvent>& events) override { mCamera->OnInputEvents(events); }

private:
    OrbitCamera* mCamera;
};

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
// Short of straight up or down, where the view direction would be parallel to the up axis and have
// no frame.
constexpr float kPitchLimit = kPi / 2.0f - 0.001f;
} // namespace

OrbitCamera::OrbitCamera(float fov, float dMin, float dMax)
    : prevTarget(0, 0, 0), target(0, 0, 0), mYaw(0.0f), mPitch(-0.2f * kPi / 2.0f), mDistance(START_DISTANCE),
      mTargetDistance(START_DISTANCE), mDistanceRate(0.0f), mListener(std::make_unique<Listener>(this)),
      mInput(&CameraInput::Get())
{
    SetTypeName("orbit");
    OrbitCamera::Reset();
    SetFrustumFov(fov, mInput->GetScreenRatio(), dMin, dMax);
    mInput->AddListener(mListener.get());
}

OrbitCamera::~OrbitCamera()
{
    // The input object holds a raw pointer to the listener, so it is removed before the members
    // are destroyed.
    if (mInput->HasInputManager())
        mInput->RemoveListener(mListener.get());
}

Matrix3f OrbitCamera::OrbitRotation(float yaw, float pitch)
{
    Matrix3f rotation =
        Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), yaw) * Matrix3f::FromAxisAngle(Vector3f(1, 0, 0), pitch);
    // The view axis is the negated z axis. At yaw 0 the starting pitch of −0.1π gives (0, −0.309,
    // −0.951), so at distance 10 the camera sits 3.09 above and 9.51 along z from the target,
    // looking down at it.
    rotation.SetColumn(2, -rotation.GetColumn(2));
    return rotation;
}

void OrbitCamera::SetAngles(float yaw, float pitch)
{
    mYaw = yaw;
    mPitch = std::clamp(pitch, -kPitchLimit, kPitchLimit);
    SetAxesMatrix(OrbitRotation(mYaw, mPitch));
}

// Keeps the angles and the wanted distance, but forgets both target samples and jumps to that
// distance without easing.
void OrbitCamera::Reset()
{
    SetAxesMatrix(OrbitRotation(mYaw, mPitch));
    prevTargetTime = targetTime = 0.0;
    prevTarget = target = Vector3f(0, 0, 0);
    mDistance = mTargetDistance;
    mDistanceRate = 0.0f;
}

// Hook for derived cameras, which may change the position. True makes Update aim at the target and
// take over the angles; false makes it set the location only.
bool OrbitCamera::AdjustPosition(Vector3f& /*position*/, const Vector3f& /*target*/, int32_t /*pass*/)
{
    return true;
}

void OrbitCamera::OnInputEvents(const std::vector<CameraInputEvent>& events)
{
    for (const CameraInputEvent& event : events) {
        if (event.device != CameraInput::DEVICE_MOUSE || event.key != CameraInput::KEY_MOUSE_WHEEL)
            continue;
        const float factor = event.state > 0.0f ? 0.8f : 1.2f;
        // Every wheel event of a batch counts: two forward steps from 10 give 6.4 within the
        // limits, and the rate then covers the remaining 3.6 in 0.15.
        mTargetDistance = std::clamp(factor * mTargetDistance, MIN_DISTANCE, MAX_DISTANCE);
        mDistanceRate = std::fabs(mDistance - mTargetDistance) / 0.15f;
    }
}

void OrbitCamera::HandleMouse()
{
    MouseSnapshot now;
    now.left = mInput->GetKeyState(CameraInput::DEVICE_MOUSE, CameraInput::KEY_MOUSE_LEFT) != 0.0f;
    now.right = mInput->GetKeyState(CameraInput::DEVICE_MOUSE, CameraInput::KEY_MOUSE_RIGHT) != 0.0f;
    now.middle = mInput->GetKeyState(CameraInput::DEVICE_MOUSE, CameraInput::KEY_MOUSE_MIDDLE) != 0.0f;
    const Vector2f delta = mInput->GetMouseDelta();
    now.dx = delta.x;
    now.dy = delta.y;
    now.time = mInput->GetTime();
    const float mx = now.dx * 3.0f;
    const float my = now.dy * 3.0f;

    // Tests the button state of the previous update, so the movement that arrives together with a
    // press is ignored and the one that arrives with the release still counts.
    if (mPrevMouse.left && (mx != 0.0f || my != 0.0f)) {
        mYaw += mx;
        mPitch += my;
        // Wraps yaw to the range from −π to below π: 3.2 becomes −3.083. Adding 3π rather than π
        // keeps the fmod argument positive for yaw down to −3π.
        mYaw = std::fmod(mYaw + 3.0f * kPi, 2.0f * kPi) - kPi;
        mPitch = std::clamp(mPitch, -kPitchLimit, kPitchLimit);
        SetAxesMatrix(OrbitRotation(mYaw, mPitch));
    }
    if (mPrevMouse.right) {
        // Right moves away, anything else comes closer, by the full length of the movement: (0.3,
        // 0.4) after scaling gives a factor of 1.5.
        const float sign = mx > 0.0f ? 1.0f : -1.0f;
        mTargetDistance = std::clamp((1.0f + sign * std::sqrt(mx * mx + my * my)) * mTargetDistance, MIN_DISTANCE,
                                     MAX_DISTANCE);
        mDistanceRate = std::fabs(mTargetDistance - mDistance) / 0.05f;
    }
    mPrevMouse = now;
}

void OrbitCamera::Update(double appTime)
{
    HandleMouse();
    const double now = mInput->GetTime();
    // The target samples are weighed by appTime, while the distance and the base update run on the
    // input object's clock.
    const float s = static_cast<float>(ThirdPersonCamera::SampleWeight(prevTargetTime, targetTime, appTime));
    double elapsedTime = now - GetLastUpdateTime();
    if (!(elapsedTime > 0.0))
        elapsedTime = 0.0;
    const float elapsed = static_cast<float>(elapsedTime);
    if (mDistance != mTargetDistance) {
        const float step = mDistanceRate * elapsed;
        mDistance = mDistance < mTargetDistance ? std::min(mDistance + step, mTargetDistance)
                                                : std::max(mDistance - step, mTargetDistance);
    }

    const Vector3f center = prevTarget * (1.0f - s) + target * s;
    const Vector3f direction = GetLocal().GetMatrix().GetColumn(2);
    Vector3f position = center - direction * mDistance;
    if (AdjustPosition(position, center, 0)) {
        // Points from the target to the camera, against the view direction. That is the unflipped
        // z axis of OrbitRotation, so the angles found here can be fed back to it. If an axis
        // vanishes, the old angles stay.
        Vector3f d = position - center;
        Matrix3f frame;
        Vector3f side = Vector3f(0, 1, 0).Cross(d);
        Vector3f up = d.Cross(side);
        Vector3f dn = d;
        if (side.Normalize() != 0.0f && up.Normalize() != 0.0f && dn.Normalize() != 0.0f) {
            frame = Matrix3f::FromColumns(side, up, dn);
            float yaw = 0.0f;
            float pitch = 0.0f;
            float roll = 0.0f;
            CameraFrames::ToEulerAngles(frame, yaw, pitch, roll);
            mYaw = yaw;
            mPitch = pitch;
        }
        CameraFrames::SetFrameFromDirection(*this, position, center - position);
    } else {
        SetLocation(position, true);
    }
    Camera::Update(now);
}

} // namespace Ro3
