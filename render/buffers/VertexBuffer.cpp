/*
 * Holds what vertex buffers have in common: the declaration, the capacity and active count, the
 * memory counters and the stored record. Copying between buffers runs element by element:
 * CopyDataFrom pairs elements by usage and index, MapDataFrom by name, and both end in
 * CopyElement, which does the checks, locks and byte copying through the virtual lock methods.
 * Load reads the declaration's reference and the counts, and Link resolves the reference.
 * Throughout, the active count must lie between 0 and the capacity.
 */
#include "render/buffers/VertexBuffer.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(VertexBuffer, "Ro3.VertexBuffer", Object);

std::atomic<uint32_t> VertexBuffer::sMemory[MEMORY_KINDS] = {};

namespace {
// The declaration's reference, two counts and the shared byte.
const int32_t kVertexBufferRecordBytes = 13;

// Hints that mark an element as not readable by the CPU. CopyElement refuses such a source only if
// the buffer also reports write-only streams, which a buffer in system memory does not.
bool IsWriteOnlyHint(int32_t hint)
{
    return hint == VertexDeclaration::HINT_DYNAMIC_WRITE || hint == VertexDeclaration::HINT_STREAMING ||
           hint == VertexDeclaration::HINT_STATIC;
}
} // namespace

VertexBuffer::VertexBuffer()
    : mMaxQuantity(0), mQuantity(0), mShared(false), mValid(true), mOcclusionQueryEnabled(false)
{
}

// A negative capacity becomes 0, and the buffer starts with its full capacity active.
VertexBuffer::VertexBuffer(VertexDeclaration* declaration, int32_t maxQuantity)
    : mDeclaration(declaration), mMaxQuantity(maxQuantity > 0 ? maxQuantity : 0), mQuantity(mMaxQuantity),
      mShared(false), mValid(true), mOcclusionQueryEnabled(false)
{
}

VertexBuffer::~VertexBuffer() = default;

void VertexBuffer::SetQuantity(int32_t quantity)
{
    // At a capacity of 100, a request for 150 gives 100 and one for -5 gives 0. Storage is not
    // resized.
    mQuantity = quantity < 0 ? 0 : (quantity > mMaxQuantity ? mMaxQuantity : quantity);
}

uint32_t VertexBuffer::GetMemoryCounter(int32_t kind)
{
    return kind >= 0 && kind < MEMORY_KINDS ? sMemory[kind].load() : 0;
}

void VertexBuffer::AddMemory(int32_t kind, int64_t bytes)
{
    // A negative amount subtracts through unsigned wrap-around: -1200 becomes 4294966096, and
    // adding that to 5000 leaves 3800. The counters therefore hold totals modulo 2^32.
    if (kind >= 0 && kind < MEMORY_KINDS)
        sMemory[kind].fetch_add(static_cast<uint32_t>(bytes));
}

bool VertexBuffer::CopyDataFrom(VertexBuffer* source, bool useActive, bool quiet)
{
    return CopyAllElements(source, false, useActive, quiet);
}

bool VertexBuffer::CopyStreamFrom(VertexBuffer* source, int32_t usage, int32_t usageIndex, bool useActive,
                                  bool force)
{
    return CopyElement(source, usage, usageIndex, usageIndex, useActive, force, "VertexBuffer::CopyStreamFrom");
}

bool VertexBuffer::MapDataFrom(VertexBuffer* source, bool useActive, bool quiet)
{
    return CopyAllElements(source, true, useActive, quiet);
}

bool VertexBuffer::CopyAllElements(VertexBuffer* source, bool byName, bool useActive, bool quiet)
{
    // Both counts must agree before any element is tried; a mismatch returns false without a log
    // entry here.
    if (source == nullptr || source->GetMaxQuantity() != GetMaxQuantity() || source->GetQuantity() != GetQuantity())
        return false;
    VertexDeclaration* declaration = GetDeclaration();
    // Without a declaration there are no elements to fill, which counts as success.
    if (declaration == nullptr)
        return true;
    bool copied = true;
    for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i) {
        const int32_t usage = declaration->GetElementUsage(i);
        const int32_t usageIndex = declaration->GetElementUsageIndex(i);
        const bool done = byName ? MapStreamFrom(source, usage, usageIndex, declaration->GetElementName(i), useActive,
                                                 quiet)
                                 : CopyStreamFrom(source, usage, usageIndex, useActive, quiet);
        if (!done) {
            if (!quiet)
                LogInfo(byName ? "VertexBuffer::MapDataFrom: stream %d could not be copied"
                               : "VertexBuffer::CopyDataFrom: stream %d could not be copied",
                        i);
            // The loop goes on after a failure, so a false result can leave some elements copied
            // and others not.
            copied = false;
        }
    }
    return copied;
}

bool VertexBuffer::MapStreamFrom(VertexBuffer* source, int32_t usage, int32_t usageIndex, const String& name,
                                 bool useActive, bool force)
{
    // The caller's index is the fallback and stays in force when the name is empty or not found,
    // or the source has no declaration.
    int32_t sourceUsageIndex = usageIndex;
    VertexDeclaration* sourceDeclaration = source != nullptr ? source->GetDeclaration() : nullptr;
    if (sourceDeclaration != nullptr && !name.IsEmpty()) {
        const int32_t found = sourceDeclaration->FindElementByName(name);
        if (found < 0) {
            LogInfoTo(gLogRenderer2, "VertexBuffer::MapStreamFrom: name '%s' not found in source declaration",
                      name.GetText());
        } else if (sourceDeclaration->GetElementUsage(found) == usage) {
            // The same name may sit at another index in the source. If it has index 0 here and
            // index 2 there, source index 2 is copied into index 0.
            sourceUsageIndex = sourceDeclaration->GetElementUsageIndex(found);
        } else {
            // The name belongs to another usage in the source, so its index is not taken over; the
            // copy goes on with the caller's index.
            LogError("VertexBuffer::MapStreamFrom: error, name '%s' used for different semantic", name.GetText());
        }
    }
    return CopyElement(source, usage, usageIndex, sourceUsageIndex, useActive, force, "VertexBuffer::MapStreamFrom");
}

bool VertexBuffer::CopyElement(VertexBuffer* source, int32_t usage, int32_t usageIndex, int32_t sourceUsageIndex,
                               bool useActive, bool force, const char* caller)
{
    if (source == nullptr)
        return false;
    if (source->GetMaxQuantity() != GetMaxQuantity()) {
        LogError("%s: buffer max quantities differ", caller);
        return false;
    }
    if (source->GetQuantity() != GetQuantity()) {
        LogError("%s: buffer active quantities differ", caller);
        return false;
    }
    VertexDeclaration* sourceDeclaration = source->GetDeclaration();
    const int32_t sourceElement =
        sourceDeclaration != nullptr ? sourceDeclaration->FindElement(usage, sourceUsageIndex) : -1;
    // An element the source lacks is not a failure: the destination keeps its present contents and
    // true is returned.
    if (sourceElement < 0)
        return true;
    if (IsWriteOnlyHint(sourceDeclaration->GetElementHint(sourceElement)) && source->HasWriteOnlyStreams() &&
        !force) {
        LogError("%s: can not read from write-only or static buffer", caller);
        return false;
    }
    VertexDeclaration* declaration = GetDeclaration();
    const int32_t type = sourceDeclaration->GetElementType(sourceElement);
    // Bytes are copied without conversion, so both elements must have the same type. This also
    // rules out a destination without a declaration.
    if (declaration == nullptr || declaration->GetElementTypeOf(usage, usageIndex) != type) {
        LogError("%s: types differ", caller);
        return false;
    }
    if (!source->Lock(usage, sourceUsageIndex)) {
        LogError("%s: source stream could not be locked", caller);
        return false;
    }
    if (!Lock(usage, usageIndex)) {
        // The source is already locked here, so each failure from this point on must release it
        // before returning.
        source->ReleaseLock(usage, sourceUsageIndex);
        LogError("%s: destination stream could not be locked", caller);
        return false;
    }
    const uint8_t* from = source->GetPointer(usage, sourceUsageIndex, 0);
    uint8_t* to = GetPointer(usage, usageIndex, 0);
    if (from == nullptr || to == nullptr) {
        ReleaseLock(usage, usageIndex);
        source->ReleaseLock(usage, sourceUsageIndex);
        LogError(from == nullptr ? "%s: no source stream pointer" : "%s: no destination stream pointer", caller);
        return false;
    }
    // Capacities and active counts were found equal above, so either choice fits both buffers.
    const int32_t count = useActive ? GetQuantity() : GetMaxQuantity();
    const int32_t size = VertexDeclaration::GetTypeSize(type);
    const int32_t fromStride = source->GetStride(usage, sourceUsageIndex);
    const int32_t toStride = GetStride(usage, usageIndex);
    // Equal strides alone would not do: both must equal the element size, or the block would
    // include bytes of other elements. With a size of 12 and a source stride of 32, element 2 is
    // read from byte 64 instead.
    if (fromStride == size && toStride == size) {
        std::memmove(to, from, static_cast<size_t>(count) * static_cast<size_t>(size));
    } else {
        for (int32_t i = 0; i < count; ++i)
            std::memmove(to + static_cast<ptrdiff_t>(i) * toStride, from + static_cast<ptrdiff_t>(i) * fromStride,
                         static_cast<size_t>(size));
    }
    ReleaseLock(usage, usageIndex);
    source->ReleaseLock(usage, sourceUsageIndex);
    return true;
}

void VertexBuffer::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    // The reference is only noted here, as an id; mDeclaration is not set until Link. Derived
    // classes add their own ids after this one and must link in the same order.
    link.Add(id);
    int32_t maxQuantity = 0;
    int32_t quantity = 0;
    stream.Read4(maxQuantity);
    stream.Read4(quantity);
    uint8_t shared = 0;
    stream.ReadBytes(1, &shared);
    if (stream.HasLoadFailed())
        return;
    // Checked before the members are assigned, so bad counts do not get into the buffer. Failing
    // the stream also makes derived Load methods stop after calling this one.
    if (maxQuantity < 0 || quantity < 0 || quantity > maxQuantity) {
        LogError("VertexBuffer::Load: %d active vertices of %d", quantity, maxQuantity);
        stream.FailLoad();
        return;
    }
    mMaxQuantity = maxQuantity;
    mQuantity = quantity;
    mShared = shared != 0;
}

void VertexBuffer::Link(Stream& stream, StreamLink& link)
{
    Object::Link(stream, link);
    link.LinkNext(stream, mDeclaration);
}

bool VertexBuffer::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Object::Register(stream, owner, referenceText))
        return false;
    // Reached only when the base class accepted the object, so a refused registration does not go
    // on to the declaration.
    stream.RegisterReference(mDeclaration.Get(), this, referenceText);
    return true;
}

void VertexBuffer::Save(Stream& stream)
{
    Object::Save(stream);
    // The order and widths must match Load: reference, capacity, active count, then the shared
    // flag as a single byte of 0 or 1.
    stream.WritePointer(mDeclaration.Get());
    stream.Write4(mMaxQuantity);
    stream.Write4(mQuantity);
    const uint8_t shared = mShared ? 1 : 0;
    stream.WriteBytes(1, &shared);
}

int32_t VertexBuffer::GetMemoryUsed() const { return Object::GetMemoryUsed() + 16; }

int32_t VertexBuffer::GetDiskUsed(const Stream& stream) const
{
    // The 13 bytes are 4 for the reference, 4 for each of the two counts and 1 for the flag. A
    // change to Save must be matched in this constant.
    return Object::GetDiskUsed(stream) + kVertexBufferRecordBytes;
}

} // namespace Ro3
