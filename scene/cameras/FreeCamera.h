#pragma once
// A fly-through camera steered by keyboard and mouse: W, S, A, D, Z and X move
// it with eased acceleration and deceleration; the left button turns it, the
// middle button pans it, the right button moves it along the view axis; the
// wheel changes its speed. In developer mode Q toggles rotation smoothing, G
// collision, and E logs the frame as lines ready to paste into code.
#include "scene/CameraProjections.h"
#include "scene/cameras/CameraInput.h"

#include <memory>

namespace Ro3 {

class FreeCamera : public PerspectiveCamera {
    RO3_DECLARE_RTTI
public:
    enum KeyIndex : int32_t { KEY_W, KEY_S, KEY_A, KEY_D, KEY_Z, KEY_X, KEY_Q, KEY_E, KEY_G, KEY_COUNT };
    static constexpr float MIN_SPEED = 0.001f;
    static constexpr float MAX_SPEED = 400.0f;

    FreeCamera(float fov, float dMin, float dMax);
    // Removes the wheel listener from the input it was added to.
    ~FreeCamera() override;

    void SetCollision(bool collision) { mCollision = collision; }
    bool GetCollision() const { return mCollision; }
    // The rotation, and the turn targets taken from it so that the mouse look
    // does not turn the camera back.
    virtual void SetAxesMatrix(const Matrix3f& axes);
    virtual void SetFrameMatrix(const Vector3f& location, const Matrix3f& axes);
    // The element's local frame (not its world frame).
    void SetFrameFromSpatial(Spatial* element) override;
    // The hook of derived cameras that keep the camera out of the world.
    virtual void ApplyCollision(bool enabled);
    void Reset() override;
    void Update(double appTime) override;

    // A batch of input events: the first wheel event counts while this camera
    // is the race mode's active one.
    void OnInputEvents(const std::vector<CameraInputEvent>& events);

    float GetSpeed() const { return mSpeed; }
    void SetSpeed(float speed) { mSpeed = speed; }
    float GetTargetSpeed() const { return mTargetSpeed; }
    float GetSpeedRate() const { return mSpeedRate; }
    float GetTargetYaw() const { return mTargetYaw; }
    float GetTargetPitch() const { return mTargetPitch; }
    float GetYawRate() const { return mYawRate; }
    float GetPitchRate() const { return mPitchRate; }
    bool GetInterpolateRotation() const { return mInterpolateRotation; }
    void SetInterpolateRotation(bool interpolate) { mInterpolateRotation = interpolate; }
    float GetHoldTime(int32_t key) const { return mHoldTime[key]; }
    float GetReleaseTime(int32_t key) const { return mReleaseTime[key]; }
    bool IsKeyDown(int32_t key) const { return mKeyDown[key]; }

protected:
    void MouseLook(float elapsed);
    void ProcessKeys(float elapsed);

private:
    class Listener;

    bool mCollision;
    float mTargetYaw;
    float mTargetPitch;
    float mYawRate;
    float mPitchRate;
    float mSpeed;
    float mTargetSpeed;
    float mSpeedRate;
    float mAccelTime;
    float mDecelTime;
    float mMouseScale;
    float mRotationStep;
    bool mInterpolateRotation;
    float mMaxPitch;
    int32_t mKeyHandles[KEY_COUNT];
    bool mKeyDown[KEY_COUNT];
    bool mKeyPressed[KEY_COUNT];
    float mHoldTime[KEY_COUNT];
    float mReleaseTime[KEY_COUNT];
    std::unique_ptr<Listener> mListener;
    CameraInput* mInput;
};

} // namespace Ro3
