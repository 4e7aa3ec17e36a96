#pragma once
// A camera that blends from one camera to another over a duration (the online
// race's change of the followed racer): place, orientation and frustum move
// towards the target's, quickly at first and slowly at the end, and once the
// time is over it simply is the target camera.
#include "core/objects/Ptr.h"
#include "scene/CameraProjections.h"

namespace Ro3 {

class TransitionCameraQV : public PerspectiveCamera {
    RO3_DECLARE_RTTI
public:
    TransitionCameraQV();

    // The cameras are not owned; both must outlive the transition.
    void SetCameras(Camera* source, Camera* target)
    {
        mSource = source;
        mTarget = target;
    }
    void SetDuration(double seconds) { mDuration = seconds; }
    double GetDuration() const { return mDuration; }
    // The transition ends duration seconds after time.
    virtual void StartTransition(double time);
    virtual bool IsTransitionDone() const { return mEndTime == -1.0; }

    // Updates both cameras, then takes the blend of the two (or the target's
    // frame once the transition is over).
    void Update(double appTime) override;

private:
    Camera* mSource;
    Camera* mTarget;
    double mDuration;
    double mEndTime;
};

} // namespace Ro3
