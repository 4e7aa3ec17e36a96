#pragma once
// What vertex and index buffers share: bytes in main memory that the device
// draws from through client arrays, so a lock is a plain pointer into them.
// Locks nest; a range outside the buffer is refused rather than handed out.
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <vector>

namespace Ro3 {

class D3d9MemoryBuffer : public D3d9Object {
public:
    // Size 0 locks from the offset to the end.
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();

    uint32_t GetLength() const { return static_cast<uint32_t>(mBytes.size()); }
    uint32_t GetUsage() const { return mUsage; }
    D3DPOOL GetPool() const { return mPool; }
    bool IsLocked() const { return mLocks > 0; }
    const uint8_t* GetBytes() const { return mBytes.data(); }

protected:
    D3d9MemoryBuffer(uint32_t length, uint32_t usage, D3DPOOL pool);

    std::vector<uint8_t> mBytes;

private:
    uint32_t mUsage;
    D3DPOOL mPool;
    int32_t mLocks = 0;
};

} // namespace Ro3
