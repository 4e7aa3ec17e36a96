#pragma once
// An index buffer of 16-bit or 32-bit indices in main memory; locks as for
// vertex buffers.
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <vector>

namespace Ro3 {

class IDirect3DIndexBuffer9 : public D3d9Object {
public:
    IDirect3DIndexBuffer9(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool);

    // Size 0 locks from the offset to the end.
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();

    uint32_t GetLength() const { return static_cast<uint32_t>(mBytes.size()); }
    D3DFORMAT GetFormat() const { return mFormat; }
    uint32_t GetIndexSize() const { return mFormat == D3DFMT_INDEX32 ? 4 : 2; }
    uint32_t GetUsage() const { return mUsage; }
    D3DPOOL GetPool() const { return mPool; }
    // The index at that position; false past the end.
    bool ReadIndex(uint32_t position, uint32_t& index) const;
    const uint8_t* GetBytes() const { return mBytes.data(); }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mUsage;
    D3DFORMAT mFormat;
    D3DPOOL mPool;
    int32_t mLocks = 0;
};

} // namespace Ro3
