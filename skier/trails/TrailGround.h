#pragma once
// Where a trail's contact point meets the terrain: a ray cast down from 10
// units above it, and the centre of a trail's vertex pair just above the hit.
#include "core/math/MathTypes.h"

namespace Ro3 {

class RayQueryP2;

class TrailGround {
public:
    static constexpr float LIFT = 10.0f;
    // How far above the terrain a pair is laid, along the terrain's normal.
    static constexpr float OFFSET = 0.04f;
    // The longest ray: a racer far above the snow still finds it.
    static constexpr float RAY_LENGTH = 1000.0f;

    // The terrain point and normal under the contact; false without ground
    // or hit.
    static bool Pick(const RayQueryP2* ground, const Vector3f& contact, Vector3f& point, Vector3f& normal);
    static Vector3f Centre(const Vector3f& point, const Vector3f& normal) { return point + normal * OFFSET; }
};

} // namespace Ro3
