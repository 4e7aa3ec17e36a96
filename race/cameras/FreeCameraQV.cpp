/*
 * Corrects the engine free camera's move after the fact. Update notes the place before the move,
 * and ApplyCollision compares against it, so a camera at rest is left alone. The ground correction
 * runs first and the area test then judges the raised place; the outcome becomes the starting
 * point for the next slide along the border.
 */
#include "race/cameras/FreeCameraQV.h"

#include "effects/ecomaps/FeatureMap.h"
#include "race/cameras/GameCameraRules.h"
#include "race/cameras/GameCameraSource.h"

#include <cmath>
#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FreeCameraQV, "FreeCameraQV", FreeCamera);

FreeCameraQV::FreeCameraQV(std::shared_ptr<GameCameraSource> source, float fov, float dMin, float dMax)
    : FreeCamera(fov, dMin, dMax), mSource(std::move(source)), mLastAccepted(0.0f, 0.0f, 0.0f),
      mBeforeUpdate(0.0f, 0.0f, 0.0f)
{
}

FreeCameraQV::~FreeCameraQV() = default;

void FreeCameraQV::Update(double appTime)
{
    mBeforeUpdate = GetLocation();
    FreeCamera::Update(appTime);
}

void FreeCameraQV::ApplyCollision(bool enabled)
{
    if (!enabled || !mSource || GetLocation() == mBeforeUpdate)
        return;
    Vector3f location = GetLocation();
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f direction = GetLocal().GetMatrix().GetColumn(2);
    const float nearDistance = GetDMin();

    // The near plane's centre stays r above the ground, r the frustum's
    // diagonal: no corner of the near plane dips into a slope.
    if (const RayQueryP2* terrain = mSource->GetTerrain(true)) {
        const float umax = GetUMax();
        const float rmax = GetRMax();
        // A umax of 0.03 and an rmax of 0.04 give r = 0.1.
        const float r = 2.0f * std::sqrt(umax * umax + rmax * rmax);
        const Vector3f nearCentre = location + direction * nearDistance;
        const Vector3f below = nearCentre - up * r;
        float ground = 0.0f;
        // The ray goes up from below, so a hit means that point is under the ground. With the near
        // centre at height 10, r 0.1 and ground at 10.2, the centre ends at 10.3 and the camera
        // moves by the same 0.3.
        if (GameCameraSource::GroundHeight(terrain, below, 1000.0f, ground) && ground > below.y)
            location = Vector3f(below.x, ground, below.z) - direction * nearDistance + up * r;
    }

    if (const FeatureSource* area = mSource->GetAreaMap()) {
        const GameCameraRules::AreaTest allowed = [area](const Vector3f& point) {
            return area->GetFeature(Vector2f(point.x, point.z), true, 2) != 0;
        };
        location = GameCameraRules::FreeCameraBorderStep(mLastAccepted, location, allowed);
    }
    // Stored even when nothing was corrected, since the border step measures the next move from
    // here.
    mLastAccepted = location;
    if (location != GetLocation())
        SetLocation(location, false);
}

} // namespace Ro3
