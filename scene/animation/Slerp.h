#pragma once
// Spherical interpolation of rotations along the shorter arc, as keyframes
// and mixer tracks blend them. The result is not renormalised: callers that
// need a unit rotation normalise it themselves.
#include "core/math/MathTypes.h"

#include <cmath>

namespace Ro3 {

// p at u = 0, q at u = 1. When the two rotations are (nearly) equal, p.
inline Quaternionf SlerpQuaternion(const Quaternionf& p, const Quaternionf& q, float u)
{
    const float e = p.Dot(q);
    const float magnitude = std::fabs(e);
    const float theta = magnitude >= 1.0f ? 0.0f : std::acos(magnitude);
    if (std::fabs(theta) < 1e-6f)
        return p;
    const float sine = std::sin(theta);
    const float first = std::sin((1.0f - u) * theta) / sine;
    float second = std::sin(u * theta) / sine;
    if (e < 0.0f)
        second = -second;
    return p * first + q * second;
}

} // namespace Ro3
