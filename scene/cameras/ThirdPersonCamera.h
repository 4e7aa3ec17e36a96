#pragma once
// Follows a moving target (a racer) from behind: the camera stands at an
// offset and looks at another offset, both in a frame built from the target's
// smoothed direction of travel (z along it, x = (0, 1, 0) × z to the left,
// y = z × x up). Target samples arrive at the simulation's rate through
// UpdateTarget; Update runs once per rendered frame and interpolates between
// the last two samples. In developer mode, shift or control with the keys W,
// S, A, D, X, C, M, N, Q and E tune the offsets and the field of view.
#include "scene/CameraProjections.h"

namespace Ro3 {

class ThirdPersonCamera : public PerspectiveCamera {
    RO3_DECLARE_RTTI
public:
    ThirdPersonCamera(float cameraX, float cameraY, float cameraZ, float targetX, float targetY, float targetZ,
                      float fov, float dMin, float dMax);
    ~ThirdPersonCamera() override;

    // Stores the target's position, orientation (its third column is the
    // forward axis) and velocity; nothing else.
    void SetTarget(const Vector3f& position, const Matrix3f& rotation, const Vector3f& velocity);
    // Takes a target sample at the time; a time equal to the last one is ignored.
    void UpdateTarget(double time) override;
    void Reset() override;
    void Update(double appTime) override;

    const Vector3f& GetCameraOffset() const { return mCameraOffset; }
    const Vector3f& GetTargetOffset() const { return mTargetOffset; }
    float GetFov() const { return mFov; }
    const Vector3f& GetPrevPosition() const { return mPrevPosition; }
    const Vector3f& GetNextPosition() const { return mNextPosition; }
    const Vector3f& GetPrevLookAt() const { return mPrevLookAt; }
    const Vector3f& GetNextLookAt() const { return mNextLookAt; }
    double GetPrevTargetTime() const { return mPrevTargetTime; }
    double GetNextTargetTime() const { return mNextTargetTime; }
    const Vector3f& GetSmoothedDirection() const { return mSmoothedDirection; }
    float GetDirectionSmoothing() const { return mDirectionSmoothing; }
    void SetDirectionSmoothing(float weight) { mDirectionSmoothing = weight; }

    // The interpolation weight between the two samples at appTime: 0 outside
    // [previous, next] or while both times are 0 or equal (no extrapolation).
    static double SampleWeight(double prevTime, double nextTime, double appTime);

protected:
    // Puts the camera (both samples) at a place looking at a point, as a
    // derived camera does when it is reset behind its racer.
    void PlaceSamples(const Vector3f& position, const Vector3f& lookAt)
    {
        mPrevPosition = mNextPosition = position;
        mPrevLookAt = mNextLookAt = lookAt;
    }
    // The developer tuning keys of the frame.
    void HandleTuningKeys();

private:
    Vector3f mCameraOffset;
    Vector3f mTargetOffset;
    float mFov;
    Vector3f mTargetPosition;
    Matrix3f mTargetRotation;
    Vector3f mTargetVelocity;
    Vector3f mPrevPosition;
    Vector3f mNextPosition;
    Vector3f mPrevLookAt;
    Vector3f mNextLookAt;
    double mPrevTargetTime;
    double mNextTargetTime;
    Vector3f mSmoothedDirection;
    float mDirectionSmoothing;
    Vector3f mDefaultCameraOffset;
    Vector3f mDefaultTargetOffset;
    float mDefaultFov;
    bool mTuningPrinted;
};

} // namespace Ro3
