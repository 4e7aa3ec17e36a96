#include "core/system/HeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Ro3 {

bool HeapPolicy::Apply()
{
#if defined(__GLIBC__)
    // Setting either one also stops the allocator from moving both by itself
    // as large blocks come and go.
    const bool kept = mallopt(M_TRIM_THRESHOLD, static_cast<int>(KEPT_FREE_BYTES)) == 1;
    const bool largest = mallopt(M_MMAP_THRESHOLD, static_cast<int>(LARGEST_HEAP_BLOCK)) == 1;
    return kept && largest;
#else
    return false;
#endif
}

} // namespace Ro3
