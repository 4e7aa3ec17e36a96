/*
 * Keeps a memory copy and a hardware copy of one buffer in step through two dirty flags. LockCopy
 * in the header marks the copy it locks for writing, CloseAccess synchronises when the last access
 * ends, and SynchronizeLocked copies the dirty side across through the derived class's CopyData.
 * Loading brings back only the memory buffer and marks it dirty, so a hardware buffer attached
 * later gets its contents from there. The flags, the freeze and the access count are read and
 * changed under the same lock.
 */
#include "scene/geometry/BufferPair.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"

namespace Ro3 {

template <class Buffer>
BufferPair<Buffer>::BufferPair(const Texts& texts)
    : mOpenAccessCount(0), mMemoryDirty(false), mHardwareDirty(false), mHardwareBufferNew(false), mFrozen(false),
      mTexts(&texts)
{
}

template <class Buffer> void BufferPair<Buffer>::SetHardwareBuffer(Buffer* buffer, bool dataPresent)
{
    const Guard hold(mLock);
    mHardwareBuffer = buffer;
    if (mHardwareBuffer && !GetName().IsEmpty())
        mHardwareBuffer->SetName(GetName() + mTexts->hardwareSuffix);
    // Writes to the previous hardware buffer no longer count. A flag left set could make the next
    // synchronisation copy the new buffer's contents over the memory copy.
    mHardwareDirty = false;
    mHardwareBufferNew = true;
    if (!dataPresent)
        mMemoryDirty = true;
}

template <class Buffer> bool BufferPair<Buffer>::WasHardwareBufferSet(bool keep)
{
    const Guard hold(mLock);
    const bool wasSet = mHardwareBufferNew;
    if (!keep)
        mHardwareBufferNew = false;
    return wasSet;
}

template <class Buffer> bool BufferPair<Buffer>::IsShared() const
{
    return mMemoryBuffer && mMemoryBuffer->IsShared();
}

template <class Buffer> void BufferPair<Buffer>::SetShared(bool shared)
{
    if (mMemoryBuffer)
        mMemoryBuffer->SetShared(shared);
    if (mHardwareBuffer)
        mHardwareBuffer->SetShared(shared);
}

template <class Buffer> bool BufferPair<Buffer>::Freeze()
{
    const Guard hold(mLock);
    // Tested and set under one lock, so the count cannot change between the two steps.
    if (mOpenAccessCount > 0)
        return false;
    mFrozen = true;
    return true;
}

template <class Buffer> void BufferPair<Buffer>::Unfreeze()
{
    const Guard hold(mLock);
    mFrozen = false;
}

template <class Buffer> bool BufferPair<Buffer>::IsFrozen() const
{
    const Guard hold(mLock);
    return mFrozen;
}

template <class Buffer> bool BufferPair<Buffer>::IsMemoryDirty() const
{
    const Guard hold(mLock);
    return mMemoryDirty;
}

template <class Buffer> bool BufferPair<Buffer>::IsHardwareDirty() const
{
    const Guard hold(mLock);
    return mHardwareDirty;
}

template <class Buffer> int32_t BufferPair<Buffer>::GetOpenAccessCount() const
{
    const Guard hold(mLock);
    return mOpenAccessCount;
}

template <class Buffer>
bool BufferPair<Buffer>::GoesToHardware(int32_t mode, bool forceMemory, bool readWriteHint, bool writeHint) const
{
    if (!mHardwareBuffer || forceMemory)
        return false;
    // A read-write lock needs the read-write hint because it reads too. With the write hint alone,
    // WRITE goes to the hardware while READ and READ_WRITE stay on memory.
    if (mode == READ || mode == READ_WRITE)
        return readWriteHint;
    return mode == WRITE && (readWriteHint || writeHint);
}

template <class Buffer> void BufferPair<Buffer>::SynchronizeLocked(bool wholeCapacity, bool quiet)
{
    if (mMemoryDirty && mHardwareDirty && mTexts->bothDirty != nullptr)
        LogError("%s", mTexts->bothDirty);
    // With one side absent the flags are kept, so a change made before a hardware buffer exists is
    // still uploaded later.
    if (!mMemoryBuffer || !mHardwareBuffer)
        return;
    // Memory is tested first, so its contents win when both sides are dirty. The flag is cleared
    // whether or not CopyData succeeds.
    if (mMemoryDirty) {
        if (!CopyData(*mHardwareBuffer, *mMemoryBuffer, !wholeCapacity, quiet) && mTexts->toHardwareFailed != nullptr)
            LogError("%s", mTexts->toHardwareFailed);
        mMemoryDirty = false;
    } else if (mHardwareDirty) {
        if (!CopyData(*mMemoryBuffer, *mHardwareBuffer, !wholeCapacity, quiet) && mTexts->toMemoryFailed != nullptr)
            LogError("%s", mTexts->toMemoryFailed);
        mHardwareDirty = false;
    }
}

template <class Buffer> void BufferPair<Buffer>::CloseAccess(bool onMemory, bool wholeCapacity)
{
    if (mOpenAccessCount > 0)
        --mOpenAccessCount;
    // Waits for the last open access, so nested accesses cause one copy at the end. Closing a
    // hardware access copies nothing here.
    if (onMemory && mHardwareBuffer && mOpenAccessCount == 0)
        SynchronizeLocked(wholeCapacity, false);
}

template <class Buffer> void BufferPair<Buffer>::RenameBuffers()
{
    if (GetName().IsEmpty())
        return;
    if (mMemoryBuffer)
        mMemoryBuffer->SetName(GetName() + mTexts->memorySuffix);
    if (mHardwareBuffer)
        mHardwareBuffer->SetName(GetName() + mTexts->hardwareSuffix);
}

template <class Buffer> void BufferPair<Buffer>::SetName(const String& name)
{
    // The base must store the name first, because RenameBuffers builds the buffer names from
    // GetName.
    Object::SetName(name);
    const Guard hold(mLock);
    RenameBuffers();
}

template <class Buffer> void BufferPair<Buffer>::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

template <class Buffer> void BufferPair<Buffer>::Link(Stream& stream, StreamLink& link)
{
    Object::Link(stream, link);
    // Must mirror Load and Save: base part first, then this one reference, as links are taken in
    // the order their ids were added.
    link.LinkNext(stream, mMemoryBuffer);
    mMemoryDirty = true;
}

template <class Buffer> bool BufferPair<Buffer>::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // A name already present is kept. SetName also passes a newly taken name on to the buffers.
    if (GetName().IsEmpty() && owner != nullptr && !owner->GetName().IsEmpty())
        SetName(owner->GetName() + mTexts->ownerSuffix);
    if (!Object::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mMemoryBuffer.Get(), this, referenceText);
    return true;
}

template <class Buffer> void BufferPair<Buffer>::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WritePointer(mMemoryBuffer.Get());
}

template <class Buffer> int32_t BufferPair<Buffer>::GetDiskUsed(const Stream& stream) const
{
    // The 4 bytes are the single reference that Load reads.
    return Object::GetDiskUsed(stream) + 4;
}

// The member bodies live in this source file, so a further buffer type needs its own line here, or
// its users fail to link.
template class BufferPair<IndexBuffer>;
template class BufferPair<VertexBuffer>;

} // namespace Ro3
