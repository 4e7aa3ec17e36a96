/*
 * Keeps a list of counted objects and a table from object address to list index, so that finding
 * an object's slot needs no scan. AddObject writes both, while RemoveObject drops the table entry
 * and empties the slot. The hook flags are only stored and reported here; RunFlaggedHook does not
 * consult them.
 */
#include "core/sim/ComponentInterface.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ComponentInterface, "Ro3.ComponentInterface", Object);
RO3_REGISTER_FACTORY(ComponentInterface);

ComponentInterface::ComponentInterface() : mObjects(0, 1), mPositions(128), mHookFlags{false, false, false, false} {}

// The positions table goes first: it only holds addresses, while the list's
// release may delete the objects they point to.
ComponentInterface::~ComponentInterface()
{
    mPositions.RemoveAll();
    mObjects.Reserve(0, false);
    mOwner = nullptr;
}

bool ComponentInterface::AddObject(Object* object)
{
    if (object == nullptr || mPositions.Find(object) != nullptr)
        return false;
    mObjects.Append(Ptr<Object>(object));
    // The index is taken after the append, so the first object gets 0. Emptied slots are not
    // reused: with A, B and C attached, removing B and adding it again puts it at 3.
    mPositions.Insert(object, mObjects.GetQuantity() - 1);
    return true;
}

void ComponentInterface::RemoveObject(Object* object)
{
    const int32_t* position = mPositions.Find(object);
    if (position == nullptr)
        return;
    // The index is copied out first because the pointer leads into the table entry that the next
    // line removes.
    const int32_t index = *position;
    mPositions.Remove(object);
    // The slot may hold the object's last reference; the table no longer names it.
    if (index >= 0 && index < mObjects.GetQuantity())
        mObjects[index] = nullptr;
}

bool ComponentInterface::SetOwner(Object* owner)
{
    mOwner = owner;
    return true;
}

void ComponentInterface::ClearOwner() { mOwner = nullptr; }

void ComponentInterface::FirstHook() {}

void ComponentInterface::SecondHook() {}

void ComponentInterface::FlaggedHook1() {}

void ComponentInterface::FlaggedHook2() {}

void ComponentInterface::FlaggedHook3() {}

void ComponentInterface::FlaggedHook4() {}

void ComponentInterface::RunFlaggedHook(int32_t k)
{
    switch (k) {
    case 1: FlaggedHook1(); break;
    case 2: FlaggedHook2(); break;
    case 3: FlaggedHook3(); break;
    case 4: FlaggedHook4(); break;
    default: break;
    }
}

bool ComponentInterface::GetHookFlag(int32_t k) const
{
    // The range test comes before the array access, so 0 or 5 gives false without a read, and 4
    // reads element 3.
    return k >= 1 && k <= FLAGGED_HOOK_QUANTITY && mHookFlags[k - 1];
}

void ComponentInterface::SetHookFlag(int32_t k, bool on)
{
    if (k >= 1 && k <= FLAGGED_HOOK_QUANTITY)
        mHookFlags[k - 1] = on;
}

Object* ComponentInterface::GetObject(int32_t index) const
{
    if (index < 0 || index >= mObjects.GetQuantity())
        return nullptr;
    return mObjects[index].Get();
}

int32_t ComponentInterface::GetObjectPosition(Object* object) const
{
    const int32_t* position = mPositions.Find(object);
    return position != nullptr ? *position : -1;
}

} // namespace Ro3
