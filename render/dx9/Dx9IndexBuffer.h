#pragma once
// A mesh's indices in an index buffer of the Direct3D 9 layer: 16 bits each
// unless the device indexes past 65,536 vertices. Locks are counted in
// indices and nest; the pointer is always counted from the buffer's start.
#include "platform/d3d9/D3d9Types.h"
#include "render/buffers/IndexBuffer.h"

#include <cstdint>

namespace Ro3 {

class IDirect3DDevice9;
class IDirect3DIndexBuffer9;

class Dx9IndexBuffer : public IndexBuffer {
    RO3_DECLARE_RTTI
public:
    // For the stream factory: no buffer, invalid.
    Dx9IndexBuffer();
    Dx9IndexBuffer(int32_t hint, int32_t capacity, IDirect3DDevice9* device);
    ~Dx9IndexBuffer() override;

    static Dx9IndexBuffer* Of(IndexBuffer* buffer);

    bool QueryFixedFlag() override { return true; }
    bool QueryFixedFlag2() override { return true; }
    // A range inside the capacity, counted in indices.
    bool Lock(int32_t start, int32_t count) override;
    bool Lock() override;
    void ReleaseLock() override;
    uint8_t* GetPointer(int32_t start) override;
    int32_t GetStride() override { return mIndexSize; }
    int32_t GetIndexSize() override { return mIndexSize; }
    // Keeps the buffer: it is freed with the object.
    bool ReleaseHWResources() override { return true; }
    int32_t GetMemoryUsed() const override;

    IDirect3DIndexBuffer9* GetBuffer() const { return mBuffer; }
    int32_t GetLockCount() const { return mLockCount; }

private:
    IDirect3DIndexBuffer9* mBuffer = nullptr;
    uint8_t* mLockedData = nullptr;
    int32_t mLockCount = 0;
    int32_t mIndexSize = 2;
    int32_t mMemoryKind = -1;
};

} // namespace Ro3
