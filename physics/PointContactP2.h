#pragma once
// The answer of every point query of the physics: the shapes, their contact
// tables and the terrain fill it for one query point.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

struct PointContactP2 {
    // depth > 0: the point lies inside.
    bool hit;
    // Unit normal pointing out of the shape (or out of the terrain).
    Vector3f normal;
    // The query point.
    Vector3f point;
    // Penetration depth along the normal; positive inside.
    float depth;
    // The shapes write 0; the terrain writes its triangle's surface id.
    int32_t surfaceId;
};

} // namespace Ro3
