/*
 * Lays a mesh's vertex elements out in Direct3D 9 streams and manages their locking and an
 * occlusion query. The constructor groups elements by hint, builds the declaration, then creates
 * one buffer per stream; only if all of that works is the object valid and counted. Lock,
 * GetPointer and ReleaseLock are called in that order, and each finds its stream from usage and
 * usage index through tables filled at construction. Elements that share a stream therefore share
 * its lock count and pointer. The switch that turns queries off, the waiting limit and the live
 * count are shared by all buffers.
 */
#include "render/dx9/Dx9VertexBuffer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DQuery9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "render/dx9/Dx9Tables.h"

#include <algorithm>
#include <chrono>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Dx9VertexBuffer, "Ro3.Dx9VertexBuffer", VertexBuffer);
RO3_REGISTER_FACTORY(Dx9VertexBuffer);

namespace {

// Cleared when a waiting query times out; from then on OcclusionQueryResult of every buffer
// returns false at once, with a count of -1.
std::atomic<bool> gDx9QueriesWork{true};
std::atomic<int32_t> gDx9VertexBuffers{0};
std::atomic<int64_t> gDx9QueryGiveUpMicroseconds{5000000};

// How a stream of one hint is created, and which memory counter its bytes go to; a memoryKind of
// -1 leaves the stream out of the counters.
struct Dx9HintEntry {
    uint32_t usage;
    D3DPOOL pool;
    int32_t memoryKind;
};

// By vertex hint: default, dynamic read-write, dynamic write, streaming, static.
const Dx9HintEntry kDx9Hints[] = {
    {0, D3DPOOL_DEFAULT, -1},
    {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, VertexBuffer::MEMORY_MAIN},
    {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, VertexBuffer::MEMORY_AGP},
    {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, VertexBuffer::MEMORY_AGP},
    {D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, VertexBuffer::MEMORY_GRAPHICS},
};

// A hint out of range gets the default entry, matching the constructor, which files such elements
// under hint 0.
const Dx9HintEntry& HintEntryOf(int32_t hint)
{
    return hint >= 0 && hint < VertexDeclaration::HINT_COUNT ? kDx9Hints[hint] : kDx9Hints[0];
}

} // namespace

bool Dx9VertexBuffer::OcclusionQueriesWork() { return gDx9QueriesWork.load(); }
void Dx9VertexBuffer::SetOcclusionQueriesWorkForTesting(bool work) { gDx9QueriesWork.store(work); }
void Dx9VertexBuffer::SetQueryGiveUpSecondsForTesting(double seconds)
{
    // Seconds become whole microseconds: 0.5 is stored as 500000.
    gDx9QueryGiveUpMicroseconds.store(static_cast<int64_t>(seconds * 1e6));
}
int32_t Dx9VertexBuffer::GetLiveCount() { return gDx9VertexBuffers.load(); }

// The arrays have no initializers in the class, so both constructors must call this before
// anything reads them. An entry of -1 marks a usage or element that is absent, which the lookups
// rely on.
void Dx9VertexBuffer::ClearTables()
{
    for (auto& row : mElementOfUsage)
        for (int32_t& element : row)
            element = -1;
    for (int32_t i = 0; i < MAX_STREAMS; ++i) {
        mLockedData[i] = nullptr;
        mLockCount[i] = 0;
        mLastLockFlags[i] = 0;
        mStreamStride[i] = 0;
        mStreamHint[i] = 0;
        mDiscardedThisDraw[i] = false;
    }
    for (int32_t i = 0; i < MAX_ELEMENTS; ++i) {
        mStreamOfElement[i] = -1;
        mOffsetOfElement[i] = 0;
    }
}

Dx9VertexBuffer::Dx9VertexBuffer()
{
    ClearTables();
    mValid = false;
}

Dx9VertexBuffer::Dx9VertexBuffer(VertexDeclaration* declaration, int32_t capacity, IDirect3DDevice9* device,
                                 int32_t maxVertices)
    : VertexBuffer(declaration, capacity)
{
    ClearTables();
    // Valid only once every step below has worked.
    mValid = false;
    // Every early return leaves mCounted false, so the destructor takes nothing from the live
    // count or the memory counters.
    if (declaration == nullptr || device == nullptr || capacity < 0)
        return;
    if (capacity > maxVertices) {
        LogErrorTo(gLogRenderer2, "Dx9VertexBuffer: Error, primitive count too high %d > %d", capacity, maxVertices);
        return;
    }
    D3DCAPS9 caps;
    device->GetDeviceCaps(caps);
    const int32_t elements = declaration->GetElementQuantity();
    if (elements > MAX_ELEMENTS)
        return;
    bool hintUsed[VertexDeclaration::HINT_COUNT] = {};
    for (int32_t i = 0; i < elements; ++i) {
        int32_t usage = 0, type = 0, usageIndex = 0, hint = 0;
        declaration->GetElement(i, usage, type, usageIndex, hint);
        // Both values index the 16 by 16 table mElementOfUsage, so one bad element rejects the
        // whole declaration before anything is written there.
        if (usage < 0 || usage >= 16 || usageIndex < 0 || usageIndex >= 16)
            return;
        hintUsed[hint >= 0 && hint < VertexDeclaration::HINT_COUNT ? hint : 0] = true;
    }
    int32_t needed = 0;
    for (bool used : hintUsed)
        needed += used ? 1 : 0;
    // Appends an element at the current end of a stream: the stride so far is the element's
    // offset, and then grows by its size. A 12-byte position followed by 8-byte texture
    // coordinates get offsets 0 and 12 and leave a stride of 20.
    const auto addElement = [this, declaration](int32_t i, int32_t stream) {
        int32_t usage = 0, type = 0, usageIndex = 0, hint = 0;
        declaration->GetElement(i, usage, type, usageIndex, hint);
        D3DVERTEXELEMENT9 element;
        element.Stream = static_cast<uint16_t>(stream);
        element.Offset = static_cast<uint16_t>(mStreamStride[stream]);
        element.Type = Dx9Tables::DeclType(type);
        element.Method = D3DDECLMETHOD_DEFAULT;
        element.Usage = Dx9Tables::DeclUsage(usage);
        // Both colours are Direct3D colours; the second is told from the
        // first by its index, as the specular colour 1 is.
        element.UsageIndex = static_cast<uint8_t>(
            usage == VertexDeclaration::USAGE_SECONDARY_COLOR ? std::min(usageIndex + 1, 15) : usageIndex);
        mElements.push_back(element);
        mStreamOfElement[i] = stream;
        mOffsetOfElement[i] = mStreamStride[stream];
        // Keyed by the engine's own usage index, not the raised one given to Direct3D, so callers
        // look up a secondary colour by its declared index.
        mElementOfUsage[usage][usageIndex] = i;
        mStreamStride[stream] += VertexDeclaration::GetTypeSize(type);
    };
    // One stream per hint in use, numbered in hint order. With static positions and streaming
    // colours two streams are needed: the colours go to stream 0 and the positions to stream 1,
    // because the streaming hint comes first.
    if (caps.MaxStreams >= static_cast<uint32_t>(needed)) {
        for (int32_t hint = 0; hint < VertexDeclaration::HINT_COUNT; ++hint) {
            if (!hintUsed[hint])
                continue;
            for (int32_t i = 0; i < elements; ++i) {
                int32_t usage = 0, type = 0, usageIndex = 0, elementHint = 0;
                declaration->GetElement(i, usage, type, usageIndex, elementHint);
                if (elementHint < 0 || elementHint >= VertexDeclaration::HINT_COUNT)
                    elementHint = 0;
                if (elementHint == hint)
                    addElement(i, mStreamCount);
            }
            // The count is raised only after all elements of this hint are placed, so until then
            // it is the number of the stream being filled.
            mStreamHint[mStreamCount] = hint;
            ++mStreamCount;
        }
    } else if (caps.MaxStreams == 1) {
        for (int32_t i = 0; i < elements; ++i)
            addElement(i, 0);
        // The single stream counts as static whatever its elements asked for, so Lock does not use
        // the discard flags on it.
        mStreamHint[0] = VertexDeclaration::HINT_STATIC;
        mStreamCount = elements > 0 ? 1 : 0;
    }
    // Direct3D finds the end of the array by this marker, so mElements holds one entry more than
    // the declaration has elements.
    mElements.push_back(D3DDECL_END());
    HRESULT result = device->CreateVertexDeclaration(mElements.data(), &mDeclarationObject);
    if (Failed(result)) {
        LogErrorTo(gLogRenderer2, "Dx9VertexBuffer:: CreateVertexDeclaration failed: %d", static_cast<int>(result));
        mDeclarationObject = nullptr;
        return;
    }
    for (int32_t stream = 0; stream < mStreamCount; ++stream) {
        const Dx9HintEntry& entry = HintEntryOf(mStreamHint[stream]);
        IDirect3DVertexBuffer9* buffer = nullptr;
        result = device->CreateVertexBuffer(static_cast<uint32_t>(mStreamStride[stream]) * static_cast<uint32_t>(capacity),
                                            entry.usage, 0, entry.pool, &buffer);
        if (Failed(result) || buffer == nullptr) {
            LogErrorTo(gLogRenderer2, "Dx9VertexBuffer:: CreateVertexBuffer failed: %d", static_cast<int>(result));
            // Frees the declaration and the buffers made for earlier streams; memory has not been
            // counted yet, so there is nothing to subtract.
            ReleaseHWResources();
            return;
        }
        mStreamBuffers.push_back(buffer);
    }
    for (int32_t stream = 0; stream < mStreamCount; ++stream) {
        const int32_t kind = HintEntryOf(mStreamHint[stream]).memoryKind;
        if (kind >= 0)
            VertexBuffer::AddMemory(kind, static_cast<int64_t>(mStreamStride[stream]) * capacity);
    }
    // A device without occlusion queries still gets a valid buffer; EnableOcclusionQuery then
    // reports the failure.
    if (Failed(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &mQuery)))
        mQuery = nullptr;
    ++gDx9VertexBuffers;
    mCounted = true;
    mValid = true;
}

Dx9VertexBuffer::~Dx9VertexBuffer()
{
    // Subtracts exactly what the constructor added. Strides and hints survive ReleaseHWResources,
    // so the sums still match if the resources were released earlier.
    if (mCounted) {
        for (int32_t stream = 0; stream < mStreamCount; ++stream) {
            const int32_t kind = HintEntryOf(mStreamHint[stream]).memoryKind;
            if (kind >= 0)
                VertexBuffer::AddMemory(kind, -static_cast<int64_t>(mStreamStride[stream]) * GetMaxQuantity());
        }
        --gDx9VertexBuffers;
    }
    ReleaseHWResources();
}

Dx9VertexBuffer* Dx9VertexBuffer::Of(VertexBuffer* buffer)
{
    return buffer != nullptr && buffer->IsDerived(TYPE) ? static_cast<Dx9VertexBuffer*>(buffer) : nullptr;
}

int32_t Dx9VertexBuffer::ElementOf(int32_t usage, int32_t usageIndex) const
{
    if (usage < 0 || usage >= 16 || usageIndex < 0 || usageIndex >= 16)
        return -1;
    return mElementOfUsage[usage][usageIndex];
}

int32_t Dx9VertexBuffer::GetStreamOf(int32_t usage, int32_t usageIndex) const
{
    const int32_t element = ElementOf(usage, usageIndex);
    return element >= 0 ? mStreamOfElement[element] : -1;
}

int32_t Dx9VertexBuffer::GetOffsetOf(int32_t usage, int32_t usageIndex) const
{
    const int32_t element = ElementOf(usage, usageIndex);
    return element >= 0 ? mOffsetOfElement[element] : -1;
}

int32_t Dx9VertexBuffer::GetStreamHint(int32_t stream) const
{
    return stream >= 0 && stream < mStreamCount ? mStreamHint[stream] : -1;
}

IDirect3DVertexBuffer9* Dx9VertexBuffer::GetStreamBuffer(int32_t stream) const
{
    // Bounded by the buffer list, not the stream count, because ReleaseHWResources empties the
    // list but leaves the count.
    return stream >= 0 && stream < static_cast<int32_t>(mStreamBuffers.size()) ? mStreamBuffers[stream] : nullptr;
}

int32_t Dx9VertexBuffer::GetLockCount(int32_t stream) const
{
    return stream >= 0 && stream < MAX_STREAMS ? mLockCount[stream] : 0;
}

uint32_t Dx9VertexBuffer::GetLastLockFlags(int32_t stream) const
{
    return stream >= 0 && stream < MAX_STREAMS ? mLastLockFlags[stream] : 0;
}

bool Dx9VertexBuffer::Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count)
{
    const int32_t stream = GetStreamOf(usage, usageIndex);
    // The sum is taken in 64 bits so that a large start and count cannot overflow and pass the
    // range check.
    if (stream < 0 || start < 0 || count < 0 || static_cast<int64_t>(start) + count > GetMaxQuantity())
        return false;
    IDirect3DVertexBuffer9* buffer = GetStreamBuffer(stream);
    if (buffer == nullptr) {
        LogError("Dx9VertexBuffer::Lock failed, buffer does not exist");
        return false;
    }
    // A nested lock only raises the count; the pointer and flags of the outer lock stay in force.
    if (mLockCount[stream]++ > 0)
        return true;
    uint32_t flags = 0;
    // Discard hands out fresh memory while the device may still read the old contents. A second
    // full lock before ClearDiscards must not discard again, or the data just written would be
    // lost, so it asks for no overwrite. Partial locks and other hints pass no flags.
    if (mStreamHint[stream] == VertexDeclaration::HINT_STREAMING && start == 0 && count == GetMaxQuantity()) {
        flags = mDiscardedThisDraw[stream] ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
        mDiscardedThisDraw[stream] = true;
    }
    mLastLockFlags[stream] = flags;
    // The whole stream is locked, so that pointers count from its start
    // whatever range was asked for.
    void* data = nullptr;
    if (Failed(buffer->Lock(0, 0, &data, flags))) {
        LogError("Dx9VertexBuffer::Lock: directx locking operation failed");
        // Takes back the count raised above, so the next attempt really locks again instead of
        // passing as nested.
        --mLockCount[stream];
        return false;
    }
    mLockedData[stream] = static_cast<uint8_t*>(data);
    return true;
}

bool Dx9VertexBuffer::Lock(int32_t usage, int32_t usageIndex)
{
    return Lock(usage, usageIndex, 0, GetMaxQuantity());
}

void Dx9VertexBuffer::ReleaseLock(int32_t usage, int32_t usageIndex)
{
    const int32_t stream = GetStreamOf(usage, usageIndex);
    if (stream < 0 || mLockCount[stream] < 1)
        return;
    // Only the release matching the outermost lock unlocks the buffer.
    if (--mLockCount[stream] > 0)
        return;
    if (IDirect3DVertexBuffer9* buffer = GetStreamBuffer(stream)) {
        const HRESULT result = buffer->Unlock();
        if (Failed(result))
            LogErrorTo(gLogRenderer2, "Dx9VertexBuffer::ReleaseLock unlock failed: %d", static_cast<int>(result));
    }
    mLockedData[stream] = nullptr;
}

// Gives the address of one element of vertex start, or null while its stream is not locked. With
// stride 20 and offset 12, vertex 3 lies 72 bytes into the stream. A start equal to the capacity
// is accepted and points past the last vertex.
uint8_t* Dx9VertexBuffer::GetPointer(int32_t usage, int32_t usageIndex, int32_t start)
{
    const int32_t element = ElementOf(usage, usageIndex);
    if (element < 0 || start < 0 || start > GetMaxQuantity())
        return nullptr;
    const int32_t stream = mStreamOfElement[element];
    if (stream < 0 || mLockedData[stream] == nullptr)
        return nullptr;
    return mLockedData[stream] + static_cast<ptrdiff_t>(start) * mStreamStride[stream] + mOffsetOfElement[element];
}

int32_t Dx9VertexBuffer::GetStride(int32_t usage, int32_t usageIndex)
{
    const int32_t stream = GetStreamOf(usage, usageIndex);
    return stream >= 0 ? mStreamStride[stream] : 0;
}

int32_t Dx9VertexBuffer::GetStreamStride(int32_t stream)
{
    return stream >= 0 && stream < mStreamCount ? mStreamStride[stream] : 0;
}

// Ends outstanding locks before letting the buffers go. Pointers are nulled and the list emptied,
// so a second call, such as the destructor's, finds nothing to release.
bool Dx9VertexBuffer::ReleaseHWResources()
{
    for (size_t stream = 0; stream < mStreamBuffers.size(); ++stream) {
        if (mStreamBuffers[stream] == nullptr)
            continue;
        while (mLockCount[stream] > 0) {
            mStreamBuffers[stream]->Unlock();
            --mLockCount[stream];
        }
        mLockedData[stream] = nullptr;
        mDiscardedThisDraw[stream] = false;
        mStreamBuffers[stream]->Release();
    }
    mStreamBuffers.clear();
    if (mDeclarationObject != nullptr)
        mDeclarationObject->Release();
    mDeclarationObject = nullptr;
    if (mQuery != nullptr)
        mQuery->Release();
    mQuery = nullptr;
    return true;
}

bool Dx9VertexBuffer::EnableOcclusionQuery(bool enable)
{
    mOcclusionQueryEnabled = enable && mQuery != nullptr;
    // Fails only when enabling without a query object; disabling always succeeds.
    return !(enable && mQuery == nullptr);
}

// Returns true with the sample count, or false with -1. Without wait, false can also mean that the
// answer is not ready yet, and that case is not logged.
bool Dx9VertexBuffer::OcclusionQueryResult(bool wait, int32_t& count)
{
    count = -1;
    if (!gDx9QueriesWork.load())
        return false;
    if (!mOcclusionQueryEnabled || mQuery == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9VertexBuffer::OcclusionQueryResult: query not enabled/supported");
        return false;
    }
    uint32_t samples = 0;
    HRESULT result = D3D_OK;
    if (wait) {
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::microseconds(gDx9QueryGiveUpMicroseconds.load());
        // The flush flag sends queued commands to the device; without it the query might never be
        // reached and the loop would run until the limit.
        while ((result = mQuery->GetData(&samples, 4, D3DGETDATA_FLUSH)) == S_FALSE) {
            if (std::chrono::steady_clock::now() - start > limit) {
                LogError("Dx9VertexBuffer::OcclusionQueryResult: query not supported");
                count = -1;
                gDx9QueriesWork.store(false);
                return false;
            }
        }
    } else {
        result = mQuery->GetData(&samples, 4, 0);
    }
    if (result == D3D_OK) {
        count = static_cast<int32_t>(samples);
        return true;
    }
    if (result != S_FALSE)
        LogError("Dx9VertexBuffer::OcclusionQueryResult: query failed");
    return false;
}

void Dx9VertexBuffer::ClearDiscards()
{
    for (bool& discarded : mDiscardedThisDraw)
        discarded = false;
}

int32_t Dx9VertexBuffer::GetMemoryUsed() const { return VertexBuffer::GetMemoryUsed() + 2500; }

} // namespace Ro3
