#include "scene/geometry/IndexInterface.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/buffers/MemoryIndexBuffer.h"
#include "render/Renderer.h"
#include "scene/geometry/VertexDeclaration.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(IndexInterface, "Ro3.IndexInterface", Object);
RO3_REGISTER_FACTORY(IndexInterface);

using Lock = std::lock_guard<std::recursive_mutex>;

IndexInterface::IndexInterface()
    : mMemoryDirty(false), mHardwareDirty(false), mHardwareBufferNew(false), mFrozen(false), mOpenAccessCount(0),
      mLockStart(0)
{
}

IndexInterface::IndexInterface(int32_t hint, int32_t indexCount) : IndexInterface()
{
    mMemoryBuffer = new MemoryIndexBuffer(hint, indexCount);
}

IndexInterface::IndexInterface(int32_t indexCount) : IndexInterface(0, indexCount) {}

IndexInterface::~IndexInterface()
{
    if (mOpenAccessCount > 0)
        LogError("IndexInterface::~: ERROR, VertexAccess object(s) still in use, lock was not released!");
    if (Renderer* renderer = Renderer::GetCurrent())
        renderer->ReleaseIndexInterface(this);
}

int32_t IndexInterface::GetIndexQuantity() const { return mMemoryBuffer ? mMemoryBuffer->GetQuantity() : 0; }

int32_t IndexInterface::GetMaxIndexQuantity() const { return mMemoryBuffer ? mMemoryBuffer->GetMaxQuantity() : 0; }

void IndexInterface::SetIndexQuantity(int32_t quantity)
{
    const Lock hold(mLock);
    if (mMemoryBuffer)
        mMemoryBuffer->SetQuantity(quantity);
    if (mHardwareBuffer)
        mHardwareBuffer->SetQuantity(quantity);
}

void IndexInterface::SetHardwareBuffer(IndexBuffer* buffer, bool dataPresent)
{
    const Lock hold(mLock);
    mHardwareBuffer = buffer;
    if (mHardwareBuffer && !GetName().IsEmpty())
        mHardwareBuffer->SetName(GetName() + "-IBH");
    mHardwareDirty = false;
    mHardwareBufferNew = true;
    if (!dataPresent)
        mMemoryDirty = true;
}

bool IndexInterface::ReleaseHardwareBuffer()
{
    const Lock hold(mLock);
    if (!mHardwareBuffer)
        return true;
    const bool released = mHardwareBuffer->ReleaseHWResources();
    mHardwareBuffer = nullptr;
    return released;
}

bool IndexInterface::WasHardwareBufferSet(bool keep)
{
    const Lock hold(mLock);
    const bool wasSet = mHardwareBufferNew;
    if (!keep)
        mHardwareBufferNew = false;
    return wasSet;
}

bool IndexInterface::IsShared() const { return mMemoryBuffer && mMemoryBuffer->IsShared(); }

void IndexInterface::SetShared(bool shared)
{
    if (mMemoryBuffer)
        mMemoryBuffer->SetShared(shared);
    if (mHardwareBuffer)
        mHardwareBuffer->SetShared(shared);
}

bool IndexInterface::Freeze()
{
    const Lock hold(mLock);
    if (mOpenAccessCount > 0)
        return false;
    mFrozen = true;
    return true;
}

void IndexInterface::Unfreeze()
{
    const Lock hold(mLock);
    mFrozen = false;
}

bool IndexInterface::IsFrozen() const
{
    const Lock hold(mLock);
    return mFrozen;
}

bool IndexInterface::IsMemoryDirty() const
{
    const Lock hold(mLock);
    return mMemoryDirty;
}

bool IndexInterface::IsHardwareDirty() const
{
    const Lock hold(mLock);
    return mHardwareDirty;
}

int32_t IndexInterface::GetOpenAccessCount() const
{
    const Lock hold(mLock);
    return mOpenAccessCount;
}

void IndexInterface::SynchronizeBuffers(bool wholeCapacity)
{
    const Lock hold(mLock);
    SynchronizeLocked(wholeCapacity);
}

void IndexInterface::SynchronizeLocked(bool wholeCapacity)
{
    if (!mHardwareBuffer || !mMemoryBuffer)
        return;
    if (mMemoryDirty) {
        mHardwareBuffer->CopyDataFrom(mMemoryBuffer.Get(), !wholeCapacity);
        mMemoryDirty = false;
    } else if (mHardwareDirty) {
        mMemoryBuffer->CopyDataFrom(mHardwareBuffer.Get(), !wholeCapacity);
        mHardwareDirty = false;
    }
}

VertexAccess* IndexInterface::GetIndexAccess(int32_t mode, int32_t start, int32_t count, bool forceMemory)
{
    const Lock hold(mLock);
    if (mFrozen || !mMemoryBuffer)
        return nullptr;
    if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > mMemoryBuffer->GetMaxQuantity())
        return nullptr;
    mLockStart = start;
    const int32_t hint = mHardwareBuffer ? mHardwareBuffer->GetHint() : 0;
    const bool toHardware =
        mHardwareBuffer && !forceMemory &&
        (((mode == READ || mode == READ_WRITE) && hint == IndexBuffer::HINT_DYNAMIC_READ_WRITE) ||
         (mode == WRITE && (hint == IndexBuffer::HINT_DYNAMIC_READ_WRITE || hint == IndexBuffer::HINT_DYNAMIC_WRITE)));
    IndexBuffer* buffer = nullptr;
    if (toHardware) {
        if (mMemoryDirty)
            SynchronizeLocked(false);
        buffer = mHardwareBuffer.Get();
        if (!buffer->Lock(start, count))
            return nullptr;
        if (mode != READ)
            mHardwareDirty = true;
    } else {
        buffer = mMemoryBuffer.Get();
        if (!buffer->Lock(start, count))
            return nullptr;
        // A read-write access changes the memory copy as much as a write does.
        if (mode != READ)
            mMemoryDirty = true;
    }
    uint8_t* pointer = buffer->GetPointer(mLockStart);
    if (pointer == nullptr) {
        buffer->ReleaseLock();
        return nullptr;
    }
    ++mOpenAccessCount;
    const int32_t type =
        buffer->GetIndexSize() == 2 ? VertexDeclaration::TYPE_SHORT1 : VertexDeclaration::TYPE_PACKED_COLOR;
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
    const Lock hold(mLock);
    const VertexAccess::LockId lockId = access->GetLockId();
    const bool onMemory = access->IsMemory();
    if (!VertexAccess::ReleaseVertexAccess(access))
        return;
    if (lockId == reinterpret_cast<VertexAccess::LockId>(mMemoryBuffer.Get()) && mMemoryBuffer)
        mMemoryBuffer->ReleaseLock();
    else if (lockId == reinterpret_cast<VertexAccess::LockId>(mHardwareBuffer.Get()) && mHardwareBuffer)
        mHardwareBuffer->ReleaseLock();
    if (mOpenAccessCount > 0)
        --mOpenAccessCount;
    if (onMemory && mHardwareBuffer && mOpenAccessCount == 0)
        SynchronizeLocked(false);
}

void IndexInterface::RenameBuffers()
{
    if (GetName().IsEmpty())
        return;
    if (mMemoryBuffer)
        mMemoryBuffer->SetName(GetName() + "-IBM");
    if (mHardwareBuffer)
        mHardwareBuffer->SetName(GetName() + "-IBH");
}

void IndexInterface::SetName(const String& name)
{
    Object::SetName(name);
    const Lock hold(mLock);
    RenameBuffers();
}

void IndexInterface::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void IndexInterface::Link(Stream& stream, StreamLink& link)
{
    Object::Link(stream, link);
    link.LinkNext(stream, mMemoryBuffer);
    mMemoryDirty = true;
}

bool IndexInterface::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (GetName().IsEmpty() && owner != nullptr && !owner->GetName().IsEmpty())
        SetName(owner->GetName() + "-II");
    if (!Object::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mMemoryBuffer.Get(), this, referenceText);
    return true;
}

void IndexInterface::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WritePointer(mMemoryBuffer.Get());
}

int32_t IndexInterface::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(IndexInterface) - sizeof(Object));
}

int32_t IndexInterface::GetDiskUsed(const Stream& stream) const { return Object::GetDiskUsed(stream) + 4; }

} // namespace Ro3
