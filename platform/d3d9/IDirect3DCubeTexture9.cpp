/*
 * Keeps every level of the six faces as bytes in main memory, with an OpenGL cube map as their
 * uploaded copy. A lock hands out a pointer straight into those bytes, and the unlock that ends
 * the last lock on a level sends that level to OpenGL. All faces get the same chain of sizes, so
 * face 0 can answer for the others. Work on the cube map ends by binding 0 to its target.
 */
#include "platform/d3d9/IDirect3DCubeTexture9.h"

#include "platform/d3d9/D3d9BlockDecoder.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"

#include <SDL_opengl.h>

#include <cstddef>

namespace Ro3 {

IDirect3DCubeTexture9::IDirect3DCubeTexture9(const D3d9GlCalls& calls, uint32_t edge, uint32_t levels,
                                             uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : mGl(calls)
    , mUsage(usage)
    , mFormat(format)
    , mPool(pool)
{
    const uint32_t full = IDirect3DTexture9::FullChainLength(edge, edge);
    // Zero or too many levels both give the full chain: an edge of 8 has levels of 8, 4, 2 and 1,
    // so asking for 0 or 10 gives 4.
    const uint32_t count = levels == 0 || levels > full ? full : levels;
    mGl.GenTextures(1, &mName);
    mGl.BindTexture(GL_TEXTURE_CUBE_MAP, mName);
    // Point sampling without mipmaps until a program's sampler says otherwise.
    mGl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    mGl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // OpenGL expects a chain down to 1 × 1 unless told where it ends. Without this a shortened
    // chain would be incomplete once a mipmap filter is used.
    mGl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(count - 1));
    for (uint32_t face = 0; face < FaceCount; ++face)
        for (uint32_t i = 0; i < count; ++i) {
            Level level;
            // Each level halves the edge, rounding down and stopping at 1: an edge of 5 gives 5,
            // 2, 1.
            level.edge = edge >> i > 0 ? edge >> i : 1;
            // Zeroed bytes are uploaded at once, so each level exists in OpenGL before anyone
            // locks it.
            level.bytes.assign(IDirect3DTexture9::LevelBytes(format, level.edge, level.edge), 0);
            IDirect3DTexture9::UploadLevel(mGl, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, i, mFormat, level.edge,
                                           level.edge, level.bytes);
            mFaces[face].push_back(std::move(level));
        }
    mGl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

IDirect3DCubeTexture9::~IDirect3DCubeTexture9()
{
    if (mName != 0)
        mGl.DeleteTextures(1, &mName);
}

HRESULT IDirect3DCubeTexture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC& description) const
{
    if (level >= GetLevelCount())
        return D3DERR_INVALIDCALL;
    description.Format = mFormat;
    description.Usage = mUsage;
    description.Pool = mPool;
    description.Width = mFaces[0][level].edge;
    description.Height = mFaces[0][level].edge;
    return D3D_OK;
}

HRESULT IDirect3DCubeTexture9::GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The face type is unsigned, so one upper bound catches every bad value.
    if (face >= FaceCount || level >= GetLevelCount())
        return D3DERR_INVALIDCALL;
    *surface = new IDirect3DSurface9(this, face, level);
    return D3D_OK;
}

HRESULT IDirect3DCubeTexture9::LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked,
                                        const D3DRECT* rect, uint32_t)
{
    if (locked == nullptr || face >= FaceCount || level >= GetLevelCount())
        return D3DERR_INVALIDCALL;
    Level& target = mFaces[face][level];
    const uint32_t pitch = IDirect3DTexture9::PitchOf(mFormat, target.edge);
    const uint32_t block = D3d9BlockDecoder::BlockBytes(mFormat);
    std::size_t offset = 0;
    if (rect != nullptr) {
        // Negative corners are refused before the casts, which would turn them into huge unsigned
        // numbers. The right and bottom edges are exclusive and may equal the level's edge.
        if (rect->x1 < 0 || rect->y1 < 0 || rect->x2 <= rect->x1 || rect->y2 <= rect->y1 ||
            static_cast<uint32_t>(rect->x2) > target.edge || static_cast<uint32_t>(rect->y2) > target.edge)
            return D3DERR_INVALIDCALL;
        if (block != 0) {
            // A rectangle of blocks starts on a block.
            if (rect->x1 % 4 != 0 || rect->y1 % 4 != 0)
                return D3DERR_INVALIDCALL;
            // Rows here are rows of blocks. With a pitch of 64 and 16-byte blocks, a corner at x
            // 8, y 4 gives 1 * 64 + 2 * 16 = 96.
            offset = static_cast<std::size_t>(rect->y1 / 4) * pitch + static_cast<std::size_t>(rect->x1 / 4) * block;
        } else {
            offset = static_cast<std::size_t>(rect->y1) * pitch +
                     static_cast<std::size_t>(rect->x1) * IDirect3DTexture9::BytesPerPixel(mFormat);
        }
    }
    // The pitch is the whole level's even for a small rectangle, since the pointer leads into the
    // level's own rows.
    locked->Pitch = static_cast<int32_t>(pitch);
    locked->pBits = target.bytes.data() + offset;
    // Locks are counted, so a level may be locked again before it is unlocked. Each lock needs its
    // own unlock.
    ++target.locks;
    return D3D_OK;
}

HRESULT IDirect3DCubeTexture9::UnlockRect(D3DCUBEMAP_FACES face, uint32_t level)
{
    // The lock count is read last, once face and level are known to be in range.
    if (face >= FaceCount || level >= GetLevelCount() || mFaces[face][level].locks == 0)
        return D3DERR_INVALIDCALL;
    Level& target = mFaces[face][level];
    // Only the last unlock uploads, and it sends the whole level, whichever rectangles were
    // locked. The cube map must be bound first, as the upload names only a face target.
    if (--target.locks == 0) {
        mGl.BindTexture(GL_TEXTURE_CUBE_MAP, mName);
        IDirect3DTexture9::UploadLevel(mGl, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, mFormat, target.edge,
                                       target.edge, target.bytes);
        mGl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    return D3D_OK;
}

} // namespace Ro3
