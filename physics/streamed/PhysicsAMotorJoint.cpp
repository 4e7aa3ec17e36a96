/*
 * Create makes an angular motor joint in the given world and keeps it in the inherited mHandle,
 * which also marks the object as made, so one object makes at most one joint.
 */
#include "physics/streamed/PhysicsAMotorJoint.h"

#include "core/system/Log.h"
#include "physics/streamed/OdeLibrary.h"

#include <ode/ode.h>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsAMotorJoint, "Physics.AMotorJoint", PhysicsJoint);
RO3_REGISTER_FACTORY(PhysicsAMotorJoint);

PhysicsAMotorJoint::PhysicsAMotorJoint() = default;

PhysicsAMotorJoint::~PhysicsAMotorJoint() = default;

bool PhysicsAMotorJoint::Create(dxWorld* world)
{
    // ODE stops the program on a null world instead of returning an error.
    if (world == nullptr || mHandle != nullptr) {
        LogError("PhysicsAMotorJoint::Create: '%s' %s", GetName().GetText(),
                 world == nullptr ? "has no world" : "was made already");
        return false;
    }
    // Asked only after the argument checks, so a refused call does not start ODE.
    if (!OdeLibrary::Prepare())
        return false;
    // With a null group the joint is allocated by itself, and emptying a joint group does not
    // remove it.
    mHandle = dJointCreateAMotor(world, nullptr);
    return mHandle != nullptr;
}

} // namespace Ro3
