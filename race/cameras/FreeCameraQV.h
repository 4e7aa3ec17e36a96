#pragma once
// The race's fly-through camera: the engine free camera kept above the
// ground of the track and its off-road, and inside the area the track's
// feature map allows (channel 2 not 0), sliding along the area's border.
#include "scene/cameras/FreeCamera.h"

#include <memory>

namespace Ro3 {

class GameCameraSource;

class FreeCameraQV : public FreeCamera {
    RO3_DECLARE_RTTI
public:
    FreeCameraQV(std::shared_ptr<GameCameraSource> source, float fov, float dMin, float dMax);
    ~FreeCameraQV() override;

    // Notes the place before the engine update, which ends in ApplyCollision.
    void Update(double appTime) override;
    // While collision is on and the camera moved in this update: the ground
    // test, then the area test (GameCameraRules::FreeCameraBorderStep).
    void ApplyCollision(bool enabled) override;

    // The last place the area allowed; (0, 0, 0) while there is none.
    const Vector3f& GetLastAccepted() const { return mLastAccepted; }

private:
    std::shared_ptr<GameCameraSource> mSource;
    Vector3f mLastAccepted;
    Vector3f mBeforeUpdate;
};

} // namespace Ro3
