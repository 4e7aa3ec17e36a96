#pragma once
// The replay camera that circles the followed racer: the engine orbit camera
// centred half a unit up the racer's model, kept with the bottom of its near
// plane above the track's ground.
#include "scene/cameras/OrbitCamera.h"

#include <memory>

namespace Ro3 {

class GameCameraSource;

class OrbitCameraQV : public OrbitCamera {
    RO3_DECLARE_RTTI
public:
    OrbitCameraQV(std::shared_ptr<GameCameraSource> source, float fov, float dMin, float dMax);
    ~OrbitCameraQV() override;

    // With a racer the orbit centre is its model's place plus half its up
    // axis; then the engine update.
    void Update(double appTime) override;
    // The engine reset; with a racer the centre 0.75 up its body frame
    // (0.75 times the second row of its rotation), then an update.
    void Reset() override;
    // The climb out of the track's own ground (GameCameraRules); false
    // without a track or when the camera is clear.
    bool AdjustPosition(Vector3f& position, const Vector3f& target, int32_t pass) override;

    float GetClearanceDistance() const { return mClearanceDistance; }
    float GetClearanceRadius() const { return mClearanceRadius; }

private:
    std::shared_ptr<GameCameraSource> mSource;
    float mClearanceDistance;
    float mClearanceRadius;
};

} // namespace Ro3
