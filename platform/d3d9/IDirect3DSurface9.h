#pragma once
// A surface: the device's back buffer or depth-stencil buffer (which hold no
// bytes here: OpenGL owns them), or a plain surface in main memory that
// GetRenderTargetData fills and LockRect hands out, or a level of a texture
// or of a cube texture's face, whose bytes and locks are the texture's.
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <vector>

namespace Ro3 {

class IDirect3DTexture9;
class IDirect3DCubeTexture9;

class IDirect3DSurface9 : public D3d9Object {
public:
    enum class Kind { BackBuffer, DepthStencil, Plain, TextureLevel, CubeFaceLevel };

    IDirect3DSurface9(Kind kind, uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool);
    // A level of a texture, which the surface keeps alive.
    IDirect3DSurface9(IDirect3DTexture9* texture, uint32_t level);
    // A level of a cube texture's face, which the surface keeps alive.
    IDirect3DSurface9(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level);
    ~IDirect3DSurface9() override;

    Kind GetKind() const { return mKind; }
    // The texture and level of a texture-level surface, else null and 0.
    IDirect3DTexture9* GetTexture() const { return mTexture; }
    uint32_t GetLevel() const { return mLevel; }
    // The cube texture and face of a cube face's surface, else null and 0.
    IDirect3DCubeTexture9* GetCubeTexture() const { return mCube; }
    uint32_t GetFace() const { return mFace; }
    // A depth-stencil surface made by the device keeps its buffer in an
    // OpenGL render buffer, deleted with the surface.
    void HoldRenderbuffer(uint32_t name, void (*remove)(int, const unsigned int*));
    uint32_t GetRenderbuffer() const { return mRenderbuffer; }
    HRESULT GetDesc(D3DSURFACE_DESC& description) const;
    // Plain surfaces and texture levels (of 2D textures and cube faces)
    // only; the whole surface or a rectangle inside it. A texture level is
    // uploaded at its last unlock.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t flags);
    HRESULT UnlockRect();
    // The bytes of a plain surface, rows from the top, no padding.
    std::vector<uint8_t>& GetBytes() { return mBytes; }
    uint32_t GetPitch() const;

private:
    Kind mKind;
    D3DSURFACE_DESC mDescription;
    std::vector<uint8_t> mBytes;
    int32_t mLocks = 0;
    IDirect3DTexture9* mTexture = nullptr;
    IDirect3DCubeTexture9* mCube = nullptr;
    uint32_t mFace = 0;
    uint32_t mLevel = 0;
    uint32_t mRenderbuffer = 0;
    void (*mRemoveRenderbuffer)(int, const unsigned int*) = nullptr;
};

} // namespace Ro3
