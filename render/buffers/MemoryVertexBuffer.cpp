/*
 * Stores vertices in main memory with one tightly packed byte stream per declaration element. Two
 * tables, indexed by usage and usage index, lead from an element to its stream and size; locks,
 * pointers and strides go through them. BuildTables fills the tables for both a constructed and a
 * loaded buffer, and MakeEmpty must have reset them to -1 beforehand. A loaded buffer gets its
 * streams in Load but is usable only after Link, when the declaration is resolved.
 */
#include "render/buffers/MemoryVertexBuffer.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <limits>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MemoryVertexBuffer, "Ro3.MemoryVertexBuffer", VertexBuffer);
RO3_REGISTER_FACTORY(MemoryVertexBuffer);

MemoryVertexBuffer::MemoryVertexBuffer() : mStreamCount(0), mCountedBytes(0)
{
    MakeEmpty();
    // MakeEmpty clears the flag, so it is set again here: a buffer without a declaration or
    // streams counts as valid.
    mValid = true;
}

MemoryVertexBuffer::MemoryVertexBuffer(VertexDeclaration* declaration, int32_t maxQuantity)
    : VertexBuffer(declaration, maxQuantity), mStreamCount(0), mCountedBytes(0)
{
    MakeEmpty();
    const int32_t elements = declaration != nullptr ? declaration->GetElementQuantity() : 0;
    for (int32_t i = 0; i < elements; ++i) {
        // The product is formed in 64 bits before the limit check. For example, 200,000,000
        // vertices of a 12-byte type need 2,400,000,000 bytes, above the limit of 2,147,483,647,
        // and the buffer is emptied.
        const int64_t bytes = static_cast<int64_t>(VertexDeclaration::GetTypeSize(declaration->GetElementType(i))) *
                              mMaxQuantity;
        if (bytes > std::numeric_limits<int32_t>::max()) {
            LogError("MemoryVertexBuffer::MemoryVertexBuffer: %d vertices do not fit", mMaxQuantity);
            MakeEmpty();
            return;
        }
        mStreams.emplace_back(static_cast<size_t>(bytes), uint8_t(0));
    }
    // BuildTables has already emptied the buffer on failure. Returning here leaves mCountedBytes
    // at 0, so the destructor takes nothing off the counter.
    if (!BuildTables())
        return;
    mCountedBytes = CountedBytes();
    AddMemory(MEMORY_MAIN, mCountedBytes);
}

MemoryVertexBuffer::~MemoryVertexBuffer() { AddMemory(MEMORY_MAIN, -mCountedBytes); }

void MemoryVertexBuffer::MakeEmpty()
{
    // -1 marks an element as missing. It cannot be 0, which is a real stream index.
    for (auto& row : mStreamOfElement)
        for (int32_t& entry : row)
            entry = -1;
    for (auto& row : mElementSize)
        for (int32_t& entry : row)
            entry = -1;
    mStreams.clear();
    mStreamCount = 0;
    mValid = false;
}

bool MemoryVertexBuffer::BuildTables()
{
    VertexDeclaration* declaration = mDeclaration.Get();
    const int32_t elements = declaration != nullptr ? declaration->GetElementQuantity() : 0;
    // Streams and elements pair up by position, so their numbers must agree first. Without a
    // declaration, zero streams match zero elements and the result is valid.
    if (static_cast<int32_t>(mStreams.size()) != elements) {
        MakeEmpty();
        return false;
    }
    for (int32_t i = 0; i < elements; ++i) {
        const int32_t usage = declaration->GetElementUsage(i);
        const int32_t usageIndex = declaration->GetElementUsageIndex(i);
        const int32_t type = declaration->GetElementType(i);
        // This must come before the table accesses below, since usage and usageIndex serve as
        // array indices there.
        if (!VertexDeclaration::IsValidElement(type, usage, usageIndex, declaration->GetElementHint(i))) {
            MakeEmpty();
            return false;
        }
        const int64_t bytes = static_cast<int64_t>(VertexDeclaration::GetTypeSize(type)) * mMaxQuantity;
        // The size must match exactly, because GetPointer relies on mMaxQuantity elements being
        // present. With 100 vertices, a 12-byte type needs a stream of 1200 bytes.
        if (static_cast<int64_t>(mStreams[i].size()) != bytes) {
            MakeEmpty();
            return false;
        }
        // A repeated element keeps its first stream, as FindElement does.
        if (mStreamOfElement[usage][usageIndex] < 0) {
            mStreamOfElement[usage][usageIndex] = i;
            mElementSize[usage][usageIndex] = VertexDeclaration::GetTypeSize(type);
        }
    }
    mStreamCount = elements;
    mValid = true;
    return true;
}

int64_t MemoryVertexBuffer::CountedBytes() const
{
    int64_t bytes = 0;
    for (const auto& stream : mStreams)
        bytes += static_cast<int64_t>(stream.size());
    return bytes;
}

int32_t MemoryVertexBuffer::ElementStream(int32_t usage, int32_t usageIndex) const
{
    // Callers may pass arbitrary values, so the range is checked before indexing; out of range
    // reads as missing.
    if (usage < 0 || usage >= VertexDeclaration::MAX_USAGE || usageIndex < 0 ||
        usageIndex >= VertexDeclaration::MAX_USAGE)
        return -1;
    return mStreamOfElement[usage][usageIndex];
}

bool MemoryVertexBuffer::Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count)
{
    if (ElementStream(usage, usageIndex) < 0)
        return false;
    // Only the range is checked and no state is kept, which is why ReleaseLock has nothing to
    // undo.
    return start >= 0 && count >= 0 && static_cast<int64_t>(start) + count <= mMaxQuantity;
}

bool MemoryVertexBuffer::Lock(int32_t usage, int32_t usageIndex) { return ElementStream(usage, usageIndex) >= 0; }

void MemoryVertexBuffer::ReleaseLock(int32_t /*usage*/, int32_t /*usageIndex*/) {}

uint8_t* MemoryVertexBuffer::GetPointer(int32_t usage, int32_t usageIndex, int32_t start)
{
    const int32_t stream = ElementStream(usage, usageIndex);
    // A start equal to the capacity passes and yields the end of the stream, which must not be
    // read or written.
    if (stream < 0 || start < 0 || start > mMaxQuantity)
        return nullptr;
    return mStreams[stream].data() + static_cast<size_t>(start) * mElementSize[usage][usageIndex];
}

int32_t MemoryVertexBuffer::GetStride(int32_t usage, int32_t usageIndex)
{
    return ElementStream(usage, usageIndex) < 0 ? -1 : mElementSize[usage][usageIndex];
}

int32_t MemoryVertexBuffer::GetStreamStride(int32_t /*stream*/) { return 0; }

bool MemoryVertexBuffer::EnableOcclusionQuery(bool enable)
{
    mOcclusionQueryEnabled = enable;
    return false;
}

bool MemoryVertexBuffer::OcclusionQueryResult(bool /*wait*/, int32_t& count)
{
    count = 0;
    return false;
}

void MemoryVertexBuffer::Load(Stream& stream, StreamLink& link)
{
    VertexBuffer::Load(stream, link);
    MakeEmpty();
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t streams = 0;
    if (!stream.ReadCount(streams, 4, "MemoryVertexBuffer stream"))
        return;
    // Streams are collected locally and swapped in only when all have been read, so a failure part
    // way leaves the buffer empty. mStreamCount stays 0 until Link calls BuildTables.
    std::vector<std::vector<uint8_t>> loaded;
    loaded.reserve(static_cast<size_t>(streams));
    for (int32_t i = 0; i < streams; ++i) {
        int32_t bytes = 0;
        if (!stream.ReadCount(bytes, 1, "MemoryVertexBuffer stream byte"))
            return;
        loaded.emplace_back(static_cast<size_t>(bytes));
        stream.ReadBytes(bytes, loaded.back().data());
        if (stream.HasLoadFailed())
            return;
    }
    mStreams.swap(loaded);
}

void MemoryVertexBuffer::Link(Stream& stream, StreamLink& link)
{
    VertexBuffer::Link(stream, link);
    // The base Link has to come first: it resolves the declaration that the streams are checked
    // against.
    if (!BuildTables()) {
        LogError("MemoryVertexBuffer::Link: '%s' does not match its declaration", GetName().GetText());
        return;
    }
    // Replaces the amount counted earlier, 0 for a buffer made by the default constructor, so that
    // the destructor later subtracts exactly what was added.
    AddMemory(MEMORY_MAIN, -mCountedBytes);
    mCountedBytes = CountedBytes();
    AddMemory(MEMORY_MAIN, mCountedBytes);
}

void MemoryVertexBuffer::Save(Stream& stream)
{
    VertexBuffer::Save(stream);
    stream.Write4(mStreamCount);
    for (int32_t i = 0; i < mStreamCount; ++i) {
        stream.Write4(static_cast<int32_t>(mStreams[i].size()));
        stream.WriteBytes(static_cast<int32_t>(mStreams[i].size()), mStreams[i].data());
    }
}

int32_t MemoryVertexBuffer::GetMemoryUsed() const
{
    return VertexBuffer::GetMemoryUsed() + static_cast<int32_t>(sizeof(MemoryVertexBuffer) - sizeof(VertexBuffer)) +
           static_cast<int32_t>(CountedBytes());
}

int32_t MemoryVertexBuffer::GetDiskUsed(const Stream& stream) const
{
    // Mirrors Save: four bytes for the stream count, then four plus the contents per stream. Two
    // streams of 1200 and 800 bytes add 4 + 1204 + 804 = 2012.
    int32_t bytes = VertexBuffer::GetDiskUsed(stream) + 4;
    for (int32_t i = 0; i < mStreamCount; ++i)
        bytes += 4 + static_cast<int32_t>(mStreams[i].size());
    return bytes;
}

} // namespace Ro3
