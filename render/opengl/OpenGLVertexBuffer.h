#pragma once
// A mesh's vertices in OpenGL buffer objects, one per declaration element (no
// interleaving), with an optional occlusion query. Locks nest per element and
// map the element's buffer once; vertex buffers are never orphaned.
#include "render/buffers/VertexBuffer.h"

#include <cstdint>

namespace Ro3 {

class OpenGLVertexBuffer : public VertexBuffer {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t MAX_ELEMENTS = 16;

    // For the stream factory: no elements, invalid.
    OpenGLVertexBuffer();
    // One zero-filled buffer object per element; invalid (logged) when OpenGL
    // refuses a step.
    OpenGLVertexBuffer(int32_t capacity, VertexDeclaration* declaration);
    ~OpenGLVertexBuffer() override;

    static OpenGLVertexBuffer* Of(VertexBuffer* buffer);

    bool QueryFixedFlag() override { return false; }
    bool HasWriteOnlyStreams() override { return false; }
    bool Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count) override;
    bool Lock(int32_t usage, int32_t usageIndex) override;
    void ReleaseLock(int32_t usage, int32_t usageIndex) override;
    uint8_t* GetPointer(int32_t usage, int32_t usageIndex, int32_t start) override;
    int32_t GetStride(int32_t usage, int32_t usageIndex) override;
    int32_t GetStreamStride(int32_t) override { return 0; }
    bool ReleaseHWResources() override;
    bool EnableOcclusionQuery(bool enable) override;
    // Samples passed by the last draw; false while unavailable (without
    // wait) or when queries do not work.
    bool OcclusionQueryResult(bool wait, int32_t& count) override;
    int32_t GetMemoryUsed() const override;

    uint32_t GetElementBuffer(int32_t element) const;
    int32_t GetElementCount() const { return mElementCount; }
    uint32_t GetQueryName() const { return mQueryName; }
    int32_t GetLockCount(int32_t usage, int32_t usageIndex) const;

    // The usage and mapping access of a vertex element hint; the default hint
    // is stored as static.
    static uint32_t UsageOf(int32_t hint);
    static uint32_t AccessOf(int32_t hint);

private:
    int32_t ElementOf(int32_t usage, int32_t usageIndex) const;
    // No elements: every usage unmapped, nothing locked, no buffer objects.
    void ClearElements();

    int32_t mElementOf[16][16];
    int32_t mElementStride[16][16];
    int32_t mElementSize[MAX_ELEMENTS];
    int32_t mElementHint[MAX_ELEMENTS];
    uint8_t* mMappedPointer[MAX_ELEMENTS];
    int32_t mLockCount[MAX_ELEMENTS];
    int32_t mElementCount = 0;
    uint32_t mBufferName[MAX_ELEMENTS];
    uint32_t mQueryName = 0;
    bool mCounted = false;
};

} // namespace Ro3
