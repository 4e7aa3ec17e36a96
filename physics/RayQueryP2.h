#pragma once
// Something rays can be cast against; the race cameras cast vertical rays
// against the terrain through it.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

struct RayHitP2 {
    Vector3f point;
    Vector3f normal;
    // Not written by the terrain.
    float distance;
    int32_t surfaceId;
};

class RayQueryP2 {
public:
    virtual ~RayQueryP2() = default;
    // True with the surface hit, false when there is none.
    virtual bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f& direction, float maximumDistance,
                         int32_t filter) const = 0;
};

} // namespace Ro3
