#pragma once
// Flies along a curve at a constant speed, 2 units above it, looking 20 units
// ahead along it or at a fixed point (a fly-over along a race's start curve).
// A looping camera starts again at the beginning; another stops at the end
// until Reset.
#include "core/objects/Ptr.h"
#include "core/scene/SegmentedCurve.h"
#include "scene/CameraProjections.h"

#include <memory>

namespace Ro3 {

class SplineCamera : public PerspectiveCamera {
    RO3_DECLARE_RTTI
public:
    // Holds a reference to the path (null leaves the camera still).
    SplineCamera(bool loop, SegmentedCurvef* path, float speed, float fov, float dMin, float dMax);
    ~SplineCamera() override;

    // From now on the camera looks at the point.
    void SetTargetPoint(const Vector3f& point);
    const Vector3f* GetTargetPoint() const { return mTargetPoint.get(); }
    void Reset() override;
    void Update(double appTime) override;

    SegmentedCurvef* GetPath() const { return mPath.Get(); }
    bool IsLooping() const { return mLoop; }
    float GetSpeed() const { return mSpeed; }
    void SetSpeed(float speed) { mSpeed = speed; }
    bool IsRunning() const { return mRunning; }
    float GetPathDistance() const { return mPathDistance; }

private:
    Ptr<SegmentedCurvef> mPath;
    std::unique_ptr<Vector3f> mTargetPoint;
    bool mLoop;
    float mSpeed;
    bool mRunning;
    float mPathDistance;
    // The time of the last update of the path motion; −1 before the first.
    double mPathTime;
};

} // namespace Ro3
