/*
 * Feeds the focus racer's body to the engine third-person camera before each target sample, and on
 * a reset places that camera's samples directly from the racer's frame.
 */
#include "race/cameras/ThirdPersonCameraQV.h"

#include "race/cameras/GameCameraSource.h"

#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ThirdPersonCameraQV, "ThirdPersonCameraQV", ThirdPersonCamera);

ThirdPersonCameraQV::ThirdPersonCameraQV(std::shared_ptr<GameCameraSource> source, const Vector3f& cameraOffset,
                                         const Vector3f& targetOffset, float fov, float dMin, float dMax)
    : ThirdPersonCamera(cameraOffset.x, cameraOffset.y, cameraOffset.z, targetOffset.x, targetOffset.y,
                        targetOffset.z, fov, dMin, dMax),
      mSource(std::move(source))
{
}

ThirdPersonCameraQV::~ThirdPersonCameraQV() = default;

void ThirdPersonCameraQV::UpdateTarget(double time)
{
    GameCameraRacer racer;
    // Without a racer no new target is set, but the engine step still runs.
    if (mSource && mSource->GetFocusRacer(racer))
        SetTarget(racer.position + Vector3f(0.0f, 0.075f, 0.0f), racer.rotation, racer.velocity);
    ThirdPersonCamera::UpdateTarget(time);
}

void ThirdPersonCameraQV::Reset()
{
    ThirdPersonCamera::Reset();
    GameCameraRacer racer;
    if (mSource && mSource->GetFocusRacer(racer)) {
        // The rotation carries the body-frame offsets into the world: an unturned racer at (10, 0,
        // 5) with a camera offset of (0, 2, -4) puts the camera at (10, 2, 1).
        PlaceSamples(racer.position + racer.rotation * GetCameraOffset(),
                     racer.position + racer.rotation * GetTargetOffset());
        Update(0.0);
    }
}

} // namespace Ro3
