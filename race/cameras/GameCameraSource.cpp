/*
 * Casts a ray straight up, so it finds ground above the point; without a terrain or a hit, height
 * keeps its old value.
 */
#include "race/cameras/GameCameraSource.h"

#include "physics/RayQueryP2.h"

namespace Ro3 {

bool GameCameraSource::GroundHeight(const RayQueryP2* terrain, const Vector3f& point, float length, float& height)
{
    if (terrain == nullptr)
        return false;
    RayHitP2 hit{};
    if (!terrain->CastRay(hit, point, Vector3f(0.0f, 1.0f, 0.0f), length, -1))
        return false;
    height = hit.point.y;
    return true;
}

} // namespace Ro3
