#pragma once
// The abstract vertex buffer: a declaration, a capacity and an active count.
// The memory buffer is the stored master copy of every mesh; the renderers
// derive their hardware buffers from this base too. The copy operations here
// bring two buffers of one capacity into step, element by element.
#include "core/objects/Ptr.h"
#include "core/objects/Object.h"
#include "scene/geometry/VertexDeclaration.h"

#include <atomic>
#include <cstdint>

namespace Ro3 {

class VertexBuffer : public Object {
    RO3_DECLARE_RTTI
public:
    // The three byte counters of each buffer kind.
    enum MemoryKind : int32_t { MEMORY_MAIN = 0, MEMORY_AGP = 1, MEMORY_GRAPHICS = 2, MEMORY_KINDS = 3 };

    ~VertexBuffer() override;

    // Every element of this declaration copied from source (see CopyStreamFrom);
    // false when the counts differ or a copy failed.
    virtual bool CopyDataFrom(VertexBuffer* source, bool useActive, bool quiet);
    virtual bool CopyStreamFrom(VertexBuffer* source, int32_t usage, int32_t usageIndex, bool useActive, bool force);
    // As the copies, choosing each source element by the destination's name.
    virtual bool MapDataFrom(VertexBuffer* source, bool useActive, bool quiet);
    virtual bool MapStreamFrom(VertexBuffer* source, int32_t usage, int32_t usageIndex, const String& name,
                               bool useActive, bool force);
    virtual VertexDeclaration* GetDeclaration() const { return mDeclaration.Get(); }
    virtual int32_t GetMaxQuantity() const { return mMaxQuantity; }
    virtual int32_t GetQuantity() const { return mQuantity; }
    // Clamped to [0, capacity].
    virtual void SetQuantity(int32_t quantity);
    virtual bool QueryFixedFlag() = 0;
    // True when streams with hints 2 to 4 cannot be read back.
    virtual bool HasWriteOnlyStreams() = 0;
    // Makes the element's data of vertices [start, start + count) accessible;
    // false for a missing element or a range outside the capacity.
    virtual bool Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count) = 0;
    virtual bool Lock(int32_t usage, int32_t usageIndex) = 0;
    virtual void ReleaseLock(int32_t usage, int32_t usageIndex) = 0;
    // The element of vertex start while locked; null for a missing element.
    virtual uint8_t* GetPointer(int32_t usage, int32_t usageIndex, int32_t start) = 0;
    virtual int32_t GetStride(int32_t usage, int32_t usageIndex) = 0;
    virtual int32_t GetStreamStride(int32_t stream) = 0;
    virtual bool ReleaseHWResources() = 0;
    virtual bool EnableOcclusionQuery(bool enable) = 0;
    virtual bool IsOcclusionQueryEnabled() const { return mOcclusionQueryEnabled; }
    virtual bool OcclusionQueryResult(bool wait, int32_t& count) = 0;
    virtual bool IsValid() const { return mValid; }

    bool IsShared() const { return mShared; }
    void SetShared(bool shared) { mShared = shared; }

    // Process-wide byte counters of vertex buffers (wrapping 32-bit).
    static uint32_t GetMemoryCounter(int32_t kind);
    static void AddMemory(int32_t kind, int64_t bytes);

    // Record after the object part: the declaration's reference, int32
    // capacity, int32 active count, the shared flag as one byte. A count
    // outside [0, capacity] fails the load.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    VertexBuffer();
    VertexBuffer(VertexDeclaration* declaration, int32_t maxQuantity);

    Ptr<VertexDeclaration> mDeclaration;
    int32_t mMaxQuantity;
    int32_t mQuantity;
    bool mShared;
    bool mValid;
    bool mOcclusionQueryEnabled;

private:
    // The shared loop of CopyDataFrom and MapDataFrom: every element of this
    // declaration, by name through MapStreamFrom when byName is set.
    bool CopyAllElements(VertexBuffer* source, bool byName, bool useActive, bool quiet);
    // The shared core of CopyStreamFrom and MapStreamFrom: the element of this
    // buffer from the source element sourceUsageIndex; messages name the caller.
    bool CopyElement(VertexBuffer* source, int32_t usage, int32_t usageIndex, int32_t sourceUsageIndex,
                     bool useActive, bool force, const char* caller);

    static std::atomic<uint32_t> sMemory[MEMORY_KINDS];
};

} // namespace Ro3
