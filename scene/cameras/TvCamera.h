#pragma once
// A television-style race camera: it switches between the track's stored
// placements according to where the target is, follows the target's progress
// along the placement's rail with its own motion along the camera path
// (acceleration limited, braking before the end), and zooms.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "scene/CameraProjections.h"
#include "scene/cameras/ReplayCamera.h"

namespace Ro3 {

class TvCamera : public PerspectiveCamera {
    RO3_DECLARE_RTTI
public:
    // The placements are the caller's, kept alive as long as the camera.
    TvCamera(const Array<Ptr<ReplayCamera>>* spots, float fov, float dMin, float dMax);
    ~TvCamera() override;

    void Reset() override;
    // The candidate placement for the point: its group fits and its region
    // holds the point; the highest priority wins, the higher index among
    // equals. Without one, the alternative group is given up and the main
    // group asked; still none: current.
    int32_t SelectSpot(const Vector3f& point, int32_t current);
    void ActivateSpot(int32_t index);
    void Update(double appTime) override;

    // The derived race cameras feed these.
    Vector3f prevTarget;
    Vector3f target;
    double prevTargetTime = 0.0;
    double targetTime = 0.0;
    bool alternateGroup = false;

    float GetRailProgress() const { return mRailProgress; }
    float GetPathDistance() const { return mPathDistance; }
    float GetPathSpeed() const { return mPathSpeed; }
    int32_t GetCurrentSpot() const { return mCurrentSpot; }
    float GetCurrentFov() const { return mCurrentFov; }
    float GetRoll() const { return mRoll; }
    const Vector3f& GetPosition() const { return mPosition; }
    const Vector3f& GetLookAt() const { return mLookAt; }

private:
    ReplayCamera* GetSpot(int32_t index) const;
    void MoveAlongPath(const ReplayCamera& spot, float fraction, float elapsed);

    const Array<Ptr<ReplayCamera>>* mSpots;
    float mRailProgress;
    float mPathDistance;
    float mPathSpeed;
    int32_t mCurrentSpot;
    float mCurrentFov;
    float mRoll;
    Vector3f mPosition;
    Vector3f mLookAt;
};

} // namespace Ro3
