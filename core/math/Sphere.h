#pragma once
// A sphere: centre and radius. A radius of −1 marks a sphere fitted to points
// whose flags left every one out.
#include "core/math/MathTypes.h"

namespace Ro3 {

struct Sphere {
    Vector3f center;
    float radius;

    Sphere() : center(Vector3f::ZERO), radius(0.0f) {}
    Sphere(const Vector3f& center_, float radius_) : center(center_), radius(radius_) {}
};

} // namespace Ro3
