/*
 * Holds the owner reference and supplies hooks that do nothing but return true; a new object has
 * no owner and value 0.
 */
#include "core/sim/SimObject.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SimObject, "Ro3.SimObject", Object);
RO3_REGISTER_FACTORY(SimObject);

SimObject::SimObject() : mValue(0) {}

SimObject::~SimObject() = default;

bool SimObject::FirstHook() { return true; }

bool SimObject::SecondHook() { return true; }

bool SimObject::SetOwner(Object* owner)
{
    mOwner = owner;
    return true;
}

void SimObject::ClearOwner() { mOwner = nullptr; }

} // namespace Ro3
