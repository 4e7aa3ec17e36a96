/*
 * Hands out access to single vertex elements and keeps the records that let each access be closed
 * on the buffer it was opened on. Opening takes a record from mLocks, has BufferPair choose and
 * lock the memory or hardware copy, and wraps the resulting pointer in a VertexAccess whose lock
 * id is the record's position. Releasing reads that id back, unlocks the same buffer and frees the
 * record. An access obtained here therefore has to come back through ReleaseVertexAccess of the
 * same interface. Where both copies exist, sizes and declaration are read from the memory buffer.
 */
#include "scene/geometry/VertexInterface.h"

#include "core/system/Log.h"
#include "render/buffers/MemoryVertexBuffer.h"
#include "render/Renderer.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(VertexInterface, "Ro3.VertexInterface", Object);
RO3_REGISTER_FACTORY(VertexInterface);

namespace {
// Filled by position, so the strings must follow the field order of BufferPair's Texts: three name
// suffixes first, then the messages of SynchronizeBuffers.
const BufferPair<VertexBuffer>::Texts kVertexTexts{
    "-VI",
    "-VBM",
    "-VBH",
    "VertexInterface::SynchronizeBuffers: cannot syncronize, mem=dirty, hw=dirty",
    "VertexInterface::SynchronizeBuffers: mem->hw sync failed",
    "VertexInterface::SynchronizeBuffers: hw->mem sync failed",
};
} // namespace

VertexInterface::VertexInterface() : BufferPair<VertexBuffer>(kVertexTexts), mLocks(0, 1) {}

VertexInterface::VertexInterface(VertexDeclaration* declaration, int32_t vertexCount) : VertexInterface()
{
    mMemoryBuffer = new MemoryVertexBuffer(declaration, vertexCount);
}

VertexInterface::~VertexInterface()
{
    if (mOpenAccessCount > 0)
        LogError("VertexInterface::~, ERROR, VertexAccess objects still in use, lock was not released!");
    // The renderer whose list holds the interface forgets it, whichever
    // renderer is current by now.
    if (Renderer* renderer = GetListingRenderer().ForRelease())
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
    const Guard hold(mLock);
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

bool VertexInterface::ReleaseHardwareBuffer()
{
    const Guard hold(mLock);
    mHardwareBuffer = nullptr;
    return true;
}

bool VertexInterface::EnableOcclusionQuery(bool enable)
{
    if (mMemoryBuffer)
        mMemoryBuffer->EnableOcclusionQuery(enable);
    return mHardwareBuffer ? mHardwareBuffer->EnableOcclusionQuery(enable) : true;
}

int32_t VertexInterface::GetLockRecordQuantity() const
{
    const Guard hold(mLock);
    return mLocks.GetQuantity();
}

void VertexInterface::SynchronizeBuffers(bool wholeCapacity, bool quiet)
{
    const Guard hold(mLock);
    SynchronizeLocked(wholeCapacity, quiet);
}

bool VertexInterface::CopyData(VertexBuffer& target, VertexBuffer& source, bool activeOnly, bool quiet)
{
    return target.CopyDataFrom(&source, activeOnly, quiet);
}

void VertexInterface::ChangeDeclaration(VertexDeclaration* declaration)
{
    const Guard hold(mLock);
    if (!mMemoryBuffer)
        return;
    // The hardware copy has the old layout and cannot serve the new declaration. An access still
    // open on it keeps its buffer through the reference in its LockRecord.
    mHardwareBuffer = nullptr;
    Ptr<VertexBuffer> changed(new MemoryVertexBuffer(declaration, mMemoryBuffer->GetMaxQuantity()));
    changed->SetQuantity(mMemoryBuffer->GetQuantity());
    // The old memory buffer and its declaration stay in place when the mapping fails, because
    // mMemoryBuffer is replaced only after it has succeeded.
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

// Runs with mLock already held by GetVertexAccess. The state of a record tells its stage: -1 when
// free, 0 while the lock is being taken, its own position once the lock is held; for the first
// record the last two coincide.
int32_t VertexInterface::AcquireLock(int32_t mode, int32_t usage, int32_t usageIndex, int32_t start, int32_t count,
                                     bool forceMemory)
{
    if (mFrozen)
        return -1;
    // The sum is formed in 64 bits, since a start near the int32 limit plus count would overflow
    // and slip past the test. The limit is the capacity, not the active count: with capacity 100,
    // start 90 admits a count of 10 and refuses 11.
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

    // A missing element counts as HINT_DEFAULT. Only the dynamic read-write and streaming hints
    // are told apart here; the other hints look alike to GoesToHardware.
    const VertexDeclaration* declaration = GetDeclaration();
    const int32_t hint = declaration != nullptr ? declaration->GetElementHintOf(usage, usageIndex) : 0;
    const bool toHardware = GoesToHardware(mode, forceMemory, hint == VertexDeclaration::HINT_DYNAMIC_READ_WRITE,
                                           hint == VertexDeclaration::HINT_STREAMING);
    VertexBuffer* buffer = LockCopy(toHardware, mode, true, [&](VertexBuffer& locked) {
        return locked.Lock(usage, usageIndex, start, count);
    });
    if (buffer == nullptr) {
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
    const Guard hold(mLock);
    const int32_t index = AcquireLock(mode, usage, usageIndex, start, count, forceMemory);
    if (index < 0)
        return nullptr;
    LockRecord& record = mLocks[index];
    VertexBuffer* buffer = record.buffer.Get();
    uint8_t* pointer = buffer->GetPointer(usage, usageIndex, start);
    const int32_t stride = buffer->GetStride(usage, usageIndex);
    // AcquireLock has already locked the buffer, so without a usable pointer or stride that lock
    // is undone and the record freed here, before mOpenAccessCount is raised.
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
    // Without a memory buffer the count is 0, even when a hardware buffer holds vertices.
    const int32_t count = mMemoryBuffer ? mMemoryBuffer->GetQuantity() : 0;
    return GetVertexAccess(mode, usage, usageIndex, 0, count, forceMemory);
}

void VertexInterface::ReleaseVertexAccess(VertexAccess* access)
{
    if (access == nullptr)
        return;
    const Guard hold(mLock);
    // Both values are read before the access is given back, because its contents cannot be relied
    // on afterwards.
    const VertexAccess::LockId lockId = access->GetLockId();
    const bool onMemory = access->IsMemory();
    if (!VertexAccess::ReleaseVertexAccess(access))
        return;
    if (lockId < static_cast<VertexAccess::LockId>(mLocks.GetQuantity())) {
        LockRecord& record = mLocks[static_cast<int32_t>(lockId)];
        // Record 2 is held only while its state is 2; a free one has -1, so a record already freed
        // is not unlocked again.
        if (record.state == static_cast<int32_t>(lockId)) {
            if (record.buffer)
                record.buffer->ReleaseLock(record.usage, record.usageIndex);
            record.buffer = nullptr;
            record.state = -1;
        }
    }
    CloseAccess(onMemory, true);
}

void VertexInterface::RenameBuffers()
{
    BufferPair<VertexBuffer>::RenameBuffers();
    if (GetName().IsEmpty() || !mMemoryBuffer)
        return;
    // An interface named "Hull-VI" gives its declaration the name "Hull-VI-VD".
    if (VertexDeclaration* declaration = mMemoryBuffer->GetDeclaration())
        declaration->SetName(GetName() + "-VD");
}

int32_t VertexInterface::GetMemoryUsed() const
{
    // The size difference covers the members of BufferPair as well as those of this class; the
    // vertex data in the buffers is not part of it.
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(VertexInterface) - sizeof(Object));
}

} // namespace Ro3
