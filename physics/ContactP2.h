#pragma once
// One contact of a step: a probe point of a body inside another body or below
// the terrain. The collision pass fills where and how deep; the contact solver
// fills the offsets and mass terms and turns the contact into impulses.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class RigidBodyP2;

struct ContactP2 {
    // The body whose probe point penetrates.
    RigidBodyP2* body;
    // The body penetrated; null for the terrain.
    RigidBodyP2* other;
    bool valid;
    // World-space unit normal pointing away from the other body (or the terrain).
    Vector3f normal;
    Vector3f point;
    float depth;
    int32_t surfaceId;
    // point − body position; point − other position.
    Vector3f bodyOffset;
    Vector3f otherOffset;
    // Terrain: the body's stick speed and restitution and half its sliding
    // friction; pair: the smaller of the two bodies' values.
    float stickSpeed;
    float restitution;
    float slidingFriction;
    // 1 / (sum of the inverse-mass terms along the normal).
    float effectiveMass;
    // The body's own inverse-mass term along the normal.
    float bodyTerm;

    // Offsets and effective mass at the bodies' current poses.
    void Prepare();
    // The immediate correction of the positional pass: moves the body (and a
    // dynamic other body) apart along the normal by at most 0.008 m, momenta
    // untouched.
    void ResolvePenetration();
};

} // namespace Ro3
