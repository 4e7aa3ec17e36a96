/*
 * Maps small integer handles to engine objects by using the handle as an index into a slot array.
 * Released indices go on a stack that Add pops before it grows the array. Slot 0, each used slot
 * and each free index together make up the array, so its length is 1 + mUsed + the length of
 * mFree.
 */
#include "app/java/JavaHandleTable.h"

namespace Ro3 {

JavaHandleTable::JavaHandleTable() : mSlots(16, 16), mFree(0, 16), mUsed(0)
{
    // Slot 0 is never handed out, so a peer's zero handle means "no object".
    mSlots.Append(nullptr);
}

int32_t JavaHandleTable::Add(Object* object)
{
    if (object == nullptr)
        return 0;
    int32_t handle;
    // In a new table two adds give 1 and 2; after Remove(1) the next Add gives 1 again, so a
    // handle kept after its removal can name another object.
    if (mFree.GetQuantity() > 0) {
        handle = *mFree.At(mFree.GetQuantity() - 1);
        mFree.RemoveAt(mFree.GetQuantity() - 1);
        *mSlots.At(handle) = object;
    } else {
        handle = mSlots.GetQuantity();
        mSlots.Append(object);
    }
    ++mUsed;
    return handle;
}

Object* JavaHandleTable::Get(int32_t handle) const
{
    if (handle <= 0 || handle >= mSlots.GetQuantity())
        return nullptr;
    return *mSlots.At(handle);
}

Object* JavaHandleTable::Remove(int32_t handle)
{
    // Get also rejects a handle already freed, so no handle enters mFree twice and gets given to
    // two objects.
    Object* object = Get(handle);
    if (object == nullptr)
        return nullptr;
    *mSlots.At(handle) = nullptr;
    mFree.Append(handle);
    --mUsed;
    return object;
}

void JavaHandleTable::RemoveAll(Array<Object*>& objects)
{
    for (int32_t handle = 1; handle < mSlots.GetQuantity(); ++handle)
        if (*mSlots.At(handle) != nullptr)
            objects.Append(*mSlots.At(handle));
    // The reserved slot stays. The free list must be emptied too, or Add would write to indices
    // beyond the shortened array.
    mSlots.SetQuantity(1);
    mFree.SetQuantity(0);
    mUsed = 0;
}

} // namespace Ro3
