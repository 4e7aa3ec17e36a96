/*
 * Reads single indices out of the buffer's bytes, widening 16-bit ones to 32 bits.
 */
#include "platform/d3d9/IDirect3DIndexBuffer9.h"

#include <cstring>

namespace Ro3 {

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : D3d9MemoryBuffer(length, usage, pool)
    , mFormat(format)
{
}

bool IDirect3DIndexBuffer9::ReadIndex(uint32_t position, uint32_t& index) const
{
    const uint64_t size = GetIndexSize();
    // Counted in 64 bits, as position 0xFFFFFFFF plus one would otherwise wrap to 0 and pass.
    // Leaves `index` untouched on failure.
    if ((static_cast<uint64_t>(position) + 1) * size > mBytes.size())
        return false;
    if (size == 2) {
        uint16_t value = 0;
        std::memcpy(&value, mBytes.data() + position * size, 2);
        index = value;
    } else {
        std::memcpy(&index, mBytes.data() + position * size, 4);
    }
    return true;
}

} // namespace Ro3
