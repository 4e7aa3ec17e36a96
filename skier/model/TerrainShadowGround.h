#pragma once
// The ground a skier's shadow is laid on: the track's terrain answering the
// shadow's ray queries. Every terrain surface takes shadows.
#include "scene/generated/ShadowProjector.h"

namespace Ro3 {

class RayQueryP2;

class TerrainShadowGround : public ShadowGround {
    RO3_DECLARE_RTTI
public:
    // The terrain is not owned; it must outlive the ground (the track does).
    explicit TerrainShadowGround(const RayQueryP2* terrain);
    ~TerrainShadowGround() override;

    bool RayQuery(ShadowGroundHit& hit, const Vector3f& start, const Vector3f& direction, float maxDistance,
                  int32_t group) override;

private:
    const RayQueryP2* mTerrain;
};

} // namespace Ro3
