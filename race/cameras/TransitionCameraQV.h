#pragma once
// A camera that blends from one camera to another over a duration (the online
// race's change of the followed racer): place, orientation and frustum move
// towards the target's, quickly at first and slowly at the end, and once the
// time is over it simply is the target camera.
#include "core/objects/Ptr.h"
#include "scene/CameraProjections.h"

#include <memory>

namespace Ro3 {

class GameCameraSource;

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
    // With a racer to go around (the race's followed racer), the blend of the
    // two places turns around him instead of passing through him, never
    // nearer to him than the target camera stands, and looks where the two
    // cameras look; the start's glide from the start house, in front of a
    // skier who skis towards it, to the camera behind him.
    void SetPivot(std::shared_ptr<GameCameraSource> source) { mPivot = std::move(source); }

    // Updates both cameras, then takes the blend of the two (or the target's
    // frame once the transition is over).
    void Update(double appTime) override;

private:
    // The blended frame around the racer at p, by the target's weight m.
    void BlendAround(const Vector3f& p, float m);

    std::shared_ptr<GameCameraSource> mPivot;
    Camera* mSource;
    Camera* mTarget;
    double mDuration;
    double mEndTime;
};

} // namespace Ro3
