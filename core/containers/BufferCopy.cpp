/*
 * Fixed-width entry points that all run through one helper, which copies the block whole and then,
 * on a big-endian host only, reverses each element inside the destination.
 */
#include "core/containers/BufferCopy.h"

#include <bit>
#include <cstring>
#include <utility>

namespace Ro3 {

namespace {

// Stored values are little-endian; on a big-endian host each element is reversed.
int32_t CopyElements(const void* source, int32_t count, void* destination, int32_t elementSize)
{
    // Tested before the casts below, since a negative count converted to size_t would become a
    // huge length.
    if (count <= 0)
        return 0;
    const size_t total = static_cast<size_t>(count) * static_cast<size_t>(elementSize);
    std::memcpy(destination, source, total);
    if constexpr (std::endian::native == std::endian::big) {
        uint8_t* bytes = static_cast<uint8_t*>(destination);
        // Swaps from the outer bytes inward: in a 4-byte element, 0 with 3, then 1 with 2; a
        // 1-byte element has no pair to swap.
        for (size_t at = 0; at < total; at += static_cast<size_t>(elementSize))
            for (int32_t i = 0, j = elementSize - 1; i < j; ++i, --j)
                std::swap(bytes[at + i], bytes[at + j]);
    }
    return static_cast<int32_t>(total);
}

} // namespace

int32_t CopyFromBuffer1(const void* source, int32_t count, void* destination)
{
    return CopyElements(source, count, destination, 1);
}

int32_t CopyFromBuffer2(const void* source, int32_t count, void* destination)
{
    return CopyElements(source, count, destination, 2);
}

int32_t CopyFromBuffer4(const void* source, int32_t count, void* destination)
{
    return CopyElements(source, count, destination, 4);
}

int32_t CopyFromBuffer8(const void* source, int32_t count, void* destination)
{
    return CopyElements(source, count, destination, 8);
}

// Reversing bytes is its own inverse, so storing can use the same helper as loading.
int32_t CopyToBuffer4(const void* source, int32_t count, void* destination)
{
    return CopyElements(source, count, destination, 4);
}

int32_t CopyToBuffer8(const void* source, int32_t count, void* destination)
{
    return CopyElements(source, count, destination, 8);
}

} // namespace Ro3
