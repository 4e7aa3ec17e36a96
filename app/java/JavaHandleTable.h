#pragma once
// The engine objects that Java peers stand for. A peer keeps a 32-bit Java int
// in its instance handle, which cannot hold an address, so it keeps an index
// into this table instead; 0 stands for no engine object. Freed slots are
// reused, newest first. The table does not count references: the bridge takes
// the peer's reference when it adds an object and drops it when it removes it.
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

class Object;

class JavaHandleTable {
public:
    JavaHandleTable();

    // The object's new handle (never 0); 0 for a null object.
    int32_t Add(Object* object);
    // The object of a live handle; null for 0, a freed handle or one never given.
    Object* Get(int32_t handle) const;
    // Frees the handle; the object it held, or null when it held none.
    Object* Remove(int32_t handle);
    // Frees every handle; the objects they held, in handle order.
    void RemoveAll(Array<Object*>& objects);
    // Handles in use.
    int32_t GetQuantity() const { return mUsed; }

private:
    Array<Object*> mSlots;
    Array<int32_t> mFree;
    int32_t mUsed;
};

} // namespace Ro3
