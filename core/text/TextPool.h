#pragma once
// The memory of short String texts (up to SHORTEST_HEAP_TEXT bytes with the
// zero): blocks of a few size classes, kept on free lists when their Strings
// go. Every loaded object has a name and most names are short; taking each
// from the general heap costs a search through free lists that the previous
// load's frees left fragmented, taking it from a list costs a pop.
//
// Each thread keeps lists of its own, so a String made or freed takes no
// lock; a thread whose list of a class runs dry takes a batch from the
// shared lists (or a new slab), one whose list grows long gives a batch back,
// and a thread that ends gives back all it kept. Freed blocks are never given
// back to the heap. A build with the address sanitizer takes every text from
// the heap, so that the sanitizer sees each one come and go.
#include <cstddef>
#include <cstdint>

namespace Ro3 {

class TextPool {
public:
    static constexpr size_t GRANULE = 16;
    static constexpr size_t SHORTEST_HEAP_TEXT = 65;

    // A block of at least bytes bytes.
    static char* Allocate(size_t bytes);
    // Gives back a block that Allocate returned for the same number of bytes.
    static void Free(char* block, size_t bytes);

    // Blocks of the size class of bytes on the shared lists now.
    static size_t GetSharedBlocks(size_t bytes);
    // Bytes the pool took from the heap for slabs, and block bytes the
    // calling thread took less those it gave back (0 when the pool is off).
    static size_t GetBytesHeld();
    static int64_t GetThreadBytesInUse();
    // False in a build where every text comes from the general heap.
    static bool IsPooling();
};

} // namespace Ro3
