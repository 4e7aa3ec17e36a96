#pragma once
// The racer's own view: an eye at the followed racer's head, leaning with
// the body, worked out at every physics step while the camera is shown and
// interpolated between the last two steps for each drawn frame; the engine
// camera adds the roll jitter, which grows with the speed on the ground.
#include "scene/cameras/FirstPersonCamera.h"

#include <memory>

namespace Ro3 {

class GameCameraSource;
struct GameCameraRacer;

class FirstPersonCameraQV : public FirstPersonCamera {
    RO3_DECLARE_RTTI
public:
    FirstPersonCameraQV(std::shared_ptr<GameCameraSource> source, float fov, float dMin, float dMax);
    ~FirstPersonCameraQV() override;

    // Forgets the racer and its head, and starts the jitter afresh.
    void Reset() override;
    // The focus racer when none is held, and its head: the first eye frame is
    // worked out for both samples. True when racer and head are held.
    virtual bool AcquireTarget();
    // The eye at the head (0.5 up the head, 0.2 back from the current eye's
    // up axis), turned about the view axis by three quarters of the body's lean.
    virtual void ComputeEyeFrame(const GameCameraRacer& racer);
    // While this is the active camera: a new physics time starts a new
    // interpolation window, and the eye moves one sample on.
    void UpdateTarget(double time) override;
    // The eye interpolated at the time, then the engine update (jitter).
    void Update(double appTime) override;
    // The profile's box jitter, a racer that has not finished and touches the ground.
    bool IsJitterEnabled() override;
    // GameCameraRules::JitterStrength of the racer's speed.
    float GetJitterStrength() override;

    const Vector3f& GetEyeLocation() const { return mEyeLocation; }
    const Vector3f& GetPreviousEyeLocation() const { return mPreviousEyeLocation; }
    const Matrix3f& GetEyeRotation() const { return mEyeRotation; }
    double GetWindowStart() const { return mWindowStart; }
    double GetWindowEnd() const { return mWindowEnd; }
    bool HoldsRacer() const { return mRacer != nullptr; }
    // The racer whose eyes this camera looks through (its id as the camera
    // source gives it), null while none is held.
    const void* GetHeldRacer() const { return mRacer; }

private:
    // The held racer's quantities now; false (and the racer forgotten) when
    // it left the race.
    bool ReadHeldRacer(GameCameraRacer& racer);

    std::shared_ptr<GameCameraSource> mSource;
    const void* mRacer;
    bool mHeadHeld;
    Vector3f mPreviousEyeLocation;
    Vector3f mEyeLocation;
    Matrix3f mPreviousEyeRotation;
    Matrix3f mEyeRotation;
    double mWindowStart;
    double mWindowEnd;
};

} // namespace Ro3
