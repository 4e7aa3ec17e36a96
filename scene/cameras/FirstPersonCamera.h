#pragma once
// A camera placed by its owner before each update, to which it adds a rolling
// jitter about its view axis: swings of a triangle shape whose amplitude and
// length follow a strength in [0, 1] (derived cameras give it, for example
// from the target's speed). Whether it jitters is the profile's game option
// "box_jitter", read once at construction.
#include "core/math/MwcRandom.h"
#include "scene/CameraProjections.h"

#include <memory>

namespace Ro3 {

class FirstPersonCamera : public PerspectiveCamera {
    RO3_DECLARE_RTTI
public:
    static constexpr uint32_t RANDOM_SEED = 35587;

    FirstPersonCamera(float fov, float dMin, float dMax);
    ~FirstPersonCamera() override;

    virtual bool IsJitterEnabled();
    // 0 here; derived cameras answer within [0, 1].
    virtual float GetJitterStrength();
    void SetJitterEnabled(bool enabled) { mJitterEnabled = enabled; }

    void Reset() override;
    void Update(double appTime) override;

    float GetJitterAmplitude() const { return mJitterAmplitude; }
    float GetJitterDuration() const { return mJitterDuration; }
    bool IsJitterPositive() const { return mJitterPositive; }
    double GetLastJitterTime() const { return mLastJitterTime; }

private:
    std::unique_ptr<MwcRandom> mRandom;
    bool mJitterEnabled;
    float mJitterAmplitude;
    bool mJitterPositive;
    float mJitterDuration;
    double mLastJitterTime;
};

} // namespace Ro3
