#include "platform/d3d9/D3d9MemoryBuffer.h"

#include <algorithm>

namespace Ro3 {

namespace {

constexpr uint32_t GlStaticDrawUsage = 0x88E4;
constexpr uint32_t GlDynamicDrawUsage = 0x88E8;

} // namespace

D3d9MemoryBuffer::D3d9MemoryBuffer(uint32_t length, uint32_t usage, D3DPOOL pool)
    : mBytes(length, 0)
    , mUsage(usage)
    , mPool(pool)
    , mDirtyEnd(length)
{
}

D3d9MemoryBuffer::~D3d9MemoryBuffer()
{
    if (mGlName != 0)
        mDeleteBuffers(1, &mGlName);
}

void D3d9MemoryBuffer::UseGlBuffer(const D3d9GlCalls& calls)
{
    if (!calls.HasBuffers() || mGenBuffers != nullptr)
        return;
    mGenBuffers = calls.GenBuffers;
    mDeleteBuffers = calls.DeleteBuffers;
    mBindBuffer = calls.BindBuffer;
    mBufferData = calls.BufferData;
    mBufferSubData = calls.BufferSubData;
}

HRESULT D3d9MemoryBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (data == nullptr)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    const uint64_t length = mBytes.size();
    if (offset > length || (size != 0 && static_cast<uint64_t>(offset) + size > length))
        return D3DERR_INVALIDCALL;
    *data = mBytes.data() + offset;
    ++mLocks;
    if ((flags & D3DLOCK_READONLY) == 0) {
        const uint32_t end = size == 0 ? static_cast<uint32_t>(length) : offset + size;
        if ((flags & D3DLOCK_DISCARD) != 0) {
            // The caller rewrites what it needs; the old storage may still
            // be read by queued draws, so it is replaced, not written into.
            mDiscarded = true;
            mDirtyBegin = 0;
            mDirtyEnd = static_cast<uint32_t>(length);
        } else if (mDirtyBegin >= mDirtyEnd) {
            mDirtyBegin = offset;
            mDirtyEnd = end;
        } else {
            mDirtyBegin = std::min(mDirtyBegin, offset);
            mDirtyEnd = std::max(mDirtyEnd, end);
        }
    }
    return D3D_OK;
}

HRESULT D3d9MemoryBuffer::Unlock()
{
    if (mLocks == 0)
        return D3DERR_INVALIDCALL;
    --mLocks;
    return D3D_OK;
}

uint32_t D3d9MemoryBuffer::BindGlBuffer(uint32_t target)
{
    if (mGenBuffers == nullptr || mLocks > 0 || mBytes.empty())
        return 0;
    const auto length = static_cast<D3d9GlCalls::Sizeiptr>(mBytes.size());
    if (mGlName == 0) {
        mGenBuffers(1, &mGlName);
        if (mGlName == 0)
            return 0;
        mDiscarded = true;
        mDirtyBegin = 0;
        mDirtyEnd = static_cast<uint32_t>(mBytes.size());
    }
    mBindBuffer(target, mGlName);
    if (mDirtyBegin < mDirtyEnd) {
        if (mDiscarded || (mDirtyBegin == 0 && mDirtyEnd == mBytes.size())) {
            const uint32_t usage = (mUsage & D3DUSAGE_DYNAMIC) != 0 ? GlDynamicDrawUsage : GlStaticDrawUsage;
            mBufferData(target, length, mBytes.data(), usage);
        } else {
            mBufferSubData(target, mDirtyBegin, mDirtyEnd - mDirtyBegin, mBytes.data() + mDirtyBegin);
        }
        mUploaded += mDirtyEnd - mDirtyBegin;
        mDirtyBegin = 0;
        mDirtyEnd = 0;
        mDiscarded = false;
    }
    return mGlName;
}

} // namespace Ro3
