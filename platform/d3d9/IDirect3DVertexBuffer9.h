#pragma once
// A vertex buffer: bytes in main memory with nested, range-checked locks.
#include "platform/d3d9/D3d9MemoryBuffer.h"

namespace Ro3 {

class IDirect3DVertexBuffer9 : public D3d9MemoryBuffer {
public:
    IDirect3DVertexBuffer9(uint32_t length, uint32_t usage, D3DPOOL pool)
        : D3d9MemoryBuffer(length, usage, pool)
    {
    }
};

} // namespace Ro3
