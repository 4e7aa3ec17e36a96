#include "skier/model/TerrainShadowGround.h"

#include "physics/RayQueryP2.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TerrainShadowGround, "TerrainShadowGround", ShadowGround);

TerrainShadowGround::TerrainShadowGround(const RayQueryP2* terrain) : mTerrain(terrain) {}

TerrainShadowGround::~TerrainShadowGround() = default;

bool TerrainShadowGround::RayQuery(ShadowGroundHit& hit, const Vector3f& start, const Vector3f& direction,
                                   float maxDistance, int32_t group)
{
    if (mTerrain == nullptr)
        return false;
    RayHitP2 found{};
    if (!mTerrain->CastRay(found, start, direction, maxDistance, group))
        return false;
    if (!std::isfinite(found.point.x) || !std::isfinite(found.point.y) || !std::isfinite(found.point.z))
        return false;
    hit.point = found.point;
    hit.normal = found.normal;
    hit.hasSurface = true;
    hit.takesShadows = true;
    return true;
}

} // namespace Ro3
