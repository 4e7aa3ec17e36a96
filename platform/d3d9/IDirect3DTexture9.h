#pragma once
// A 2D texture with its chain of levels: each level is kept in main memory,
// handed out by LockRect and uploaded to the OpenGL texture when unlocked.
// The formats drawn so far are A8R8G8B8, X8R8G8B8, A8B8G8R8, R8G8B8, R5G6B5,
// A8 and the block-compressed DXT1, DXT3 and DXT5 (decoded for OpenGL at
// each upload); a rectangle locked in blocks starts on a block.
#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Ro3 {

class IDirect3DSurface9;

class IDirect3DTexture9 : public D3d9Object {
public:
    // Levels 0 makes the whole chain down to 1 × 1. The context must be
    // current while the texture lives.
    IDirect3DTexture9(const D3d9GlCalls& calls, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                      D3DFORMAT format, D3DPOOL pool);
    ~IDirect3DTexture9() override;

    // Whether the layer can hold and draw the format.
    static bool IsSupportedFormat(D3DFORMAT format);
    // Bytes a pixel of a supported format takes; 0 otherwise, and for the
    // block-compressed formats.
    static uint32_t BytesPerPixel(D3DFORMAT format);
    // The 16- and 32-bit float formats (A16B16G16R16F, A32B32G32R32F,
    // G16R16F, G32R32F, R32F), channels R first in memory.
    static bool IsFloatFormat(D3DFORMAT format);
    // A float level as R, G, B, A floats, the channels the format lacks
    // read as 1 as Direct3D samples them; empty for other formats or too
    // few bytes.
    static std::vector<float> ExpandFloats(D3DFORMAT format, uint32_t width, uint32_t height,
                                           const std::vector<uint8_t>& bytes);
    // An IEEE half's value.
    static float HalfToFloat(uint16_t half);
    // Bytes of a row of pixels (of 4 × 4 blocks for DXT1, DXT3 and DXT5)
    // and of a whole level.
    static uint32_t PitchOf(D3DFORMAT format, uint32_t width);
    static std::size_t LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height);
    // The levels a full chain of that size has.
    static uint32_t FullChainLength(uint32_t width, uint32_t height);
    // Hands a level's bytes to the texture bound at target (a 2D texture, or
    // a face of a cube map), converted where OpenGL cannot take the format.
    static void UploadLevel(const D3d9GlCalls& gl, uint32_t target, uint32_t index, D3DFORMAT format, uint32_t width,
                            uint32_t height, const std::vector<uint8_t>& bytes);

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(mLevels.size()); }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC& description) const;
    // The whole level (rect null) or a rectangle inside it.
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t flags);
    HRESULT UnlockRect(uint32_t level);
    // A surface standing for one level: its locks are the level's, and it
    // holds a reference to the texture until it is released.
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface);
    // Uploads happen at unlock, so nothing is left dirty.
    HRESULT AddDirtyRect(const D3DRECT*) { return D3D_OK; }
    uint32_t GetGlName() const { return mName; }
    // Records the anisotropy OpenGL filters the texture with; false when it
    // has it already, so the device hands over only changes.
    // Whether the sampler states differ from those last written into the
    // texture (none at first); records them.
    bool ChangeSamplerStates(const std::array<uint32_t, D3DSAMP_COUNT_>& states)
    {
        if (mSamplingWritten && states == mSamplerStates)
            return false;
        mSamplingWritten = true;
        mSamplerStates = states;
        return true;
    }
    bool ChangeAnisotropy(uint32_t level)
    {
        if (level == mAnisotropy)
            return false;
        mAnisotropy = level;
        return true;
    }

private:
    struct Level {
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> bytes;
        int32_t locks = 0;
    };

    void Upload(uint32_t level);

    D3d9GlCalls mGl;
    uint32_t mUsage;
    D3DFORMAT mFormat;
    D3DPOOL mPool;
    uint32_t mName = 0;
    uint32_t mAnisotropy = 1;
    bool mSamplingWritten = false;
    std::array<uint32_t, D3DSAMP_COUNT_> mSamplerStates{};
    std::vector<Level> mLevels;
};

} // namespace Ro3
