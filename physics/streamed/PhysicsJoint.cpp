/*
 * The handle starts null and the base Create reports failure, leaving each concrete joint to
 * override it.
 */
#include "physics/streamed/PhysicsJoint.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsJoint, "Physics.Joint", PhysicsBaseObject);
RO3_REGISTER_FACTORY(PhysicsJoint);

PhysicsJoint::PhysicsJoint() : mHandle(nullptr) {}

PhysicsJoint::~PhysicsJoint() = default;

bool PhysicsJoint::Create(dxWorld*) { return false; }

} // namespace Ro3
