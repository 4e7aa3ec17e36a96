#include "platform/d3d9/IDirect3DSurface9.h"

#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "platform/d3d9/IDirect3DTexture9.h"

#include <cstddef>

namespace Ro3 {

IDirect3DSurface9::IDirect3DSurface9(Kind kind, uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool)
    : mKind(kind)
{
    mDescription.Format = format;
    mDescription.Pool = pool;
    mDescription.Width = width;
    mDescription.Height = height;
    mDescription.Usage = kind == Kind::BackBuffer ? D3DUSAGE_RENDERTARGET
                         : kind == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL
                                                      : 0;
    if (kind == Kind::Plain)
        mBytes.assign(static_cast<std::size_t>(GetPitch()) * height, 0);
}

IDirect3DSurface9::IDirect3DSurface9(IDirect3DTexture9* texture, uint32_t level)
    : mKind(Kind::TextureLevel)
    , mTexture(texture)
    , mLevel(level)
{
    mTexture->AddRef();
    mTexture->GetLevelDesc(level, mDescription);
}

IDirect3DSurface9::IDirect3DSurface9(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level)
    : mKind(Kind::CubeFaceLevel)
    , mCube(texture)
    , mFace(face)
    , mLevel(level)
{
    mCube->AddRef();
    mCube->GetLevelDesc(level, mDescription);
}

IDirect3DSurface9::~IDirect3DSurface9()
{
    if (mRenderbuffer != 0 && mRemoveRenderbuffer != nullptr)
        mRemoveRenderbuffer(1, &mRenderbuffer);
    if (mCube != nullptr) {
        // As for a 2D level: what was written is still uploaded.
        while (mLocks > 0) {
            --mLocks;
            mCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(mFace), mLevel);
        }
        mCube->Release();
        return;
    }
    if (mTexture == nullptr)
        return;
    // A level left locked is still uploaded, so nothing written is lost.
    while (mLocks > 0) {
        --mLocks;
        mTexture->UnlockRect(mLevel);
    }
    mTexture->Release();
}

void IDirect3DSurface9::HoldRenderbuffer(uint32_t name, void (*remove)(int, const unsigned int*))
{
    mRenderbuffer = name;
    mRemoveRenderbuffer = remove;
}

uint32_t IDirect3DSurface9::GetPitch() const
{
    return IDirect3DTexture9::PitchOf(mDescription.Format, mDescription.Width);
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC& description) const
{
    description = mDescription;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t flags)
{
    if (mKind == Kind::TextureLevel || mKind == Kind::CubeFaceLevel) {
        const HRESULT result = mKind == Kind::TextureLevel
                                   ? mTexture->LockRect(mLevel, locked, rect, flags)
                                   : mCube->LockRect(static_cast<D3DCUBEMAP_FACES>(mFace), mLevel, locked, rect, flags);
        if (result == D3D_OK)
            ++mLocks;
        return result;
    }
    if (locked == nullptr || mKind != Kind::Plain)
        return D3DERR_INVALIDCALL;
    const uint32_t size = IDirect3DTexture9::BytesPerPixel(mDescription.Format);
    std::size_t offset = 0;
    if (rect != nullptr) {
        if (rect->x1 < 0 || rect->y1 < 0 || rect->x2 <= rect->x1 || rect->y2 <= rect->y1 ||
            static_cast<uint32_t>(rect->x2) > mDescription.Width ||
            static_cast<uint32_t>(rect->y2) > mDescription.Height)
            return D3DERR_INVALIDCALL;
        offset = static_cast<std::size_t>(rect->y1) * GetPitch() + static_cast<std::size_t>(rect->x1) * size;
    }
    locked->Pitch = static_cast<int32_t>(GetPitch());
    locked->pBits = mBytes.data() + offset;
    ++mLocks;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect()
{
    if (mLocks == 0)
        return D3DERR_INVALIDCALL;
    --mLocks;
    if (mKind == Kind::CubeFaceLevel)
        return mCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(mFace), mLevel);
    return mKind == Kind::TextureLevel ? mTexture->UnlockRect(mLevel) : D3D_OK;
}

} // namespace Ro3
