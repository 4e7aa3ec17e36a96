#include "platform/d3d9/D3d9MemoryBuffer.h"

namespace Ro3 {

D3d9MemoryBuffer::D3d9MemoryBuffer(uint32_t length, uint32_t usage, D3DPOOL pool)
    : mBytes(length, 0)
    , mUsage(usage)
    , mPool(pool)
{
}

HRESULT D3d9MemoryBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t)
{
    if (data == nullptr)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    const uint64_t length = mBytes.size();
    if (offset > length || (size != 0 && static_cast<uint64_t>(offset) + size > length))
        return D3DERR_INVALIDCALL;
    *data = mBytes.data() + offset;
    ++mLocks;
    return D3D_OK;
}

HRESULT D3d9MemoryBuffer::Unlock()
{
    if (mLocks == 0)
        return D3DERR_INVALIDCALL;
    --mLocks;
    return D3D_OK;
}

} // namespace Ro3
