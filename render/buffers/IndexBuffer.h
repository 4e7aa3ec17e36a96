#pragma once
// The abstract index buffer: a capacity, an active count and one hint for all
// its indices. The memory buffer is the stored master copy; the renderers
// derive their hardware buffers (16- or 32-bit indices) from this base too.
#include "core/objects/Object.h"

#include <atomic>
#include <cstdint>

namespace Ro3 {

class IndexBuffer : public Object {
    RO3_DECLARE_RTTI
public:
    // The hints of an index buffer.
    enum IndexBufferHint : int32_t {
        HINT_DYNAMIC_READ_WRITE = 0,
        HINT_DYNAMIC_WRITE = 1,
        HINT_STATIC = 2,
        HINT_COUNT = 3
    };

    ~IndexBuffer() override;

    // The indices copied from source: this buffer's active count (or capacity),
    // cut to what the source holds; each index cut to the smaller index size.
    virtual bool CopyDataFrom(IndexBuffer* source, bool useActive);
    // Clamped to [0, capacity].
    virtual void SetQuantity(int32_t quantity);
    virtual int32_t GetQuantity() const { return mQuantity; }
    virtual bool QueryFixedFlag() = 0;
    virtual bool QueryFixedFlag2() = 0;
    virtual int32_t GetHint() const { return mHint; }
    // Makes indices [start, start + count) accessible; false outside the capacity.
    virtual bool Lock(int32_t start, int32_t count) = 0;
    virtual bool Lock() = 0;
    virtual void ReleaseLock() = 0;
    virtual uint8_t* GetPointer(int32_t start) = 0;
    virtual int32_t GetStride() = 0;
    // 2 or 4.
    virtual int32_t GetIndexSize() = 0;
    virtual bool ReleaseHWResources() = 0;
    virtual bool IsValid() const { return mValid; }

    int32_t GetMaxQuantity() const { return mMaxQuantity; }
    bool IsShared() const { return mShared; }
    void SetShared(bool shared) { mShared = shared; }

    static uint32_t GetMemoryCounter(int32_t kind);
    static void AddMemory(int32_t kind, int64_t bytes);

    // Record after the object part: int32 capacity, int32 active count,
    // int32 hint, the shared flag as one byte. A count outside [0, capacity]
    // or an unknown hint fails the load.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    IndexBuffer();
    IndexBuffer(int32_t hint, int32_t maxQuantity);

    int32_t mMaxQuantity;
    int32_t mQuantity;
    bool mShared;
    bool mValid;
    int32_t mHint;

private:
    static std::atomic<uint32_t> sMemory[3];
};

} // namespace Ro3
