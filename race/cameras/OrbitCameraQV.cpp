/*
 * Keeps the orbit centred on the focus racer supplied by the camera source and lifts the camera
 * clear of the track's ground. Each update reads the racer before the engine orbit camera runs, so
 * the engine works from this frame's centre; without a source or racer the centre is left as it
 * was.
 */
#include "race/cameras/OrbitCameraQV.h"

#include "race/cameras/GameCameraRules.h"
#include "race/cameras/GameCameraSource.h"
#include "scene/cameras/CameraInput.h"

#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(OrbitCameraQV, "OrbitCameraQV", OrbitCamera);

// The clearance radius is worked out once from the screen ratio at construction and is not
// recomputed if the ratio changes later.
OrbitCameraQV::OrbitCameraQV(std::shared_ptr<GameCameraSource> source, float fov, float dMin, float dMax)
    : OrbitCamera(fov, dMin, dMax), mSource(std::move(source)), mClearanceDistance(dMin),
      mClearanceRadius(GameCameraRules::OrbitClearanceRadius(fov, dMin, CameraInput::Get().GetScreenRatio()))
{
}

OrbitCameraQV::~OrbitCameraQV() = default;

void OrbitCameraQV::Update(double appTime)
{
    GameCameraRacer racer;
    // A model at (10, 2, 5) standing upright gives the centre (10, 2.5, 5).
    if (mSource && mSource->GetFocusRacer(racer))
        prevTarget = target = racer.modelTranslation + racer.modelUp * 0.5f;
    OrbitCamera::Update(appTime);
}

void OrbitCameraQV::Reset()
{
    OrbitCamera::Reset();
    GameCameraRacer racer;
    if (mSource && mSource->GetFocusRacer(racer)) {
        prevTarget = target = racer.position + racer.rotation.GetRow(1) * 0.75f;
        Update(0.0);
    }
}

bool OrbitCameraQV::AdjustPosition(Vector3f& position, const Vector3f& target, int32_t pass)
{
    const RayQueryP2* terrain = mSource ? mSource->GetTerrain(false) : nullptr;
    if (terrain == nullptr)
        return false;
    const GameCameraRules::TerrainQuery ground = [terrain](const Vector3f& point, float& height) {
        return GameCameraSource::GroundHeight(terrain, point, 50.0f, height);
    };
    return GameCameraRules::AdjustForTerrain(position, target, mClearanceDistance, mClearanceRadius, ground, pass);
}

} // namespace Ro3
