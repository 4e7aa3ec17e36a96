#pragma once
// What the vertex and index interfaces share: the memory copy of a mesh's
// data, which is stored and stays the master, and the renderer's hardware
// copy once the mesh is bound; two dirty flags that say which copy changed,
// the freeze that keeps locks out while the renderer draws, the count of open
// accesses, and one re-entrant lock over all of it, since loader threads lock
// meshes while the main thread draws them. A stored interface is its memory
// buffer's reference. The type tree shows each interface as a plain object:
// this base has no type record of its own.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/RendererHold.h"

#include <cstdint>
#include <mutex>

namespace Ro3 {

class IndexBuffer;
class VertexBuffer;

template <class Buffer> class BufferPair : public Object {
public:
    enum LockMode : int32_t { READ = 0, WRITE = 1, READ_WRITE = 2 };

    // The suffixes of the names the interface gives (itself when it takes its
    // owner's name, its memory and its hardware buffer), and the error lines
    // of a synchronisation (null: nothing is logged).
    struct Texts {
        const char* ownerSuffix;
        const char* memorySuffix;
        const char* hardwareSuffix;
        const char* bothDirty;
        const char* toHardwareFailed;
        const char* toMemoryFailed;
    };

    Buffer* GetMemoryBuffer() const { return mMemoryBuffer.Get(); }
    Buffer* GetHardwareBuffer() const { return mHardwareBuffer.Get(); }
    // Attaches the renderer's copy; unless its data is present the memory copy
    // becomes dirty, so the next synchronisation uploads it.
    void SetHardwareBuffer(Buffer* buffer, bool dataPresent);
    // Whether a hardware buffer was attached since the last call without keep.
    bool WasHardwareBufferSet(bool keep);
    bool IsShared() const;
    void SetShared(bool shared);
    // Fails while accesses are open; afterwards every lock fails until Unfreeze.
    bool Freeze();
    void Unfreeze();
    bool IsFrozen() const;
    bool IsMemoryDirty() const;
    bool IsHardwareDirty() const;
    int32_t GetOpenAccessCount() const;

    // The renderer whose bound list took the interface last: its release goes
    // there, whichever renderer is current by then (Renderer::AddBound*).
    const RendererHold& GetListingRenderer() const { return mListingRenderer; }
    void SetListingRenderer(Renderer* renderer) { mListingRenderer = RendererHold(renderer); }

    // Renames the buffers after the interface.
    void SetName(const String& name) override;

    // Record after the object part: the memory buffer's reference. Linking
    // marks the memory copy dirty.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    // Without a name, takes the owner's name followed by the interface's suffix.
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    using Guard = std::lock_guard<std::recursive_mutex>;

    // The texts live as long as the program (each interface class keeps one set).
    explicit BufferPair(const Texts& texts);

    // Copies source into target, the active count only or the whole capacity.
    virtual bool CopyData(Buffer& target, Buffer& source, bool activeOnly, bool quiet) = 0;
    // Renames the buffers (under the lock); the vertex interface renames its
    // declaration as well.
    virtual void RenameBuffers();

    // Whether a lock goes to the hardware copy: only with one, unless memory
    // is forced, and only where the element's or buffer's hint lets the mode
    // through (reads with the read-write hint, writes with either hint).
    bool GoesToHardware(int32_t mode, bool forceMemory, bool readWriteHint, bool writeHint) const;

    // Under the lock: copies the dirty side into the other.
    void SynchronizeLocked(bool wholeCapacity, bool quiet);
    // Under the lock: locks the chosen copy through lockBuffer, uploading a
    // dirty memory copy first when the lock goes to the hardware, and marks
    // the copy dirty for a writing mode; null when the lock fails.
    template <class LockBuffer>
    Buffer* LockCopy(bool toHardware, int32_t mode, bool wholeCapacityUpload, LockBuffer lockBuffer)
    {
        Buffer* buffer = toHardware ? mHardwareBuffer.Get() : mMemoryBuffer.Get();
        if (buffer == nullptr)
            return nullptr;
        if (toHardware && mMemoryDirty)
            SynchronizeLocked(wholeCapacityUpload, false);
        if (!lockBuffer(*buffer))
            return nullptr;
        // A read-write access changes its copy as much as a write does.
        if (mode != READ)
            (toHardware ? mHardwareDirty : mMemoryDirty) = true;
        return buffer;
    }
    // Under the lock, once an access's buffer lock is released: the last
    // access on the memory copy hands the change to the hardware copy.
    void CloseAccess(bool onMemory, bool wholeCapacity);

    Ptr<Buffer> mMemoryBuffer;
    Ptr<Buffer> mHardwareBuffer;
    int32_t mOpenAccessCount;
    bool mMemoryDirty;
    bool mHardwareDirty;
    bool mHardwareBufferNew;
    bool mFrozen;
    mutable std::recursive_mutex mLock;

private:
    const Texts* mTexts;
    RendererHold mListingRenderer;
};

extern template class BufferPair<IndexBuffer>;
extern template class BufferPair<VertexBuffer>;

} // namespace Ro3
