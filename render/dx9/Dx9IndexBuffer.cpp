/*
 * Holds a mesh's indices in a Direct3D 9 index buffer. The constructor picks the index width from
 * the device and the usage, pool and memory counter from the hint, and the destructor takes the
 * same bytes off that counter. Lock, GetPointer and ReleaseLock work together: the first lock maps
 * the whole buffer, further ones only raise a count, and the pointer stays usable until the last
 * release.
 */
#include "render/dx9/Dx9IndexBuffer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Dx9IndexBuffer, "Ro3.Dx9IndexBuffer", IndexBuffer);
RO3_REGISTER_FACTORY(Dx9IndexBuffer);

Dx9IndexBuffer::Dx9IndexBuffer() { mValid = false; }

Dx9IndexBuffer::Dx9IndexBuffer(int32_t hint, int32_t capacity, IDirect3DDevice9* device)
    : IndexBuffer(hint, capacity)
{
    // Valid only once the buffer is made.
    mValid = false;
    if (device == nullptr || capacity < 0)
        return;
    D3DCAPS9 caps;
    device->GetDeviceCaps(caps);
    // A limit of 65536 still gives 2-byte indices; 65537 is the first that gives 4.
    mIndexSize = caps.MaxVertexIndex > 0x10000 ? 4 : 2;
    uint32_t usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    // The dynamic hints leave the managed pool, since Direct3D 9 does not allow dynamic usage
    // there. A hint not listed keeps the managed pool without usage flags and is not counted in
    // the memory counters.
    switch (hint) {
    case HINT_DYNAMIC_READ_WRITE:
        usage = D3DUSAGE_DYNAMIC;
        pool = D3DPOOL_DEFAULT;
        mMemoryKind = 0;
        break;
    case HINT_DYNAMIC_WRITE:
        usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
        pool = D3DPOOL_DEFAULT;
        mMemoryKind = 1;
        break;
    case HINT_STATIC:
        usage = D3DUSAGE_WRITEONLY;
        mMemoryKind = 2;
        break;
    default:
        break;
    }
    const HRESULT result =
        device->CreateIndexBuffer(static_cast<uint32_t>(capacity) * static_cast<uint32_t>(mIndexSize), usage,
                                  mIndexSize == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool, &mBuffer);
    if (Failed(result) || mBuffer == nullptr) {
        LogErrorTo(gLogRenderer, "Dx9IndexBuffer:: CreateIndexBuffer failed: %d", static_cast<int>(result));
        mBuffer = nullptr;
        return;
    }
    if (mMemoryKind >= 0)
        IndexBuffer::AddMemory(mMemoryKind, static_cast<int64_t>(capacity) * mIndexSize);
    mValid = true;
}

Dx9IndexBuffer::~Dx9IndexBuffer()
{
    if (mBuffer == nullptr)
        return;
    // Must equal what the constructor added, so neither the capacity nor mIndexSize may change
    // during the object's life.
    if (mMemoryKind >= 0)
        IndexBuffer::AddMemory(mMemoryKind, -static_cast<int64_t>(GetMaxQuantity()) * mIndexSize);
    while (mLockCount > 0) {
        mBuffer->Unlock();
        --mLockCount;
    }
    mBuffer->Release();
    mBuffer = nullptr;
}

Dx9IndexBuffer* Dx9IndexBuffer::Of(IndexBuffer* buffer)
{
    return buffer != nullptr && buffer->IsDerived(TYPE) ? static_cast<Dx9IndexBuffer*>(buffer) : nullptr;
}

bool Dx9IndexBuffer::Lock(int32_t start, int32_t count)
{
    // The sum is made in 64 bits, so a start of 2147483647 with a count of 1 is refused instead of
    // wrapping to a negative number.
    if (mBuffer == nullptr || start < 0 || count < 0 || static_cast<int64_t>(start) + count > GetMaxQuantity())
        return false;
    // The device buffer is already mapped as a whole, so a nested lock needs just a matching
    // ReleaseLock.
    if (mLockCount > 0) {
        ++mLockCount;
        return true;
    }
    // The whole buffer is locked, so that pointers count from its start
    // whatever range was asked for.
    void* data = nullptr;
    const HRESULT result = mBuffer->Lock(0, 0, &data, 0);
    if (Failed(result)) {
        LogErrorTo(gLogRenderer, "Dx9IndexBuffer::Lock failed: %d", static_cast<int>(result));
        return false;
    }
    mLockedData = static_cast<uint8_t*>(data);
    mLockCount = 1;
    return true;
}

bool Dx9IndexBuffer::Lock() { return Lock(0, GetQuantity()); }

void Dx9IndexBuffer::ReleaseLock()
{
    if (mBuffer == nullptr || mLockCount <= 0)
        return;
    // Inner releases leave the pointer valid for the outer holder.
    if (--mLockCount > 0)
        return;
    const HRESULT result = mBuffer->Unlock();
    if (Failed(result))
        LogErrorTo(gLogRenderer, "Dx9IndexBuffer:: Unlock failed: %d", static_cast<int>(result));
    mLockedData = nullptr;
}

uint8_t* Dx9IndexBuffer::GetPointer(int32_t start)
{
    // A start equal to the capacity is accepted and gives the end pointer, which may be compared
    // with but not read.
    if (mLockedData == nullptr || start < 0 || start > GetMaxQuantity())
        return nullptr;
    return mLockedData + static_cast<ptrdiff_t>(start) * mIndexSize;
}

int32_t Dx9IndexBuffer::GetMemoryUsed() const { return IndexBuffer::GetMemoryUsed() + 12; }

} // namespace Ro3
