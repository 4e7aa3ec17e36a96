#pragma once
// "Physics.AMotorJoint": an ODE angular motor.
#include "physics/streamed/PhysicsJoint.h"

namespace Ro3 {

class PhysicsAMotorJoint : public PhysicsJoint {
    RO3_DECLARE_RTTI
public:
    PhysicsAMotorJoint();
    ~PhysicsAMotorJoint() override;

    // dJointCreateAMotor in the world, without a joint group. Refused with a
    // line without a world or when made already.
    bool Create(dxWorld* world) override;
};

} // namespace Ro3
