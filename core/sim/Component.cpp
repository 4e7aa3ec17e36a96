/*
 * Keeps a plain back pointer to the object a component is attached to; Attach refuses null or a
 * second object until Detach clears the pointer.
 */
#include "core/sim/Component.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Component, "Ro3.Component", Object);

Component::Component() : mAttachedObject(nullptr) {}

Component::~Component() = default;

bool Component::Attach(SimGameObject* object)
{
    if (object == nullptr || mAttachedObject != nullptr)
        return false;
    mAttachedObject = object;
    return true;
}

void Component::Detach() { mAttachedObject = nullptr; }

void Component::FirstHook() {}

void Component::SecondHook() {}

} // namespace Ro3
