#pragma once
// A snapshot of a body's pose and momenta, kept by the skier to rewind its bodies.
#include "core/math/MathTypes.h"

namespace Ro3 {

struct RigidBodyStateP2 {
    Matrix3f orientation;
    Matrix3f orientationTranspose;
    Matrix3f worldInverseInertia;
    Matrix3f bodyInverseInertia;
    Vector3f position;
    Vector3f linearMomentum;
    Vector3f angularMomentum;
};

} // namespace Ro3
