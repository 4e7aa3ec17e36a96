#pragma once
// A mesh's indices in an OpenGL buffer object, always 32 bits each. Locks nest
// and map the buffer once; a lock of the whole buffer orphans its old storage
// first, a partial lock keeps it. The largest index written is remembered, so
// a mesh whose indices reach past its vertices is never handed to OpenGL.
#include "core/containers/Array.h"
#include "render/buffers/IndexBuffer.h"

#include <cstdint>

namespace Ro3 {

class OpenGLIndexBuffer : public IndexBuffer {
    RO3_DECLARE_RTTI
public:
    // For the stream factory: no buffer object, invalid.
    OpenGLIndexBuffer();
    // A zero-filled buffer object of capacity indices; invalid (logged) when
    // OpenGL refuses a step.
    OpenGLIndexBuffer(int32_t hint, int32_t capacity);
    ~OpenGLIndexBuffer() override;

    static OpenGLIndexBuffer* Of(IndexBuffer* buffer);

    bool QueryFixedFlag() override { return true; }
    bool QueryFixedFlag2() override { return true; }
    bool Lock(int32_t start, int32_t count) override;
    bool Lock() override;
    void ReleaseLock() override;
    // Null unless locked; else 4 bytes an index past the mapped address.
    uint8_t* GetPointer(int32_t start) override;
    int32_t GetStride() override { return 4; }
    int32_t GetIndexSize() override { return 4; }
    bool ReleaseHWResources() override;
    int32_t GetMemoryUsed() const override;

    // 0 none, -1 after release.
    int32_t GetBufferName() const { return mBufferName; }
    int32_t GetLockCount() const { return mLockCount; }
    // The largest index written since the storage was last orphaned.
    uint32_t GetMaxIndex() const { return mMaxIndex; }
    // False (logged once for this buffer) when an index reaches vertexCount or beyond.
    bool FitsVertexCount(int32_t vertexCount, const char* meshName);
    // Logs the text with the mesh name once for this buffer.
    void LogNotDrawnOnce(const char* format, const char* meshName);

    // The usage and mapping access of a hint (both 0 for none).
    static uint32_t UsageOf(int32_t hint);
    static uint32_t AccessOf(int32_t hint);

private:
    bool LockRange(int32_t start, int32_t count);

    int32_t mBufferName = 0;
    uint8_t* mMappedPointer = nullptr;
    int32_t mLockCount = 0;
    Array<uint32_t> mClientIndices;
    int32_t mLockStart = 0;
    int32_t mLockEnd = 0;
    uint32_t mMaxIndex = 0;
    bool mNotDrawnLogged = false;
};

} // namespace Ro3
