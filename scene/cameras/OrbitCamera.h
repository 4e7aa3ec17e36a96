#pragma once
// Circles a target point at a distance: dragging with the left button turns
// it about the target (from the update after the button went down), dragging
// with the right button and the wheel change the distance within [2.5, 25].
// The orbit rotation is (yaw about y) × (pitch about x) with its third column
// negated; the camera stands at target − Distance × that view direction.
#include "scene/CameraProjections.h"
#include "scene/cameras/CameraInput.h"

#include <memory>

namespace Ro3 {

class OrbitCamera : public PerspectiveCamera {
    RO3_DECLARE_RTTI
public:
    static constexpr float MIN_DISTANCE = 2.5f;
    static constexpr float MAX_DISTANCE = 25.0f;
    static constexpr float START_DISTANCE = 13.75f;

    struct MouseSnapshot {
        double time = 0.0;
        float dx = 0.0f;
        float dy = 0.0f;
        bool left = false;
        bool middle = false;
        bool right = false;
    };

    OrbitCamera(float fov, float dMin, float dMax);
    ~OrbitCamera() override;

    void Reset() override;
    // The hook of derived cameras: may change the computed position (for
    // example to keep it above the ground). True: the camera is aimed at the
    // target from the position and the orbit angles follow; false: only the
    // location is set. Here true, changing nothing.
    virtual bool AdjustPosition(Vector3f& position, const Vector3f& target, int32_t pass);
    void Update(double appTime) override;

    // Every wheel event of the batch counts, whichever camera is active.
    void OnInputEvents(const std::vector<CameraInputEvent>& events);

    // The derived race cameras feed these.
    Vector3f prevTarget;
    Vector3f target;
    double prevTargetTime = 0.0;
    double targetTime = 0.0;

    float GetYaw() const { return mYaw; }
    float GetPitch() const { return mPitch; }
    void SetAngles(float yaw, float pitch);
    float GetDistance() const { return mDistance; }
    float GetTargetDistance() const { return mTargetDistance; }
    float GetDistanceRate() const { return mDistanceRate; }
    // (yaw about y) × (pitch about x), third column negated.
    static Matrix3f OrbitRotation(float yaw, float pitch);

protected:
    void HandleMouse();

private:
    class Listener;

    float mYaw;
    float mPitch;
    float mDistance;
    float mTargetDistance;
    float mDistanceRate;
    MouseSnapshot mPrevMouse;
    std::unique_ptr<Listener> mListener;
    CameraInput* mInput;
};

} // namespace Ro3
