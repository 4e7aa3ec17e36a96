#pragma once
// Receives the contact impulses of the bodies it listens to. The contact solver
// does not apply a contact's normal impulse to the contact's own body: it hands
// it to that body's listeners, which apply it as they see fit (a skier scales or
// suppresses it); a body without listeners takes no normal impulse.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class RigidBodyP2;

class ContactListenerP2 {
public:
    virtual ~ContactListenerP2() = default;
    // Told of an impulse of a contact of the body (other: null for the terrain).
    virtual void OnContact(RigidBodyP2* body, RigidBodyP2* other, const Vector3f& offset, const Vector3f& impulse,
                           int32_t surfaceId) = 0;
    // Asked to apply a contact's normal impulse to the body.
    virtual void ApplyContactImpulse(RigidBodyP2* body, RigidBodyP2* other, int32_t surfaceId,
                                     const Vector3f& impulse, const Vector3f& offset) = 0;
};

} // namespace Ro3
