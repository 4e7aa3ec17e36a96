/*
 * Neutral defaults for the streamed ODE objects: SetOwner ignores its argument, so mOwner keeps
 * the null from the constructor unless a derived class writes it.
 */
#include "physics/streamed/PhysicsBaseObject.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsBaseObject, "Physics.BaseObject", Object);
RO3_REGISTER_FACTORY(PhysicsBaseObject);

PhysicsBaseObject::PhysicsBaseObject() : mOwner(nullptr) {}

PhysicsBaseObject::~PhysicsBaseObject() = default;

bool PhysicsBaseObject::IsEnabled() const { return true; }

bool PhysicsBaseObject::IsValid() const { return true; }

void PhysicsBaseObject::SetOwner(void*) {}

} // namespace Ro3
