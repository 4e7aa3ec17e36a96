#pragma once
// A cube texture: six square faces (D3DCUBEMAP_FACE_POSITIVE_X to
// NEGATIVE_Z, in OpenGL's order of faces too) with their level chains, in
// the formats of IDirect3DTexture9, held in main memory and uploaded to an
// OpenGL cube map when a face's level is unlocked. Only programs sample it:
// the fixed-function stages take 2D textures. A render-target cube (default
// pool, whole-pixel formats that are not floats) is drawn into face by face
// through the surfaces of its first level.
#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Ro3 {

enum D3DCUBEMAP_FACES : uint32_t {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

class IDirect3DSurface9;

class IDirect3DCubeTexture9 : public D3d9Object {
public:
    static constexpr uint32_t FaceCount = 6;

    // Levels 0 makes the whole chain down to 1 × 1. The context must be
    // current while the texture lives.
    IDirect3DCubeTexture9(const D3d9GlCalls& calls, uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool);
    ~IDirect3DCubeTexture9() override;

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(mFaces[0].size()); }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC& description) const;
    // The whole level of a face (rect null) or a rectangle inside it.
    HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect,
                     uint32_t flags);
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level);
    // A surface standing for a face's level: its locks are the level's, and
    // it holds a reference to the texture until it is released.
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** surface);
    // Uploads happen at unlock, so nothing is left dirty.
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const D3DRECT*) { return face < FaceCount ? D3D_OK : D3DERR_INVALIDCALL; }
    uint32_t GetGlName() const { return mName; }

private:
    struct Level {
        uint32_t edge;
        std::vector<uint8_t> bytes;
        int32_t locks = 0;
    };

    D3d9GlCalls mGl;
    uint32_t mUsage;
    D3DFORMAT mFormat;
    D3DPOOL mPool;
    uint32_t mName = 0;
    std::array<std::vector<Level>, FaceCount> mFaces;
};

} // namespace Ro3
