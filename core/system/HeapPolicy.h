#pragma once
// How the process's heap gives freed memory back to the system. Loading an
// object file allocates and frees tens of megabytes in small blocks; with the
// allocator's defaults the freed top of the heap goes back to the system at
// once and the next load takes every page again through a page fault, which
// in a virtual machine costs more than reading the records themselves. The
// engine keeps that memory for the next load instead.
#include <cstddef>

namespace Ro3 {

class HeapPolicy {
public:
    // Free memory at the top of the heap is handed back only beyond this.
    static constexpr size_t KEPT_FREE_BYTES = size_t{64} << 20;
    // Blocks smaller than this come from the heap, so that a load's large
    // tables reuse freed heap instead of a new mapping each time.
    static constexpr size_t LARGEST_HEAP_BLOCK = size_t{32} << 20;

    // Sets both for the whole process; the program's start runs it. False
    // where the allocator takes no such settings (it then keeps its own).
    static bool Apply();
};

} // namespace Ro3
