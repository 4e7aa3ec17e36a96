#pragma once
// The only road to a mesh's vertices: it owns the memory copy and, once the
// mesh is bound, holds the renderer's hardware copy, hands out access objects
// for one element in a lock mode, routes each lock to one copy by mode and
// buffer hint, and keeps the copies in step through two dirty flags. Every
// lock, release, freeze and flag change happens under the interface's own
// lock, since loader threads lock meshes while the main thread draws them.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/buffers/VertexAccess.h"
#include "render/buffers/VertexBuffer.h"

#include <cstdint>
#include <mutex>

namespace Ro3 {

class VertexInterface : public Object {
    RO3_DECLARE_RTTI
public:
    enum LockMode : int32_t { READ = 0, WRITE = 1, READ_WRITE = 2 };

    // For loading: no buffers.
    VertexInterface();
    // A new memory buffer of that declaration and capacity.
    VertexInterface(VertexDeclaration* declaration, int32_t vertexCount);
    // Logs accesses still open, lets the current renderer forget the interface.
    ~VertexInterface() override;

    // The memory buffer's, else the hardware buffer's, else 0.
    int32_t GetVertexQuantity() const;
    int32_t GetMaxVertexQuantity() const;
    // Both buffers, each clamped to its capacity.
    void SetVertexQuantity(int32_t quantity);
    VertexDeclaration* GetDeclaration() const;
    bool HasElement(int32_t usage, int32_t usageIndex) const;
    VertexBuffer* GetMemoryBuffer() const { return mMemoryBuffer.Get(); }
    VertexBuffer* GetHardwareBuffer() const { return mHardwareBuffer.Get(); }
    // Attaches the renderer's copy; unless its data is present the memory copy
    // becomes dirty, so the next synchronisation uploads it.
    void SetHardwareBuffer(VertexBuffer* buffer, bool dataPresent);
    bool ReleaseHardwareBuffer();
    bool IsShared() const;
    void SetShared(bool shared);
    // The hardware buffer's answer, true without one.
    bool EnableOcclusionQuery(bool enable);
    bool WasHardwareBufferSet(bool keep);
    // Fails while accesses are open; afterwards every lock fails until Unfreeze.
    bool Freeze();
    void Unfreeze();
    bool IsFrozen() const;
    // Copies the dirty side into the other (whole capacity or active count).
    void SynchronizeBuffers(bool wholeCapacity, bool quiet);
    // Converts the vertex data to another declaration, element by element.
    void ChangeDeclaration(VertexDeclaration* declaration);

    // Locks one element of count vertices from start; null when frozen, when
    // the element is missing or when the range lies outside the capacity. The
    // access reaches capacity − start vertices.
    VertexAccess* GetVertexAccess(int32_t mode, int32_t usage, int32_t usageIndex, int32_t start, int32_t count,
                                  bool forceMemory);
    // Vertices 0 to the memory buffer's active count.
    VertexAccess* GetVertexAccess(int32_t mode, int32_t usage, int32_t usageIndex, bool forceMemory);
    // Null is ignored.
    void ReleaseVertexAccess(VertexAccess* access);

    bool IsMemoryDirty() const;
    bool IsHardwareDirty() const;
    int32_t GetOpenAccessCount() const;
    int32_t GetLockRecordQuantity() const;

    // Renames the buffers "-VBM" and "-VBH" and the declaration "-VD".
    void SetName(const String& name) override;

    // Record after the object part: the memory buffer's reference. Linking
    // marks the memory copy dirty.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    // Without a name, takes the owner's name followed by "-VI".
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    struct LockRecord {
        int32_t state = -1;
        // Counted, so a hardware buffer dropped while locked stays until released.
        Ptr<VertexBuffer> buffer;
        int32_t mode = 0;
        int32_t usage = 0;
        int32_t usageIndex = 0;
        int32_t start = 0;
        int32_t end = 0;
    };
    // Under the lock: the record index, or -1.
    int32_t AcquireLock(int32_t mode, int32_t usage, int32_t usageIndex, int32_t start, int32_t count,
                        bool forceMemory);
    // Under the lock.
    void SynchronizeLocked(bool wholeCapacity, bool quiet);
    void RenameBuffers();

    Ptr<VertexBuffer> mMemoryBuffer;
    Ptr<VertexBuffer> mHardwareBuffer;
    Array<LockRecord> mLocks;
    int32_t mOpenAccessCount;
    bool mMemoryDirty;
    bool mHardwareDirty;
    bool mHardwareBufferNew;
    bool mFrozen;
    mutable std::recursive_mutex mLock;
};

} // namespace Ro3
