/*
 * Gives strided access to locked elements and recycles the access objects through a process-wide
 * cache. Obtain moves an object from the free list, or a new one, to the used list and fills it
 * in; ReleaseVertexAccess moves it back, after which the holder must not touch it, as the next
 * Obtain may hand it out again. Copying and clearing work on the element's size and step by the
 * stride, so interleaved neighbours stay untouched. Both lists are guarded by one mutex, but the
 * contents of an access are not.
 */
#include "render/buffers/VertexAccess.h"

#include "core/system/Log.h"
#include "render/Renderer.h"
#include "scene/geometry/VertexDeclaration.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Ro3 {

namespace {
// Loader threads lock meshes too, so the cache has a lock of its own.
struct AccessCache {
    std::mutex lock;
    std::vector<VertexAccess*> used;
    std::vector<VertexAccess*> free;
};

AccessCache& Cache()
{
    // Created on first use and never destroyed, so accesses can still be released while static
    // objects are being torn down. The language makes this initialisation safe between threads.
    static AccessCache* cache = new AccessCache();
    return *cache;
}
} // namespace

int32_t VertexAccess::ElementSize() const { return VertexDeclaration::GetTypeSize(mType); }

void VertexAccess::LoadFrom(const VertexAccess& source, int32_t count)
{
    LoadFromOffset(source, 0, count == 0 ? std::min(mQuantity, source.mQuantity) : count);
}

void VertexAccess::LoadFromOffset(const VertexAccess& source, int32_t destinationStart, int32_t count)
{
    if (source.mType != mType) {
        LogError("VertexAccess::LoadFrom: source and destination type does not match");
        return;
    }
    if (destinationStart < 0 || destinationStart >= mQuantity)
        return;
    if (count == 0)
        count = source.mQuantity;
    // With 10 elements here, a start of 6 and a source of 8, a count of 0 first becomes 8 and is
    // then cut to the 4 that fit.
    count = std::min({count, mQuantity - destinationStart, source.mQuantity});
    if (count <= 0)
        return;
    const int32_t size = ElementSize();
    uint8_t* to = mPointer + static_cast<intptr_t>(destinationStart) * mStride;
    // When both sides are tightly packed, the whole run is one block; memmove also permits the two
    // ranges to overlap.
    if (mStride == size && source.mStride == size) {
        std::memmove(to, source.mPointer, static_cast<size_t>(count) * static_cast<size_t>(size));
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        std::memmove(to + static_cast<intptr_t>(i) * mStride, source.mPointer + static_cast<intptr_t>(i) * source.mStride,
                     static_cast<size_t>(size));
}

void VertexAccess::Clear()
{
    const int32_t size = ElementSize();
    if (mQuantity <= 0 || size <= 0)
        return;
    // Only a packed access may be cleared as one block. With a larger stride that would wipe the
    // bytes between the elements.
    if (mStride == size) {
        std::memset(mPointer, 0, static_cast<size_t>(mQuantity) * static_cast<size_t>(size));
        return;
    }
    for (int32_t i = 0; i < mQuantity; ++i)
        std::memset(mPointer + static_cast<intptr_t>(i) * mStride, 0, static_cast<size_t>(size));
}

void VertexAccess::SetColor(int32_t i, const ColorRGBA& color)
{
    uint8_t* element = GetElement(i);
    if (element == nullptr)
        return;
    uint32_t packed = 0;
    if (mIsMemory) {
        packed = Renderer::PackColorDefault(color.r, color.g, color.b, color.a);
    } else {
        Renderer* renderer = Renderer::GetCurrent();
        if (renderer == nullptr)
            return;
        packed = renderer->PackColor(color.r, color.g, color.b, color.a);
    }
    // Copied as bytes, so the element's address need not be aligned for a 32-bit write.
    std::memcpy(element, &packed, sizeof(packed));
}

VertexAccess* VertexAccess::Obtain(uint8_t* pointer, int32_t stride, int32_t quantity, LockId lockId, int32_t type,
                                   bool isMemory)
{
    AccessCache& cache = Cache();
    VertexAccess* access = nullptr;
    {
        const std::lock_guard<std::mutex> hold(cache.lock);
        if (!cache.free.empty()) {
            access = cache.free.back();
            cache.free.pop_back();
        } else {
            access = new VertexAccess();
        }
        cache.used.push_back(access);
    }
    // The fields can be set outside the lock: the object is already off the free list, so no other
    // Obtain can return it.
    access->mPointer = pointer;
    access->mStride = stride;
    access->mQuantity = std::max(quantity, 0);
    access->mLockId = lockId;
    access->mType = type;
    access->mIsMemory = isMemory;
    // For a stride of 12 and 5 elements this is pointer + 48. With no elements it equals the first
    // pointer, so check the quantity before reading through it.
    access->mLastElement = access->mQuantity > 0 ? pointer + static_cast<intptr_t>(stride) * (access->mQuantity - 1)
                                                 : pointer;
    return access;
}

bool VertexAccess::ReleaseVertexAccess(VertexAccess* access)
{
    if (access == nullptr)
        return false;
    AccessCache& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    // Recently obtained accesses are released first, so search from the back.
    for (size_t i = cache.used.size(); i-- > 0;) {
        if (cache.used[i] == access) {
            // The last entry fills the gap, which avoids shifting the list but does not keep its
            // order.
            cache.used[i] = cache.used.back();
            cache.used.pop_back();
            cache.free.push_back(access);
            return true;
        }
    }
    LogError("VertexAccess::ReleaseVertexAccess: ERROR, vertexaccess not in used list");
    return false;
}

void VertexAccess::CleanCache()
{
    AccessCache& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.used.empty())
        LogError("VertexAccess::CleanCache: ERROR, used vertexaccess objects remain.");
    // Only free objects are deleted. Those in use stay listed, so their holders can still release
    // them afterwards.
    for (VertexAccess* access : cache.free)
        delete access;
    cache.free.clear();
}

int32_t VertexAccess::GetUsedQuantity()
{
    AccessCache& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    return static_cast<int32_t>(cache.used.size());
}

int32_t VertexAccess::GetFreeQuantity()
{
    AccessCache& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    return static_cast<int32_t>(cache.free.size());
}

} // namespace Ro3
