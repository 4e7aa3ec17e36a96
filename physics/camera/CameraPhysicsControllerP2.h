#pragma once
// Flies the camera it drives from a start pose to an end pose over a fixed
// duration: position, rotation and field of view are interpolated, and an
// occasional random roll (a jolt) shakes the view, as a hand-held camera
// would. It needs no rigid body; scene files carry it by its type name, but
// its own fields are not stored, so it starts from sensible values (no
// flight: identity rotations at the origin, one second, 60 degrees, near 0.1,
// far 1000, no jolt) that its owner changes through the setters.
#include "core/math/MathTypes.h"
#include "core/math/MwcRandom.h"
#include "core/scene/Controller.h"
#include "scene/animation/ObjectKindCheck.h"

#include <memory>

namespace Ro3 {

class CameraPhysicsControllerP2 : public Controller {
    RO3_DECLARE_RTTI
public:
    CameraPhysicsControllerP2();
    ~CameraPhysicsControllerP2() override;

    // Until the first update fixes the start time, then t = elapsed / duration
    // (1 from the end of the flight on; a duration of 0 or less ends it at
    // once). Writes the frustum, the location and the axes of the camera.
    bool Update(double appTime) override;
    void SetObject(SceneObject* object) override;

    void SetRotations(const Quaternionf& start, const Quaternionf& end);
    void SetPositions(const Vector3f& start, const Vector3f& end);
    // Degrees.
    void SetFieldsOfView(float start, float end);
    void SetDuration(double seconds) { mDuration = seconds; }
    void SetNearFar(float nearDistance, float farDistance);
    // The right extent of the frustum is the up extent divided by this value.
    void SetAspectDivisor(float divisor) { mAspectDivisor = divisor; }
    // Degrees of roll per unit of jolt (0 or less: no roll) and the seconds
    // between two jolts.
    void SetJolt(float amplitudeDegrees, float intervalSeconds);

    double GetStartTime() const { return mStartTime; }
    float GetJoltValue() const { return mJoltValue; }
    const MwcRandom& GetRandom() const { return *mRandom; }

    int32_t GetMemoryUsed() const override;

private:
    Quaternionf mStartRotation;
    Quaternionf mEndRotation;
    Vector3f mStartPosition;
    Vector3f mEndPosition;
    std::unique_ptr<MwcRandom> mRandom;
    float mJoltAmplitude;
    double mLastJoltTime;
    float mJoltValue;
    float mJoltInterval;
    float mStartFieldOfView;
    float mEndFieldOfView;
    double mDuration;
    double mStartTime;
    float mNear;
    float mFar;
    float mAspectDivisor;
    ObjectKindCheck mObjectCheck;
};

} // namespace Ro3
