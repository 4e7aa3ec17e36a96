#pragma once
// The access object of a vertex or index lock: a typed pointer with a stride
// into one element of the locked vertices (or into the locked indices). The
// interfaces hand them out and take them back; they are recycled through a
// process-wide cache that is safe to use from several threads.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class VertexAccess {
public:
    // What the owning interface needs to release the lock: a vertex lock's
    // record index or an index lock's buffer, so it is pointer-sized.
    using LockId = uintptr_t;

    // The first element's address.
    uint8_t* GetPointer() const { return mPointer; }
    int32_t GetStride() const { return mStride; }
    // Elements reachable from the first.
    int32_t GetQuantity() const { return mQuantity; }
    LockId GetLockId() const { return mLockId; }
    // The element's VertexElementType; for indices TYPE_SHORT1 (16-bit) or
    // TYPE_PACKED_COLOR (32-bit).
    int32_t GetType() const { return mType; }
    bool IsMemory() const { return mIsMemory; }
    uint8_t* GetLastElement() const { return mLastElement; }

    // Element i, null outside [0, quantity).
    uint8_t* GetElement(int32_t i) const
    {
        return i >= 0 && i < mQuantity ? mPointer + static_cast<intptr_t>(i) * mStride : nullptr;
    }
    template <class T> T* Get(int32_t i) const { return reinterpret_cast<T*>(GetElement(i)); }

    // Copies count elements of a source of the same type (0: as many as both
    // hold); the count is cut to what both sides hold.
    void LoadFrom(const VertexAccess& source, int32_t count);
    // The same, writing from element destinationStart on; 0 copies what the
    // source holds. The count is cut to both sides.
    void LoadFromOffset(const VertexAccess& source, int32_t destinationStart, int32_t count);
    // Zero bytes over every element.
    void Clear();
    // Writes a colour packed into 32 bits into element i: on a memory access
    // red in the lowest byte (channels clamped to [0, 1]); on a hardware
    // access through the current renderer's packing, nothing without one.
    void SetColor(int32_t i, const ColorRGBA& color);

    // By the interfaces only: a recycled or new access filled with these values.
    static VertexAccess* Obtain(uint8_t* pointer, int32_t stride, int32_t quantity, LockId lockId, int32_t type,
                                bool isMemory);
    // Back into the cache; an access that is not in use is logged and left
    // alone (false), so a second release cannot free another lock.
    static bool ReleaseVertexAccess(VertexAccess* access);
    // Frees the recycled objects; logs when some are still in use.
    static void CleanCache();
    static int32_t GetUsedQuantity();
    static int32_t GetFreeQuantity();

private:
    VertexAccess() = default;
    int32_t ElementSize() const;

    uint8_t* mPointer = nullptr;
    int32_t mStride = 0;
    int32_t mQuantity = 0;
    LockId mLockId = 0;
    int32_t mType = 0;
    bool mIsMemory = false;
    uint8_t* mLastElement = nullptr;
};

} // namespace Ro3
