#pragma once
// "Physics.ContactJoint": an ODE contact joint made from this object's
// contact record (surface, contact geometry, first friction direction), which
// ODE copies when the joint is made.
#include "physics/streamed/PhysicsJoint.h"

#include <ode/ode.h>

namespace Ro3 {

class PhysicsContactJoint : public PhysicsJoint {
    RO3_DECLARE_RTTI
public:
    PhysicsContactJoint();
    ~PhysicsContactJoint() override;

    dContact& GetContact() { return mContact; }
    const dContact& GetContact() const { return mContact; }

    // dJointCreateContact in the world, without a joint group. Refused with a
    // line without a world or when made already.
    bool Create(dxWorld* world) override;

private:
    dContact mContact;
};

} // namespace Ro3
