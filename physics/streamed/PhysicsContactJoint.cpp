/*
 * Turns the contact record held in this object into an ODE contact joint. The record has to be
 * filled through GetContact before Create, because later edits do not reach the copy inside the
 * joint.
 */
#include "physics/streamed/PhysicsContactJoint.h"

#include "core/system/Log.h"
#include "physics/streamed/OdeLibrary.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsContactJoint, "Physics.ContactJoint", PhysicsJoint);
RO3_REGISTER_FACTORY(PhysicsContactJoint);

// dContact is a plain C structure that sets nothing itself; zeroing it gives each field a defined
// value and leaves all surface mode flags off.
PhysicsContactJoint::PhysicsContactJoint() { std::memset(&mContact, 0, sizeof(mContact)); }

PhysicsContactJoint::~PhysicsContactJoint() = default;

bool PhysicsContactJoint::Create(dxWorld* world)
{
    // ODE stops the program on a null world instead of returning an error.
    if (world == nullptr || mHandle != nullptr) {
        LogError("PhysicsContactJoint::Create: '%s' %s", GetName().GetText(),
                 world == nullptr ? "has no world" : "was made already");
        return false;
    }
    if (!OdeLibrary::Prepare())
        return false;
    mHandle = dJointCreateContact(world, nullptr, &mContact);
    return mHandle != nullptr;
}

} // namespace Ro3
