/*
 * Hands out locked views of a mesh's indices and makes sure each lock is given back to the buffer
 * it came from. GetIndexAccess chooses the memory or the hardware copy, locks it and wraps the
 * pointer in a VertexAccess that carries the buffer's address as its lock id. ReleaseIndexAccess
 * reads that id back, unlocks the same buffer and closes the access. These steps, quantity
 * changes, synchronising and dropping the hardware copy hold the same lock, so a buffer is not
 * swapped halfway through one of them.
 */
#include "scene/geometry/IndexInterface.h"

#include "core/system/Log.h"
#include "render/buffers/MemoryIndexBuffer.h"
#include "render/Renderer.h"
#include "scene/geometry/VertexDeclaration.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(IndexInterface, "Ro3.IndexInterface", Object);
RO3_REGISTER_FACTORY(IndexInterface);

namespace {
// An index interface synchronises without a word.
const BufferPair<IndexBuffer>::Texts kIndexTexts{"-II", "-IBM", "-IBH", nullptr, nullptr, nullptr};
} // namespace

IndexInterface::IndexInterface() : BufferPair<IndexBuffer>(kIndexTexts), mLockStart(0) {}

IndexInterface::IndexInterface(int32_t hint, int32_t indexCount) : IndexInterface()
{
    mMemoryBuffer = new MemoryIndexBuffer(hint, indexCount);
}

IndexInterface::IndexInterface(int32_t indexCount) : IndexInterface(0, indexCount) {}

IndexInterface::~IndexInterface()
{
    if (mOpenAccessCount > 0)
        LogError("IndexInterface::~: ERROR, VertexAccess object(s) still in use, lock was not released!");
    // The renderer whose list holds the interface forgets it, whichever
    // renderer is current by now.
    if (Renderer* renderer = GetListingRenderer().ForRelease())
        renderer->ReleaseIndexInterface(this);
}

int32_t IndexInterface::GetIndexQuantity() const { return mMemoryBuffer ? mMemoryBuffer->GetQuantity() : 0; }

int32_t IndexInterface::GetMaxIndexQuantity() const { return mMemoryBuffer ? mMemoryBuffer->GetMaxQuantity() : 0; }

// Both copies take the new active count, so they agree whichever is read; GetIndexQuantity reports
// the memory copy's.
void IndexInterface::SetIndexQuantity(int32_t quantity)
{
    const Guard hold(mLock);
    if (mMemoryBuffer)
        mMemoryBuffer->SetQuantity(quantity);
    if (mHardwareBuffer)
        mHardwareBuffer->SetQuantity(quantity);
}

// The reference is dropped even when the buffer answers false, so a second call finds no buffer
// and returns true.
bool IndexInterface::ReleaseHardwareBuffer()
{
    const Guard hold(mLock);
    if (!mHardwareBuffer)
        return true;
    const bool released = mHardwareBuffer->ReleaseHWResources();
    mHardwareBuffer = nullptr;
    return released;
}

void IndexInterface::SynchronizeBuffers(bool wholeCapacity)
{
    const Guard hold(mLock);
    SynchronizeLocked(wholeCapacity, false);
}

bool IndexInterface::CopyData(IndexBuffer& target, IndexBuffer& source, bool activeOnly, bool /*quiet*/)
{
    return target.CopyDataFrom(&source, activeOnly);
}

VertexAccess* IndexInterface::GetIndexAccess(int32_t mode, int32_t start, int32_t count, bool forceMemory)
{
    const Guard hold(mLock);
    if (mFrozen || !mMemoryBuffer)
        return nullptr;
    // The sum is taken in 64 bits, since 2147483647 + 1 would overflow 32. The limit is the
    // capacity, not the active count, so slots past the active count can be locked for filling.
    if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > mMemoryBuffer->GetMaxQuantity())
        return nullptr;
    mLockStart = start;
    const int32_t hint = mHardwareBuffer ? mHardwareBuffer->GetHint() : 0;
    const bool toHardware = GoesToHardware(mode, forceMemory, hint == IndexBuffer::HINT_DYNAMIC_READ_WRITE,
                                           hint == IndexBuffer::HINT_DYNAMIC_WRITE);
    // The upload before a hardware lock takes the active count.
    IndexBuffer* buffer =
        LockCopy(toHardware, mode, false, [start, count](IndexBuffer& locked) { return locked.Lock(start, count); });
    if (buffer == nullptr)
        return nullptr;
    uint8_t* pointer = buffer->GetPointer(mLockStart);
    // The buffer is already locked here, and without an access object nobody could release it
    // later, so the lock is given back at once.
    if (pointer == nullptr) {
        buffer->ReleaseLock();
        return nullptr;
    }
    ++mOpenAccessCount;
    const int32_t type =
        buffer->GetIndexSize() == 2 ? VertexDeclaration::TYPE_SHORT1 : VertexDeclaration::TYPE_PACKED_COLOR;
    // The reach is counted from start to the capacity, not by count: capacity 100, start 30 and
    // count 10 give 70 slots. The last argument tells the release which copy was locked.
    return VertexAccess::Obtain(pointer, buffer->GetStride(), mMemoryBuffer->GetMaxQuantity() - start,
                                reinterpret_cast<VertexAccess::LockId>(buffer), type, buffer == mMemoryBuffer.Get());
}

VertexAccess* IndexInterface::GetIndexAccess(int32_t mode, bool forceMemory)
{
    return GetIndexAccess(mode, 0, GetIndexQuantity(), forceMemory);
}

void IndexInterface::ReleaseIndexAccess(VertexAccess* access)
{
    if (access == nullptr)
        return;
    const Guard hold(mLock);
    // Both values are read first, because the access must not be touched once it has been handed
    // back.
    const VertexAccess::LockId lockId = access->GetLockId();
    const bool onMemory = access->IsMemory();
    if (!VertexAccess::ReleaseVertexAccess(access))
        return;
    // When neither present buffer has the locked address, for instance after the hardware copy was
    // dropped, nothing is unlocked, but the access is still closed.
    if (lockId == reinterpret_cast<VertexAccess::LockId>(mMemoryBuffer.Get()) && mMemoryBuffer)
        mMemoryBuffer->ReleaseLock();
    else if (lockId == reinterpret_cast<VertexAccess::LockId>(mHardwareBuffer.Get()) && mHardwareBuffer)
        mHardwareBuffer->ReleaseLock();
    CloseAccess(onMemory, false);
}

int32_t IndexInterface::GetMemoryUsed() const
{
    // Covers the object itself with its buffer pair base; the contents of the buffers are not
    // added here.
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(IndexInterface) - sizeof(Object));
}

} // namespace Ro3
