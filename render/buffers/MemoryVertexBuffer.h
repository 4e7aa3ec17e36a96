#pragma once
// The vertex buffer in system memory: the stored master copy of a mesh's
// vertices. Each element lives in a byte stream of its own (structure of
// arrays), so an element's stride is its type's size. Storage is zeroed.
#include "render/buffers/VertexBuffer.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class MemoryVertexBuffer : public VertexBuffer {
    RO3_DECLARE_RTTI
public:
    // Loading: no declaration, no streams.
    MemoryVertexBuffer();
    // One zeroed stream per element. A declaration with a usage or usage
    // index of 16 or more, or storage beyond what a 32-bit size can hold,
    // gives an empty buffer that is not valid.
    MemoryVertexBuffer(VertexDeclaration* declaration, int32_t maxQuantity);
    ~MemoryVertexBuffer() override;

    bool QueryFixedFlag() override { return false; }
    bool HasWriteOnlyStreams() override { return false; }
    bool Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count) override;
    bool Lock(int32_t usage, int32_t usageIndex) override;
    void ReleaseLock(int32_t usage, int32_t usageIndex) override;
    // Null for a missing element or a start outside [0, capacity].
    uint8_t* GetPointer(int32_t usage, int32_t usageIndex, int32_t start) override;
    // -1 for a missing element.
    int32_t GetStride(int32_t usage, int32_t usageIndex) override;
    int32_t GetStreamStride(int32_t stream) override;
    bool ReleaseHWResources() override { return true; }
    bool EnableOcclusionQuery(bool enable) override;
    bool OcclusionQueryResult(bool wait, int32_t& count) override;

    int32_t GetStreamCount() const { return mStreamCount; }

    // Record after the vertex-buffer part: int32 stream count, then per stream
    // an int32 byte count and the bytes. Linking checks every stream against
    // the declaration (type size × capacity); a buffer that does not match is
    // left empty and not valid.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    // The tables from the declaration and the current streams; false (and an
    // empty buffer) when they do not fit together.
    bool BuildTables();
    void MakeEmpty();
    int32_t ElementStream(int32_t usage, int32_t usageIndex) const;
    int64_t CountedBytes() const;

    int32_t mStreamOfElement[VertexDeclaration::MAX_USAGE][VertexDeclaration::MAX_USAGE];
    int32_t mElementSize[VertexDeclaration::MAX_USAGE][VertexDeclaration::MAX_USAGE];
    int32_t mStreamCount;
    std::vector<std::vector<uint8_t>> mStreams;
    // What this buffer added to the main-memory counter.
    int64_t mCountedBytes;
};

} // namespace Ro3
