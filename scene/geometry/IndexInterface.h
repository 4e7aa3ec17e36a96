#pragma once
// The only road to a mesh's indices: it owns the memory copy (32-bit
// indices) and, once the mesh is bound, holds the renderer's hardware copy
// (16- or 32-bit); it routes each lock to one copy by mode and the buffer's
// hint and keeps the copies in step through two dirty flags, all under its
// own lock.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexAccess.h"

#include <cstdint>
#include <mutex>

namespace Ro3 {

class IndexInterface : public Object {
    RO3_DECLARE_RTTI
public:
    enum LockMode : int32_t { READ = 0, WRITE = 1, READ_WRITE = 2 };

    // For loading: no buffers.
    IndexInterface();
    // A new memory buffer of that hint and capacity.
    IndexInterface(int32_t hint, int32_t indexCount);
    explicit IndexInterface(int32_t indexCount);
    ~IndexInterface() override;

    int32_t GetIndexQuantity() const;
    int32_t GetMaxIndexQuantity() const;
    void SetIndexQuantity(int32_t quantity);
    IndexBuffer* GetMemoryBuffer() const { return mMemoryBuffer.Get(); }
    IndexBuffer* GetHardwareBuffer() const { return mHardwareBuffer.Get(); }
    void SetHardwareBuffer(IndexBuffer* buffer, bool dataPresent);
    // Asks the hardware buffer to free its resources and drops it; that answer.
    bool ReleaseHardwareBuffer();
    bool WasHardwareBufferSet(bool keep);
    bool IsShared() const;
    void SetShared(bool shared);
    bool Freeze();
    void Unfreeze();
    bool IsFrozen() const;
    void SynchronizeBuffers(bool wholeCapacity);

    // Locks count indices from start; null when frozen or outside the
    // capacity. The access reaches capacity − start indices and has type
    // TYPE_SHORT1 for 16-bit indices, TYPE_PACKED_COLOR for 32-bit ones.
    VertexAccess* GetIndexAccess(int32_t mode, int32_t start, int32_t count, bool forceMemory);
    VertexAccess* GetIndexAccess(int32_t mode, bool forceMemory);
    void ReleaseIndexAccess(VertexAccess* access);

    bool IsMemoryDirty() const;
    bool IsHardwareDirty() const;
    int32_t GetOpenAccessCount() const;

    // Renames the buffers "-IBM" and "-IBH".
    void SetName(const String& name) override;

    // Record after the object part: the memory buffer's reference. Linking
    // marks the memory copy dirty.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    // Without a name, takes the owner's name followed by "-II".
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    // Under the lock: copies the dirty side into the other.
    void SynchronizeLocked(bool wholeCapacity);
    void RenameBuffers();

    Ptr<IndexBuffer> mMemoryBuffer;
    Ptr<IndexBuffer> mHardwareBuffer;
    bool mMemoryDirty;
    bool mHardwareDirty;
    bool mHardwareBufferNew;
    bool mFrozen;
    int32_t mOpenAccessCount;
    int32_t mLockStart;
    mutable std::recursive_mutex mLock;
};

} // namespace Ro3
