/*
 * Implements the part of an index buffer that does not depend on where the indices live: counts,
 * stored record, memory counters and copying between buffers. The copy works through the virtual
 * lock, pointer, stride and size methods, so source and target may be different kinds of buffer.
 * The record holds the counts, hint and shared flag but no index data.
 */
#include "render/buffers/IndexBuffer.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(IndexBuffer, "Ro3.IndexBuffer", Object);

// Shared by all index buffers, hence atomic.
std::atomic<uint32_t> IndexBuffer::sMemory[3] = {};

namespace {
// Three 4-byte integers and the one-byte shared flag; must follow any change to Save.
const int32_t kRecordBytes = 13;
} // namespace

IndexBuffer::IndexBuffer() : mMaxQuantity(0), mQuantity(0), mShared(false), mValid(true), mHint(0) {}

// A negative capacity becomes 0, and a new buffer starts with its whole capacity active. The
// active count is read from mMaxQuantity, which works because that member is declared first.
IndexBuffer::IndexBuffer(int32_t hint, int32_t maxQuantity)
    : mMaxQuantity(std::max(maxQuantity, 0)), mQuantity(mMaxQuantity), mShared(false), mValid(true), mHint(hint)
{
}

IndexBuffer::~IndexBuffer() = default;

void IndexBuffer::SetQuantity(int32_t quantity) { mQuantity = std::clamp(quantity, 0, mMaxQuantity); }

uint32_t IndexBuffer::GetMemoryCounter(int32_t kind) { return kind >= 0 && kind < 3 ? sMemory[kind].load() : 0; }

void IndexBuffer::AddMemory(int32_t kind, int64_t bytes)
{
    // A negative byte count subtracts through unsigned wraparound: -16 becomes 4294967280, and
    // adding that lowers the counter by 16.
    if (kind >= 0 && kind < 3)
        sMemory[kind].fetch_add(static_cast<uint32_t>(bytes));
}

bool IndexBuffer::CopyDataFrom(IndexBuffer* source, bool useActive)
{
    if (source == nullptr)
        return false;
    int32_t count = useActive ? GetQuantity() : GetMaxQuantity();
    // A smaller source must not be read past its end.
    count = std::min(count, source->GetMaxQuantity());
    const bool sourceLocked = source->Lock(0, count);
    const bool locked = Lock(0, count);
    // Both locks are tried before either is judged, so the one that succeeded has to be released
    // here.
    if (!sourceLocked || !locked) {
        LogError("IndexBuffer::CopyDataFrom(), could not obtain lock");
        if (sourceLocked)
            source->ReleaseLock();
        if (locked)
            ReleaseLock();
        return false;
    }
    const uint8_t* from = source->GetPointer(0);
    uint8_t* to = GetPointer(0);
    // With nothing to copy or no pointer the copy is skipped, yet the method still returns true;
    // false means a null source or a failed lock.
    if (from != nullptr && to != nullptr && count > 0) {
        const int32_t fromSize = source->GetIndexSize();
        const int32_t toSize = GetIndexSize();
        const int32_t fromStride = source->GetStride();
        const int32_t toStride = GetStride();
        if (fromSize == toSize && fromStride == toStride && fromStride == fromSize) {
            // Tightly packed indices of equal size can move as one block.
            std::memmove(to, from, static_cast<size_t>(count) * static_cast<size_t>(toSize));
        } else {
            // Little-endian: the low half of a 32-bit index comes first.
            const size_t size = static_cast<size_t>(std::min(fromSize, toSize));
            for (int32_t i = 0; i < count; ++i)
                std::memmove(to + static_cast<intptr_t>(i) * toStride, from + static_cast<intptr_t>(i) * fromStride,
                             size);
        }
    }
    source->ReleaseLock();
    ReleaseLock();
    return true;
}

void IndexBuffer::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t maxQuantity = 0;
    int32_t quantity = 0;
    int32_t hint = 0;
    uint8_t shared = 0;
    stream.Read4(maxQuantity);
    stream.Read4(quantity);
    stream.Read4(hint);
    stream.ReadBytes(1, &shared);
    if (stream.HasLoadFailed())
        return;
    // Checked before any member is assigned, so a rejected record leaves the buffer's counts and
    // hint as they were.
    if (maxQuantity < 0 || quantity < 0 || quantity > maxQuantity || hint < 0 || hint >= HINT_COUNT) {
        LogError("IndexBuffer::Load: %d active indices of %d, hint %d", quantity, maxQuantity, hint);
        stream.FailLoad();
        return;
    }
    mMaxQuantity = maxQuantity;
    mQuantity = quantity;
    mHint = hint;
    mShared = shared != 0;
}

void IndexBuffer::Save(Stream& stream)
{
    Object::Save(stream);
    stream.Write4(mMaxQuantity);
    stream.Write4(mQuantity);
    stream.Write4(mHint);
    const uint8_t shared = mShared ? 1 : 0;
    stream.WriteBytes(1, &shared);
}

int32_t IndexBuffer::GetMemoryUsed() const { return Object::GetMemoryUsed() + 16; }

int32_t IndexBuffer::GetDiskUsed(const Stream& stream) const { return Object::GetDiskUsed(stream) + kRecordBytes; }

} // namespace Ro3
