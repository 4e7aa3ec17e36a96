#pragma once
// An index buffer of 16-bit or 32-bit indices in main memory; locks as for
// vertex buffers.
#include "platform/d3d9/D3d9MemoryBuffer.h"

namespace Ro3 {

class IDirect3DIndexBuffer9 : public D3d9MemoryBuffer {
public:
    IDirect3DIndexBuffer9(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool);

    D3DFORMAT GetFormat() const { return mFormat; }
    uint32_t GetIndexSize() const { return mFormat == D3DFMT_INDEX32 ? 4 : 2; }
    // The index at that position; false past the end.
    bool ReadIndex(uint32_t position, uint32_t& index) const;

private:
    D3DFORMAT mFormat;
};

} // namespace Ro3
