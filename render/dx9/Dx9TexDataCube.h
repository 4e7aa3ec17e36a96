#pragma once
// The Direct3D 9 storage of a cube texture: a cube texture of the layer
// whose six faces are filled from the image's faces, level by level, through
// the surfaces of the faces' levels (shrunk by whole levels until it fits the
// device); or, without an image, a render-target cube of the texture's size
// with the surfaces of its six faces and a depth-stencil surface. Programs
// sample it; the fixed-function stages draw it untextured, as the OpenGL
// renderer does.
#include "platform/d3d9/D3d9Types.h"
#include "render/textures/LTextureData.h"

#include <cstdint>

namespace Ro3 {

class Dx9Renderer;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
class Image;
class LTexture;

class Dx9TexDataCube : public LTextureData {
    RO3_DECLARE_RTTI
public:
    Dx9TexDataCube();
    ~Dx9TexDataCube() override;
    static Dx9TexDataCube* Of(LTextureData* data);

    // Made (IsCreated) when the image has six square faces with data in a
    // format the device holds. levelsToOmit levels are left out at the top,
    // and as many more as the device's largest size asks.
    static Dx9TexDataCube* Create(Image* image, LTexture* texture, int32_t levelsToOmit, Dx9Renderer* renderer);

    IDirect3DCubeTexture9* GetD3DTexture() const { return mTexture; }
    // A render-target cube's level-0 surface of a face (0 to 5), and its
    // depth-stencil surface; null for other cubes.
    IDirect3DSurface9* GetFaceSurface(int32_t face) const;
    IDirect3DSurface9* GetDepthSurface() const { return mDepthSurface; }
    // Video frames go into 2D textures only.
    bool LoadFromBuffer(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, bool) override { return false; }
    int32_t GetMemoryUsed() const override;

private:
    void MakeTarget(LTexture* texture, Dx9Renderer* renderer);

    IDirect3DCubeTexture9* mTexture = nullptr;
    IDirect3DSurface9* mFaceSurfaces[6] = {};
    IDirect3DSurface9* mDepthSurface = nullptr;
};

} // namespace Ro3
