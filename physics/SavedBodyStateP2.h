#pragma once
// The pose of a body at the start of a step, to move it back after the
// prediction that finds the step's contacts.
#include "core/math/MathTypes.h"

namespace Ro3 {

class RigidBodyP2;

struct SavedBodyStateP2 {
    RigidBodyP2* body;
    Matrix3f orientation;
    Vector3f position;
    Vector3f linearMomentum;
    Vector3f angularMomentum;
    Matrix3f worldInverseInertia;
    Matrix3f orientationTranspose;
};

} // namespace Ro3
