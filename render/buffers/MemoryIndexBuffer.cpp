/*
 * Keeps indices as 32-bit integers in a shared array and reports four bytes per index of capacity
 * to the index-buffer memory counters. Lock checks a range without taking hold of anything, and
 * GetPointer then yields an address inside the array. On loading, the array's reference is read
 * first and resolved in Link, which must run before the indices can be used.
 */
#include "render/buffers/MemoryIndexBuffer.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MemoryIndexBuffer, "Ro3.MemoryIndexBuffer", IndexBuffer);
RO3_REGISTER_FACTORY(MemoryIndexBuffer);

MemoryIndexBuffer::MemoryIndexBuffer() : mCountedBytes(0) {}

MemoryIndexBuffer::MemoryIndexBuffer(int32_t hint, int32_t maxQuantity)
    : IndexBuffer(hint, maxQuantity), mCountedBytes(0)
{
    // Not an external array: the buffer saves its indices itself.
    mIndices = new IntArray(mMaxQuantity, new int32_t[static_cast<size_t>(mMaxQuantity)](), 0);
    mCountedBytes = int64_t(4) * mMaxQuantity;
    AddMemory(0, mCountedBytes);
}

MemoryIndexBuffer::MemoryIndexBuffer(int32_t maxQuantity) : MemoryIndexBuffer(0, maxQuantity) {}

MemoryIndexBuffer::~MemoryIndexBuffer() { AddMemory(0, -mCountedBytes); }

bool MemoryIndexBuffer::Lock(int32_t start, int32_t count)
{
    // The sum is taken in 64 bits, so a start near the 32-bit maximum cannot wrap round and pass.
    if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > mMaxQuantity)
        return false;
    return mIndices.Get() != nullptr || mMaxQuantity == 0;
}

uint8_t* MemoryIndexBuffer::GetPointer(int32_t start)
{
    // A start equal to the capacity is accepted and gives the address one past the last index.
    if (mIndices.Get() == nullptr || start < 0 || start > mMaxQuantity)
        return nullptr;
    return reinterpret_cast<uint8_t*>(mIndices->GetData() + start);
}

void MemoryIndexBuffer::Load(Stream& stream, StreamLink& link)
{
    IndexBuffer::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void MemoryIndexBuffer::Link(Stream& stream, StreamLink& link)
{
    IndexBuffer::Link(stream, link);
    link.LinkNext(stream, mIndices);
    // A missing array is accepted only at capacity 0; a longer array also passes.
    if (mIndices.Get() != nullptr ? mIndices->GetQuantity() < mMaxQuantity : mMaxQuantity > 0) {
        LogError("MemoryIndexBuffer::Link: '%s' holds fewer than %d indices", GetName().GetText(), mMaxQuantity);
        mIndices = nullptr;
        mMaxQuantity = 0;
        mQuantity = 0;
        mValid = false;
    }
    // Loading can change the capacity, so the old amount is taken back before the new one is
    // counted. A rejected array leaves 0 to count.
    AddMemory(0, -mCountedBytes);
    mCountedBytes = int64_t(4) * mMaxQuantity;
    AddMemory(0, mCountedBytes);
}

bool MemoryIndexBuffer::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!IndexBuffer::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mIndices.Get(), this, referenceText);
    return true;
}

void MemoryIndexBuffer::Save(Stream& stream)
{
    IndexBuffer::Save(stream);
    stream.WritePointer(mIndices.Get());
}

int32_t MemoryIndexBuffer::GetMemoryUsed() const { return IndexBuffer::GetMemoryUsed() + 4; }

int32_t MemoryIndexBuffer::GetDiskUsed(const Stream& stream) const { return IndexBuffer::GetDiskUsed(stream) + 4; }

} // namespace Ro3
