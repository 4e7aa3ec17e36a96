#pragma once
// What vertex and index buffers share: bytes in main memory that a lock is
// a plain pointer into, and, where the context has buffer objects, an
// OpenGL buffer the device draws from. Writing locks mark the range they
// cover; the next draw uploads what was written, so a draw never copies the
// whole buffer out of main memory and a buffer changed after a draw draws
// its new contents. The bytes in main memory stay the truth: the device
// reads indices and lights vertices from them.
// Locks nest; a range outside the buffer is refused rather than handed out.
#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <vector>

namespace Ro3 {

class D3d9MemoryBuffer : public D3d9Object {
public:
    ~D3d9MemoryBuffer() override;

    // Size 0 locks from the offset to the end. Without D3DLOCK_READONLY the
    // range is taken as written; D3DLOCK_DISCARD gives up the whole
    // contents, so the next upload replaces the OpenGL buffer's storage
    // rather than waiting for draws still reading it.
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();

    uint32_t GetLength() const { return static_cast<uint32_t>(mBytes.size()); }
    uint32_t GetUsage() const { return mUsage; }
    D3DPOOL GetPool() const { return mPool; }
    bool IsLocked() const { return mLocks > 0; }
    const uint8_t* GetBytes() const { return mBytes.data(); }

    // Draws from an OpenGL buffer made with these calls (when they hold
    // buffer objects) from the next draw on.
    void UseGlBuffer(const D3d9GlCalls& calls);
    // The OpenGL buffer holding the bytes, bound to the target with what
    // was written since the last upload sent; 0 (nothing bound) where the
    // device draws from main memory: no buffer objects, or the buffer is
    // locked, so the bytes may be half written.
    uint32_t BindGlBuffer(uint32_t target);
    // Bytes sent to OpenGL so far (whole uploads and written ranges).
    uint64_t GetUploadedBytesForTesting() const { return mUploaded; }

protected:
    D3d9MemoryBuffer(uint32_t length, uint32_t usage, D3DPOOL pool);

    std::vector<uint8_t> mBytes;

private:
    uint32_t mUsage;
    D3DPOOL mPool;
    int32_t mLocks = 0;
    // Where OpenGL's copy lags behind the bytes: [mDirtyBegin, mDirtyEnd).
    uint32_t mDirtyBegin = 0;
    uint32_t mDirtyEnd = 0;
    // The whole contents were given up: the next upload replaces the
    // storage.
    bool mDiscarded = false;
    uint32_t mGlName = 0;
    uint64_t mUploaded = 0;
    void (*mGenBuffers)(D3d9GlCalls::Sizei, D3d9GlCalls::Uint*) = nullptr;
    void (*mDeleteBuffers)(D3d9GlCalls::Sizei, const D3d9GlCalls::Uint*) = nullptr;
    void (*mBindBuffer)(D3d9GlCalls::Enum, D3d9GlCalls::Uint) = nullptr;
    void (*mBufferData)(D3d9GlCalls::Enum, D3d9GlCalls::Sizeiptr, const void*, D3d9GlCalls::Enum) = nullptr;
    void (*mBufferSubData)(D3d9GlCalls::Enum, D3d9GlCalls::Intptr, D3d9GlCalls::Sizeiptr, const void*) = nullptr;
};

} // namespace Ro3
