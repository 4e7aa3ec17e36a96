#pragma once
// The only road to a mesh's indices: it owns the memory copy (32-bit
// indices) and, once the mesh is bound, holds the renderer's hardware copy
// (16- or 32-bit); it routes each lock to one copy by mode and the buffer's
// hint and keeps the copies in step through two dirty flags, all under its
// own lock (see BufferPair).
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexAccess.h"
#include "scene/geometry/BufferPair.h"

#include <cstdint>

namespace Ro3 {

class IndexInterface : public BufferPair<IndexBuffer> {
    RO3_DECLARE_RTTI
public:
    // For loading: no buffers.
    IndexInterface();
    // A new memory buffer of that hint and capacity.
    IndexInterface(int32_t hint, int32_t indexCount);
    explicit IndexInterface(int32_t indexCount);
    ~IndexInterface() override;

    int32_t GetIndexQuantity() const;
    int32_t GetMaxIndexQuantity() const;
    void SetIndexQuantity(int32_t quantity);
    // Asks the hardware buffer to free its resources and drops it; that answer.
    bool ReleaseHardwareBuffer();
    // Copies the dirty side into the other (whole capacity or active count);
    // logs nothing.
    void SynchronizeBuffers(bool wholeCapacity);

    // Locks count indices from start; null when frozen or outside the
    // capacity. The access reaches capacity − start indices and has type
    // TYPE_SHORT1 for 16-bit indices, TYPE_PACKED_COLOR for 32-bit ones.
    VertexAccess* GetIndexAccess(int32_t mode, int32_t start, int32_t count, bool forceMemory);
    VertexAccess* GetIndexAccess(int32_t mode, bool forceMemory);
    void ReleaseIndexAccess(VertexAccess* access);

    // Buffers "-IBM" and "-IBH"; without a name the interface takes its
    // owner's followed by "-II" when registered.
    int32_t GetMemoryUsed() const override;

protected:
    bool CopyData(IndexBuffer& target, IndexBuffer& source, bool activeOnly, bool quiet) override;

private:
    int32_t mLockStart;
};

} // namespace Ro3
