#pragma once
// The memory of engine objects: blocks of one size class each (multiples of
// 16 bytes up to 512), taken from slabs and kept on a free list per class
// when their objects go. Loading a file makes and later frees hundreds of
// thousands of objects of a few sizes; from the general heap every one of
// them costs a search through free lists that the previous load left
// fragmented, from a class's list it costs a pop. Freed blocks stay with the
// pool for the next objects of their class and are never given back.
//
// The pool is not locked itself: Object takes and gives blocks inside the
// process-wide reference lock, which a file's load holds anyway for a whole
// batch of records. Larger objects, and every object of a build with the
// address sanitizer (which must see each object's memory come and go), use
// the general heap.
#include <cstddef>

namespace Ro3 {

class ObjectPool {
public:
    static constexpr size_t GRANULE = 16;
    static constexpr size_t LARGEST_BLOCK = 512;
    static constexpr size_t SLAB_BYTES = size_t{64} << 10;

    // A block of at least size bytes; the caller holds the reference lock.
    static void* Allocate(size_t size);
    // Gives back a block that Allocate returned for the same size.
    static void Free(void* block, size_t size);

    // Bytes in blocks handed out and not given back, and bytes the pool took
    // from the heap for slabs and larger blocks (0 when the pool is off).
    static size_t GetBytesInUse();
    static size_t GetBytesHeld();
    // False in a build where every object comes from the general heap.
    static bool IsPooling();
};

} // namespace Ro3
