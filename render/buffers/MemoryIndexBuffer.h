#pragma once
// The index buffer in system memory: 32-bit indices in a shared integer array
// of the buffer's capacity, whatever the hint. Storage is zeroed.
#include "core/objects/Ptr.h"
#include "core/scene/SharedArray.h"
#include "render/buffers/IndexBuffer.h"

namespace Ro3 {

class MemoryIndexBuffer : public IndexBuffer {
    RO3_DECLARE_RTTI
public:
    MemoryIndexBuffer();
    MemoryIndexBuffer(int32_t hint, int32_t maxQuantity);
    explicit MemoryIndexBuffer(int32_t maxQuantity);
    ~MemoryIndexBuffer() override;

    bool QueryFixedFlag() override { return false; }
    bool QueryFixedFlag2() override { return false; }
    bool Lock(int32_t start, int32_t count) override;
    bool Lock() override { return mIndices.Get() != nullptr || mMaxQuantity == 0; }
    void ReleaseLock() override {}
    // Null without storage or for a start outside [0, capacity].
    uint8_t* GetPointer(int32_t start) override;
    int32_t GetStride() override { return 4; }
    int32_t GetIndexSize() override { return 4; }
    bool ReleaseHWResources() override { return true; }

    IntArray* GetIndices() const { return mIndices.Get(); }

    // Record after the index-buffer part: the integer array's reference.
    // Linking checks that the array holds the capacity; a buffer whose array
    // does not is left empty and not valid.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Ptr<IntArray> mIndices;
    int64_t mCountedBytes;
};

} // namespace Ro3
