#pragma once
// The race's camera behind the followed racer: the engine third-person camera
// fed with the racer's body at every physics step, and put straight behind it
// when reset.
#include "scene/cameras/ThirdPersonCamera.h"

#include <memory>

namespace Ro3 {

class GameCameraSource;

class ThirdPersonCameraQV : public ThirdPersonCamera {
    RO3_DECLARE_RTTI
public:
    ThirdPersonCameraQV(std::shared_ptr<GameCameraSource> source, const Vector3f& cameraOffset,
                        const Vector3f& targetOffset, float fov, float dMin, float dMax);
    ~ThirdPersonCameraQV() override;

    // The racer's position raised by 0.075, its rotation and velocity become
    // the target, then the engine takes the sample.
    void UpdateTarget(double time) override;
    // The engine reset; then camera and look-at point at the racer's body
    // frame times the two offsets, and an update.
    void Reset() override;

private:
    std::shared_ptr<GameCameraSource> mSource;
};

} // namespace Ro3
