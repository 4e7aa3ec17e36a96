#pragma once
// The only road to a mesh's vertices: it owns the memory copy and, once the
// mesh is bound, holds the renderer's hardware copy, hands out access objects
// for one element in a lock mode, routes each lock to one copy by mode and
// buffer hint, and keeps the copies in step through two dirty flags. Every
// lock, release, freeze and flag change happens under the interface's own
// lock, since loader threads lock meshes while the main thread draws them
// (see BufferPair).
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "render/buffers/VertexAccess.h"
#include "render/buffers/VertexBuffer.h"
#include "scene/geometry/BufferPair.h"

#include <cstdint>

namespace Ro3 {

class VertexInterface : public BufferPair<VertexBuffer> {
    RO3_DECLARE_RTTI
public:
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
    bool ReleaseHardwareBuffer();
    // The hardware buffer's answer, true without one.
    bool EnableOcclusionQuery(bool enable);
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

    int32_t GetLockRecordQuantity() const;

    // Buffers "-VBM" and "-VBH", the declaration "-VD"; without a name the
    // interface takes its owner's followed by "-VI" when registered.
    int32_t GetMemoryUsed() const override;

protected:
    bool CopyData(VertexBuffer& target, VertexBuffer& source, bool activeOnly, bool quiet) override;
    void RenameBuffers() override;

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

    Array<LockRecord> mLocks;
};

} // namespace Ro3
