#include "core/objects/ObjectPool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define RO3_OBJECT_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RO3_OBJECT_POOL_OFF 1
#endif
#endif

namespace Ro3 {

namespace {
#ifndef RO3_OBJECT_POOL_OFF
constexpr size_t kClassCount = ObjectPool::LARGEST_BLOCK / ObjectPool::GRANULE;

struct FreeBlock {
    FreeBlock* next;
};

// Plain data without a destructor: objects released while the program's
// static objects are destroyed still find their class's list.
struct SizeClass {
    FreeBlock* free;
    // The untouched rest of the newest slab.
    char* carve;
    char* carveEnd;
};
SizeClass gClasses[kClassCount];
size_t gBytesInUse = 0;
size_t gBytesHeld = 0;

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / ObjectPool::GRANULE; }
#endif
} // namespace

void* ObjectPool::Allocate(size_t size)
{
#ifndef RO3_OBJECT_POOL_OFF
    if (size <= LARGEST_BLOCK) {
        SizeClass& sizeClass = gClasses[ClassOf(size)];
        const size_t blockBytes = (ClassOf(size) + 1) * GRANULE;
        gBytesInUse += blockBytes;
        if (FreeBlock* block = sizeClass.free) {
            sizeClass.free = block->next;
            return block;
        }
        if (sizeClass.carve == sizeClass.carveEnd) {
            // A new slab is carved block by block as objects ask, so its pages
            // are touched only when used.
            sizeClass.carve = static_cast<char*>(::operator new(SLAB_BYTES));
            sizeClass.carveEnd = sizeClass.carve + SLAB_BYTES / blockBytes * blockBytes;
            gBytesHeld += SLAB_BYTES;
        }
        void* block = sizeClass.carve;
        sizeClass.carve += blockBytes;
        return block;
    }
    gBytesInUse += size;
    gBytesHeld += size;
#endif
    return ::operator new(size);
}

void ObjectPool::Free(void* block, size_t size)
{
    if (block == nullptr)
        return;
#ifndef RO3_OBJECT_POOL_OFF
    if (size <= LARGEST_BLOCK) {
        SizeClass& sizeClass = gClasses[ClassOf(size)];
        gBytesInUse -= (ClassOf(size) + 1) * GRANULE;
        FreeBlock* freed = static_cast<FreeBlock*>(block);
        freed->next = sizeClass.free;
        sizeClass.free = freed;
        return;
    }
    gBytesInUse -= size;
    gBytesHeld -= size;
#else
    (void)size;
#endif
    ::operator delete(block);
}

size_t ObjectPool::GetBytesInUse()
{
#ifndef RO3_OBJECT_POOL_OFF
    return gBytesInUse;
#else
    return 0;
#endif
}

size_t ObjectPool::GetBytesHeld()
{
#ifndef RO3_OBJECT_POOL_OFF
    return gBytesHeld;
#else
    return 0;
#endif
}

bool ObjectPool::IsPooling()
{
#ifndef RO3_OBJECT_POOL_OFF
    return true;
#else
    return false;
#endif
}

} // namespace Ro3
