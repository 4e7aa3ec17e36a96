/*
 * The common base of the ODE geometries: the handle starts null and Create reports failure, so a
 * derived class has to override it to make anything.
 */
#include "physics/streamed/PhysicsGeometry.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsGeometry, "Physics.Geometry", PhysicsBaseObject);
RO3_REGISTER_FACTORY(PhysicsGeometry);
Rtti PhysicsGeometry::GEOM_RAY_TYPE("Physics.GeomRay", &PhysicsGeometry::TYPE);

PhysicsGeometry::PhysicsGeometry() : mHandle(nullptr), mUserData(nullptr) {}

PhysicsGeometry::~PhysicsGeometry() = default;

bool PhysicsGeometry::Create(dxSpace*) { return false; }

} // namespace Ro3
