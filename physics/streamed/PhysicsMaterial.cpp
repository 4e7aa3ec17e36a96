/*
 * Answers each surface query with a constant: no bounce, softness or slip, a friction of 0.3 and
 * the y axis as friction direction. The queries are virtual, so a derived material overrides just
 * those that differ.
 */
#include "physics/streamed/PhysicsMaterial.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsMaterial, "Physics.Material", Object);
RO3_REGISTER_FACTORY(PhysicsMaterial);

PhysicsMaterial::PhysicsMaterial() = default;

PhysicsMaterial::~PhysicsMaterial() = default;

float PhysicsMaterial::GetBounce() const { return 0.0f; }

float PhysicsMaterial::GetSoftness() const { return 0.0f; }

float PhysicsMaterial::GetFriction() const { return 0.3f; }

float PhysicsMaterial::GetSlip() const { return 0.0f; }

Vector3f PhysicsMaterial::GetFrictionDirection() const { return Vector3f(0.0f, 1.0f, 0.0f); }

} // namespace Ro3
