#include "platform/d3d9/IDirect3DIndexBuffer9.h"

#include <cstring>

namespace Ro3 {

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : mBytes(length, 0)
    , mUsage(usage)
    , mFormat(format)
    , mPool(pool)
{
}

HRESULT IDirect3DIndexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t)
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

HRESULT IDirect3DIndexBuffer9::Unlock()
{
    if (mLocks == 0)
        return D3DERR_INVALIDCALL;
    --mLocks;
    return D3D_OK;
}

bool IDirect3DIndexBuffer9::ReadIndex(uint32_t position, uint32_t& index) const
{
    const uint64_t size = GetIndexSize();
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
