#pragma once
// A mesh's vertices in vertex buffers of the Direct3D 9 layer: elements are
// grouped into one stream per buffer hint (static data apart from data
// rewritten every frame), or into one stream when the device reads only one.
// Locks nest per stream; a stream of the streaming hint is locked with
// discard once per draw and without overwrite after that.
#include "platform/d3d9/D3d9Types.h"
#include "render/buffers/VertexBuffer.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Ro3 {

class IDirect3DDevice9;
class IDirect3DQuery9;
class IDirect3DVertexBuffer9;
class IDirect3DVertexDeclaration9;

class Dx9VertexBuffer : public VertexBuffer {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t MAX_STREAMS = 16;
    static constexpr int32_t MAX_ELEMENTS = 16;

    // For the stream factory: no streams, invalid.
    Dx9VertexBuffer();
    // Invalid (logged) when the capacity is above maxVertices or the device
    // refuses a step.
    Dx9VertexBuffer(VertexDeclaration* declaration, int32_t capacity, IDirect3DDevice9* device, int32_t maxVertices);
    ~Dx9VertexBuffer() override;

    static Dx9VertexBuffer* Of(VertexBuffer* buffer);

    bool QueryFixedFlag() override { return true; }
    bool HasWriteOnlyStreams() override { return true; }
    bool Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count) override;
    bool Lock(int32_t usage, int32_t usageIndex) override;
    void ReleaseLock(int32_t usage, int32_t usageIndex) override;
    uint8_t* GetPointer(int32_t usage, int32_t usageIndex, int32_t start) override;
    int32_t GetStride(int32_t usage, int32_t usageIndex) override;
    int32_t GetStreamStride(int32_t stream) override;
    bool ReleaseHWResources() override;
    bool EnableOcclusionQuery(bool enable) override;
    // With wait, gives up (for good, for every buffer) after 5 seconds.
    bool OcclusionQueryResult(bool wait, int32_t& count) override;
    int32_t GetMemoryUsed() const override;

    int32_t GetStreamCount() const { return mStreamCount; }
    int32_t GetStreamHint(int32_t stream) const;
    IDirect3DVertexBuffer9* GetStreamBuffer(int32_t stream) const;
    IDirect3DVertexDeclaration9* GetDeclarationObject() const { return mDeclarationObject; }
    IDirect3DQuery9* GetQuery() const { return mQuery; }
    const std::vector<D3DVERTEXELEMENT9>& GetElements() const { return mElements; }
    // The stream and byte offset of an engine element; -1 when absent.
    int32_t GetStreamOf(int32_t usage, int32_t usageIndex) const;
    int32_t GetOffsetOf(int32_t usage, int32_t usageIndex) const;
    int32_t GetLockCount(int32_t stream) const;
    // The flags the last lock of the stream asked for.
    uint32_t GetLastLockFlags(int32_t stream) const;
    // Called after each draw: the next streaming lock discards again.
    void ClearDiscards();

    // Whether a query that never answers has switched queries off.
    static bool OcclusionQueriesWork();
    static void SetOcclusionQueriesWorkForTesting(bool work);
    // The seconds a waiting query gives up after (tests shorten it).
    static void SetQueryGiveUpSecondsForTesting(double seconds);
    static int32_t GetLiveCount();

private:
    int32_t ElementOf(int32_t usage, int32_t usageIndex) const;
    void ClearTables();

    std::vector<D3DVERTEXELEMENT9> mElements;
    std::vector<IDirect3DVertexBuffer9*> mStreamBuffers;
    IDirect3DVertexDeclaration9* mDeclarationObject = nullptr;
    IDirect3DQuery9* mQuery = nullptr;
    int32_t mElementOfUsage[16][16];
    uint8_t* mLockedData[MAX_STREAMS];
    int32_t mLockCount[MAX_STREAMS];
    uint32_t mLastLockFlags[MAX_STREAMS];
    int32_t mStreamOfElement[MAX_ELEMENTS];
    int32_t mOffsetOfElement[MAX_ELEMENTS];
    int32_t mStreamStride[MAX_STREAMS];
    int32_t mStreamHint[MAX_STREAMS];
    bool mDiscardedThisDraw[MAX_STREAMS];
    int32_t mStreamCount = 0;
    bool mCounted = false;
    bool mQueryIssued = false;
};

} // namespace Ro3
