#pragma once
// Everything a joint between two bodies is made from.
#include "core/math/MathTypes.h"

namespace Ro3 {

class RigidBodyP2;

struct JointDescP2 {
    RigidBodyP2* bodyA;
    RigidBodyP2* bodyB;
    // The joint point in A's and in B's body space.
    Vector3f anchorA;
    Vector3f anchorB;
    // Joint axes (columns) in A's and in B's body space.
    Matrix3f frameA;
    Matrix3f frameB;
    // Allowed separations of the tips of axes x, y and z.
    float limits[3];
    // Largest spring forces of the axis tips; 0 switches a spring off.
    float axisForces[3];
};

} // namespace Ro3
