/*
 * Flies a camera by mouse and keyboard. Wheel events set a target speed; each Update eases the
 * speed toward it, turns and shifts the camera by the mouse, moves it by the keys, offers the
 * result to the collision hook and then updates the base camera. Turning works through target
 * angles: a left drag moves the targets and later frames close the gap, so code that sets the axes
 * from outside must move the targets too. The input object taken at construction is used for the
 * camera's whole life.
 */
#include "scene/cameras/FreeCamera.h"

#include "core/system/Log.h"
#include "scene/cameras/CameraFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FreeCamera, "Ro3.FreeCamera", PerspectiveCamera);

// Forwards batches to the camera, which owns it, so the plain back pointer stays valid as long as
// the listener exists.
class FreeCamera::Listener : public CameraInputListener {
public:
    explicit Listener(FreeCamera* camera) : mCamera(camera) {}
    void OnInputEvents(const std::vector<CameraInputEvent>& events) override { mCamera->OnInputEvents(events); }

private:
    FreeCamera* mCamera;
};

namespace {
// In the order of KeyIndex, which indexes the handles and all key state arrays.
const wchar_t kKeyCharacters[FreeCamera::KEY_COUNT] = {L'W', L'S', L'A', L'D', L'Z', L'X', L'Q', L'E', L'G'};

// Moves value toward target by at most step, not passing it.
float Approach(float value, float target, float step)
{
    if (value < target)
        return std::min(value + step, target);
    return std::max(value - step, target);
}
} // namespace

FreeCamera::FreeCamera(float fov, float dMin, float dMax)
    : mCollision(true), mTargetYaw(0.0f), mTargetPitch(0.0f), mYawRate(0.0f), mPitchRate(0.0f), mSpeed(150.0f),
      mTargetSpeed(150.0f), mSpeedRate(0.0f), mAccelTime(1.0f), mDecelTime(0.5f), mMouseScale(6.0f),
      mRotationStep(0.05f), mInterpolateRotation(true), mMaxPitch(1.565f), mKeyDown{}, mKeyPressed{}, mHoldTime{},
      mReleaseTime{}, mListener(std::make_unique<Listener>(this)), mInput(&CameraInput::Get())
{
    SetTypeName("free");
    for (int32_t i = 0; i < KEY_COUNT; ++i)
        mKeyHandles[i] = mInput->GetKeyHandle(kKeyCharacters[i]);
    SetFrustumFov(fov, mInput->GetScreenRatio(), dMin, dMax);
    mInput->AddListener(mListener.get());
}

FreeCamera::~FreeCamera()
{
    // Has to happen here, while mListener still exists; the input object holds a raw pointer to
    // it.
    if (mInput->HasInputManager())
        mInput->RemoveListener(mListener.get());
}

void FreeCamera::OnInputEvents(const std::vector<CameraInputEvent>& events)
{
    for (const CameraInputEvent& event : events) {
        if (event.device != CameraInput::DEVICE_MOUSE || event.key != CameraInput::KEY_MOUSE_WHEEL)
            continue;
        // Other free cameras may listen to the same input; only the one on show reacts.
        if (mInput->GetActiveRaceCamera() != this)
            continue;
        const float sign = event.state > 0.0f ? 1.0f : -1.0f;
        // A forward step from 150 gives a target of 180 and a rate of 30 / 0.15 = 200, so the
        // change takes 0.15 whatever its size. Later wheel events of the batch are ignored.
        mTargetSpeed = std::clamp((1.0f + 0.2f * sign) * mTargetSpeed, MIN_SPEED, MAX_SPEED);
        mSpeedRate = std::fabs(mTargetSpeed - mSpeed) / 0.15f;
        return;
    }
}

void FreeCamera::SetAxesMatrix(const Matrix3f& axes)
{
    Camera::SetAxesMatrix(axes);
    Matrix3f turned = axes;
    // The camera's third axis is mirrored against an ordinary rotation; without the flip the
    // angles would be wrong.
    turned.SetColumn(2, -axes.GetColumn(2));
    float roll = 0.0f;
    CameraFrames::ToEulerAngles(turned, mTargetYaw, mTargetPitch, roll);
}

void FreeCamera::SetFrameMatrix(const Vector3f& location, const Matrix3f& axes)
{
    SetLocation(location, true);
    SetAxesMatrix(axes);
    // Stops a turn still under way; the next left drag sets the rates again.
    mYawRate = mPitchRate = 0.0f;
}

void FreeCamera::SetFrameFromSpatial(Spatial* element)
{
    if (element == nullptr) {
        LogError("FreeCamera::SetFrameFromSpatial: element is null");
        return;
    }
    SetFrameMatrix(element->GetLocal().GetTranslate(), element->GetLocal().GetMatrix());
}

void FreeCamera::ApplyCollision(bool /*enabled*/) {}

void FreeCamera::Reset() {}

void FreeCamera::Update(double appTime)
{
    double elapsedTime = appTime - GetLastUpdateTime();
    // The negated test also catches NaN, besides a clock that stands still or runs backwards.
    if (!(elapsedTime > 0.0))
        elapsedTime = 0.0;
    const float elapsed = static_cast<float>(elapsedTime);
    if (mSpeed != mTargetSpeed)
        mSpeed = Approach(mSpeed, mTargetSpeed, mSpeedRate * elapsed);
    // The order matters: the keys move along the axes just turned, and the collision hook sees the
    // final location of the frame.
    MouseLook(elapsed);
    ProcessKeys(elapsed);
    ApplyCollision(mCollision);
    Camera::Update(appTime);
}

void FreeCamera::MouseLook(float elapsed)
{
    constexpr float pi = std::numbers::pi_v<float>;
    // The rates are the gap divided by mRotationStep. A gap of 0.1 gives a rate of 2: with
    // interpolation a frame of 0.01 turns 0.02, without it the step of 0.05 closes the whole gap
    // at once.
    const float step = mInterpolateRotation ? elapsed : mRotationStep;
    const Vector2f delta = mInput->GetMouseDelta() * mMouseScale;
    const float mx = delta.x;
    const float my = delta.y;
    Matrix3f rotation = GetLocal().GetMatrix();
    rotation.SetColumn(2, -rotation.GetColumn(2));
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    CameraFrames::ToEulerAngles(rotation, yaw, pitch, roll);

    if (mx != 0.0f || my != 0.0f) {
        const bool left = mInput->GetKeyState(CameraInput::DEVICE_MOUSE, CameraInput::KEY_MOUSE_LEFT) != 0.0f;
        const bool right = mInput->GetKeyState(CameraInput::DEVICE_MOUSE, CameraInput::KEY_MOUSE_RIGHT) != 0.0f;
        const bool middle = mInput->GetKeyState(CameraInput::DEVICE_MOUSE, CameraInput::KEY_MOUSE_MIDDLE) != 0.0f;
        if (left) {
            // Adds to the target, not to the current yaw, so movement made during an unfinished
            // turn is not lost. The pitch limit of 1.565 stays just below π/2, where yaw and roll
            // could no longer be told apart.
            mTargetYaw -= mx;
            mTargetPitch = std::clamp(mTargetPitch - my, -mMaxPitch, mMaxPitch);
            mYawRate = (mTargetYaw - yaw) / mRotationStep;
            mPitchRate = (mTargetPitch - pitch) / mRotationStep;
        }
        // The pan runs for movements of at most 1 per axis in the positive
        // direction; any movement in the negative direction pans as well.
        if (middle && mx <= 1.0f && my <= 1.0f) {
            // The shifts by middle and right button scale with the speed but not with the elapsed
            // time, as the delta is already the movement of one frame.
            Vector3f r = GetLocal().GetMatrix().GetColumn(0);
            Vector3f u = GetLocal().GetMatrix().GetColumn(1);
            r.Normalize();
            u.Normalize();
            SetLocation(GetLocation() + u * (my * mSpeed) - r * (mx * mSpeed), true);
        }
        if (right) {
            Vector3f d = GetLocal().GetMatrix().GetColumn(2);
            d.Normalize();
            SetLocation(GetLocation() + (-d) * (mx * mSpeed * 1.25f), true);
        }
    }

    // The angles are read back from the matrix each frame, so they meet the targets only up to
    // rounding.
    const bool yawDone = std::fabs(yaw - mTargetYaw) <= 0.00001f;
    const bool pitchDone = std::fabs(pitch - mTargetPitch) <= 0.00001f;
    if (yawDone && pitchDone)
        return;
    if (!yawDone) {
        const float next = yaw + step * mYawRate;
        yaw = yaw < mTargetYaw ? std::min(next, mTargetYaw) : std::max(next, mTargetYaw);
        // ToEulerAngles answers within ±π, so yaw and target shift together and keep their gap.
        // Yaw 3.2 with target 3.3 becomes −3.083 and −2.983; shifting yaw alone would leave a full
        // circle to turn.
        if (yaw > pi) {
            yaw -= 2.0f * pi;
            mTargetYaw -= 2.0f * pi;
        } else if (yaw < -pi) {
            yaw += 2.0f * pi;
            mTargetYaw += 2.0f * pi;
        }
    }
    if (!pitchDone) {
        const float next = pitch + step * mPitchRate;
        pitch = pitch < mTargetPitch ? std::min(next, mTargetPitch) : std::max(next, mTargetPitch);
    }
    // A turn sets the roll to 0; a roll given from outside lasts until then.
    const Matrix3f turned = CameraFrames::FromEulerAngles(yaw, pitch, 0.0f);
    // SetAxesMatrix would reset the targets to the angles just reached and end the turn after one
    // frame.
    SetAxes(turned.GetColumn(0), turned.GetColumn(1), -turned.GetColumn(2), true);
}

void FreeCamera::ProcessKeys(float elapsed)
{
    for (int32_t i = 0; i < KEY_COUNT; ++i) {
        const bool down = mInput->GetKeyStateByHandle(mKeyHandles[i]) != 0.0f;
        if (down) {
            // True only in the first frame of a press, so that the toggles below do not flip again
            // while a key is held.
            mKeyPressed[i] = !mKeyDown[i];
            mKeyDown[i] = true;
            mHoldTime[i] += elapsed;
        } else {
            mKeyPressed[i] = false;
            // A provisional value that marks the key as slowing down; the movement loop replaces
            // it by one that fits the hold time.
            if (mKeyDown[i])
                mReleaseTime[i] = mDecelTime;
            mKeyDown[i] = false;
        }
    }

    Vector3f r = GetLocal().GetMatrix().GetColumn(0);
    Vector3f u = GetLocal().GetMatrix().GetColumn(1);
    Vector3f d = GetLocal().GetMatrix().GetColumn(2);
    r.Normalize();
    u.Normalize();
    d.Normalize();
    // In the order KEY_W to KEY_X, as the loop uses the key index for both.
    const Vector3f directions[6] = {d, -d, -r, r, -u, u};
    for (int32_t i = KEY_W; i <= KEY_X; ++i) {
        if (mKeyDown[i]) {
            // With acceleration time 1 and deceleration time 0.5, a remaining release time of 0.25
            // becomes a hold time of 0.5; both give a factor of 0.25, so the speed does not jump.
            if (mReleaseTime[i] > 0.0f) {
                // Pressed again while slowing down: go on from the speed reached.
                mHoldTime[i] = mReleaseTime[i] * mAccelTime / mDecelTime;
                mReleaseTime[i] = 0.0f;
            }
            const float ratio = mHoldTime[i] / mAccelTime;
            const float factor = ratio > 1.0f ? 1.0f : ratio * ratio;
            SetLocation(GetLocation() + directions[i] * (elapsed * mSpeed * factor), true);
        } else if (mReleaseTime[i] > 0.0f) {
            // Runs once per release, since it clears the hold time. A key held for 0.6 starts with
            // a release time of 0.3: the ratio stays 0.6 and the factor 0.36, so slowing down
            // begins at the speed reached.
            if (mHoldTime[i] > 0.0f) {
                mReleaseTime[i] = std::min(mHoldTime[i] * mDecelTime / mAccelTime, mDecelTime);
                mHoldTime[i] = 0.0f;
            }
            const float ratio = mReleaseTime[i] / mDecelTime;
            const float factor = ratio > 1.0f ? 1.0f : ratio * ratio;
            SetLocation(GetLocation() + directions[i] * (elapsed * mSpeed * factor), true);
            mReleaseTime[i] -= elapsed;
        }
    }

    // Comes after the key loop, so key states are also tracked outside developer mode.
    if (!mInput->IsDeveloperMode())
        return;
    if (mKeyPressed[KEY_Q]) {
        mInterpolateRotation = !mInterpolateRotation;
        LogInfo("camera rotation interpolation is %s", mInterpolateRotation ? "on" : "off");
    }
    if (mKeyPressed[KEY_E]) {
        const Vector3f t = GetLocal().GetTranslate();
        const Matrix3f& m = GetLocal().GetMatrix();
        LogInfo("-------- FreeCamera state --------");
        LogInfo("Vector3f(%ff, %ff, %ff);", t.x, t.y, t.z);
        LogInfo("Matrix3f(%ff, %ff, %ff, %ff, %ff, %ff, %ff, %ff, %ff);", m.m[0], m.m[1], m.m[2], m.m[3], m.m[4],
                m.m[5], m.m[6], m.m[7], m.m[8]);
        LogInfo("----------------------------------");
    }
    if (mKeyPressed[KEY_G]) {
        // Update passes the new value to ApplyCollision in the same frame.
        mCollision = !mCollision;
        LogInfo("camera collision is %s", mCollision ? "on" : "off");
    }
}

} // namespace Ro3
