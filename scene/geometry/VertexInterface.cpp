#include "scene/geometry/VertexInterface.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/buffers/MemoryVertexBuffer.h"
#include "render/Renderer.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(VertexInterface, "Ro3.VertexInterface", Object);
RO3_REGISTER_FACTORY(VertexInterface);

using Lock = std::lock_guard<std::recursive_mutex>;

VertexInterface::VertexInterface()
    : mLocks(0, 1), mOpenAccessCount(0), mMemoryDirty(false), mHardwareDirty(false), mHardwareBufferNew(false),
      mFrozen(false)
{
}

VertexInterface::VertexInterface(VertexDeclaration* declaration, int32_t vertexCount) : VertexInterface()
{
    mMemoryBuffer = new MemoryVertexBuffer(declaration, vertexCount);
}

VertexInterface::~VertexInterface()
{
    if (mOpenAccessCount > 0)
        LogError("VertexInterface::~, ERROR, VertexAccess objects still in use, lock was not released!");
    if (Renderer* renderer = Renderer::GetCurrent())
        renderer->ReleaseVertexInterface(this);
}

int32_t VertexInterface::GetVertexQuantity() const
{
    if (mMemoryBuffer)
        return mMemoryBuffer->GetQuantity();
    return mHardwareBuffer ? mHardwareBuffer->GetQuantity() : 0;
}

int32_t VertexInterface::GetMaxVertexQuantity() const
{
    if (mMemoryBuffer)
        return mMemoryBuffer->GetMaxQuantity();
    return mHardwareBuffer ? mHardwareBuffer->GetMaxQuantity() : 0;
}

void VertexInterface::SetVertexQuantity(int32_t quantity)
{
    const Lock hold(mLock);
    if (mMemoryBuffer)
        mMemoryBuffer->SetQuantity(quantity);
    if (mHardwareBuffer)
        mHardwareBuffer->SetQuantity(quantity);
}

VertexDeclaration* VertexInterface::GetDeclaration() const
{
    if (mMemoryBuffer)
        return mMemoryBuffer->GetDeclaration();
    return mHardwareBuffer ? mHardwareBuffer->GetDeclaration() : nullptr;
}

bool VertexInterface::HasElement(int32_t usage, int32_t usageIndex) const
{
    const VertexDeclaration* declaration = GetDeclaration();
    return declaration != nullptr && declaration->FindElement(usage, usageIndex) >= 0;
}

void VertexInterface::SetHardwareBuffer(VertexBuffer* buffer, bool dataPresent)
{
    const Lock hold(mLock);
    mHardwareBuffer = buffer;
    if (mHardwareBuffer && !GetName().IsEmpty())
        mHardwareBuffer->SetName(GetName() + "-VBH");
    mHardwareDirty = false;
    mHardwareBufferNew = true;
    if (!dataPresent)
        mMemoryDirty = true;
}

bool VertexInterface::ReleaseHardwareBuffer()
{
    const Lock hold(mLock);
    mHardwareBuffer = nullptr;
    return true;
}

bool VertexInterface::IsShared() const { return mMemoryBuffer && mMemoryBuffer->IsShared(); }

void VertexInterface::SetShared(bool shared)
{
    if (mMemoryBuffer)
        mMemoryBuffer->SetShared(shared);
    if (mHardwareBuffer)
        mHardwareBuffer->SetShared(shared);
}

bool VertexInterface::EnableOcclusionQuery(bool enable)
{
    if (mMemoryBuffer)
        mMemoryBuffer->EnableOcclusionQuery(enable);
    return mHardwareBuffer ? mHardwareBuffer->EnableOcclusionQuery(enable) : true;
}

bool VertexInterface::WasHardwareBufferSet(bool keep)
{
    const Lock hold(mLock);
    const bool wasSet = mHardwareBufferNew;
    if (!keep)
        mHardwareBufferNew = false;
    return wasSet;
}

bool VertexInterface::Freeze()
{
    const Lock hold(mLock);
    if (mOpenAccessCount > 0)
        return false;
    mFrozen = true;
    return true;
}

void VertexInterface::Unfreeze()
{
    const Lock hold(mLock);
    mFrozen = false;
}

bool VertexInterface::IsFrozen() const
{
    const Lock hold(mLock);
    return mFrozen;
}

bool VertexInterface::IsMemoryDirty() const
{
    const Lock hold(mLock);
    return mMemoryDirty;
}

bool VertexInterface::IsHardwareDirty() const
{
    const Lock hold(mLock);
    return mHardwareDirty;
}

int32_t VertexInterface::GetOpenAccessCount() const
{
    const Lock hold(mLock);
    return mOpenAccessCount;
}

int32_t VertexInterface::GetLockRecordQuantity() const
{
    const Lock hold(mLock);
    return mLocks.GetQuantity();
}

void VertexInterface::SynchronizeBuffers(bool wholeCapacity, bool quiet)
{
    const Lock hold(mLock);
    SynchronizeLocked(wholeCapacity, quiet);
}

void VertexInterface::SynchronizeLocked(bool wholeCapacity, bool quiet)
{
    if (mMemoryDirty && mHardwareDirty)
        LogError("VertexInterface::SynchronizeBuffers: cannot syncronize, mem=dirty, hw=dirty");
    if (!mMemoryBuffer || !mHardwareBuffer || (!mMemoryDirty && !mHardwareDirty))
        return;
    if (mMemoryDirty) {
        if (!mHardwareBuffer->CopyDataFrom(mMemoryBuffer.Get(), !wholeCapacity, quiet))
            LogError("VertexInterface::SynchronizeBuffers: mem->hw sync failed");
        mMemoryDirty = false;
        return;
    }
    if (!mMemoryBuffer->CopyDataFrom(mHardwareBuffer.Get(), !wholeCapacity, quiet))
        LogError("VertexInterface::SynchronizeBuffers: hw->mem sync failed");
    mHardwareDirty = false;
}

void VertexInterface::ChangeDeclaration(VertexDeclaration* declaration)
{
    const Lock hold(mLock);
    if (!mMemoryBuffer)
        return;
    mHardwareBuffer = nullptr;
    Ptr<VertexBuffer> changed(new MemoryVertexBuffer(declaration, mMemoryBuffer->GetMaxQuantity()));
    changed->SetQuantity(mMemoryBuffer->GetQuantity());
    if (!changed->MapDataFrom(mMemoryBuffer.Get(), false, true)) {
        LogError("VertexInterface::ChangeDeclaration: data mapping failed");
        return;
    }
    changed->SetShared(mMemoryBuffer->IsShared());
    mMemoryBuffer = changed;
    RenameBuffers();
    mMemoryDirty = false;
    mHardwareDirty = false;
    mHardwareBufferNew = false;
}

int32_t VertexInterface::AcquireLock(int32_t mode, int32_t usage, int32_t usageIndex, int32_t start, int32_t count,
                                     bool forceMemory)
{
    if (mFrozen)
        return -1;
    if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > GetMaxVertexQuantity())
        return -1;
    int32_t index = -1;
    for (int32_t i = 0; i < mLocks.GetQuantity(); ++i) {
        if (mLocks[i].state == -1) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        mLocks.Append(LockRecord());
        index = mLocks.GetQuantity() - 1;
    }
    LockRecord& record = mLocks[index];
    record.state = 0;
    record.buffer = nullptr;
    record.mode = mode;
    record.usage = usage;
    record.usageIndex = usageIndex;
    record.start = start;
    record.end = start + count;

    const VertexDeclaration* declaration = GetDeclaration();
    const int32_t hint = declaration != nullptr ? declaration->GetElementHintOf(usage, usageIndex) : 0;
    VertexBuffer* buffer = nullptr;
    bool locked = false;
    const bool toHardware = mHardwareBuffer && !forceMemory &&
                            (((mode == READ || mode == READ_WRITE) && hint == VertexDeclaration::HINT_DYNAMIC_READ_WRITE) ||
                             (mode == WRITE && (hint == VertexDeclaration::HINT_DYNAMIC_READ_WRITE ||
                                                hint == VertexDeclaration::HINT_STREAMING)));
    if (toHardware) {
        if (mMemoryDirty)
            SynchronizeLocked(true, false);
        buffer = mHardwareBuffer.Get();
        locked = buffer->Lock(usage, usageIndex, start, count);
        if (locked && mode != READ)
            mHardwareDirty = true;
    } else if (mMemoryBuffer) {
        buffer = mMemoryBuffer.Get();
        locked = buffer->Lock(usage, usageIndex, start, count);
        if (locked && mode != READ)
            mMemoryDirty = true;
    }
    if (!locked) {
        // A failed lock gives its record back at once.
        record.state = -1;
        return -1;
    }
    record.buffer = buffer;
    record.state = index;
    return index;
}

VertexAccess* VertexInterface::GetVertexAccess(int32_t mode, int32_t usage, int32_t usageIndex, int32_t start,
                                               int32_t count, bool forceMemory)
{
    const Lock hold(mLock);
    const int32_t index = AcquireLock(mode, usage, usageIndex, start, count, forceMemory);
    if (index < 0)
        return nullptr;
    LockRecord& record = mLocks[index];
    VertexBuffer* buffer = record.buffer.Get();
    uint8_t* pointer = buffer->GetPointer(usage, usageIndex, start);
    const int32_t stride = buffer->GetStride(usage, usageIndex);
    if (pointer == nullptr || stride <= 0) {
        buffer->ReleaseLock(usage, usageIndex);
        record.buffer = nullptr;
        record.state = -1;
        return nullptr;
    }
    const VertexDeclaration* declaration = GetDeclaration();
    const int32_t type = declaration->GetElementTypeOf(usage, usageIndex);
    const int32_t reachable = GetMaxVertexQuantity() - start;
    ++mOpenAccessCount;
    return VertexAccess::Obtain(pointer, stride, reachable, static_cast<VertexAccess::LockId>(index), type,
                                buffer == mMemoryBuffer.Get());
}

VertexAccess* VertexInterface::GetVertexAccess(int32_t mode, int32_t usage, int32_t usageIndex, bool forceMemory)
{
    const int32_t count = mMemoryBuffer ? mMemoryBuffer->GetQuantity() : 0;
    return GetVertexAccess(mode, usage, usageIndex, 0, count, forceMemory);
}

void VertexInterface::ReleaseVertexAccess(VertexAccess* access)
{
    if (access == nullptr)
        return;
    const Lock hold(mLock);
    const VertexAccess::LockId lockId = access->GetLockId();
    const bool onMemory = access->IsMemory();
    if (!VertexAccess::ReleaseVertexAccess(access))
        return;
    if (lockId < static_cast<VertexAccess::LockId>(mLocks.GetQuantity())) {
        LockRecord& record = mLocks[static_cast<int32_t>(lockId)];
        if (record.state == static_cast<int32_t>(lockId)) {
            if (record.buffer)
                record.buffer->ReleaseLock(record.usage, record.usageIndex);
            record.buffer = nullptr;
            record.state = -1;
        }
    }
    if (mOpenAccessCount > 0)
        --mOpenAccessCount;
    if (onMemory && mHardwareBuffer && mOpenAccessCount == 0)
        SynchronizeLocked(true, false);
}

void VertexInterface::RenameBuffers()
{
    if (GetName().IsEmpty())
        return;
    if (mMemoryBuffer) {
        mMemoryBuffer->SetName(GetName() + "-VBM");
        if (VertexDeclaration* declaration = mMemoryBuffer->GetDeclaration())
            declaration->SetName(GetName() + "-VD");
    }
    if (mHardwareBuffer)
        mHardwareBuffer->SetName(GetName() + "-VBH");
}

void VertexInterface::SetName(const String& name)
{
    Object::SetName(name);
    const Lock hold(mLock);
    RenameBuffers();
}

void VertexInterface::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void VertexInterface::Link(Stream& stream, StreamLink& link)
{
    Object::Link(stream, link);
    link.LinkNext(stream, mMemoryBuffer);
    mMemoryDirty = true;
}

bool VertexInterface::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (GetName().IsEmpty() && owner != nullptr && !owner->GetName().IsEmpty())
        SetName(owner->GetName() + "-VI");
    if (!Object::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mMemoryBuffer.Get(), this, referenceText);
    return true;
}

void VertexInterface::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WritePointer(mMemoryBuffer.Get());
}

int32_t VertexInterface::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(VertexInterface) - sizeof(Object));
}

int32_t VertexInterface::GetDiskUsed(const Stream& stream) const { return Object::GetDiskUsed(stream) + 4; }

} // namespace Ro3
