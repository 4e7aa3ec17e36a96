#include "platform/d3d9/IDirect3DTexture9.h"

#include "platform/d3d9/D3d9BlockDecoder.h"
#include "platform/d3d9/IDirect3DSurface9.h"

#include <SDL_opengl.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace Ro3 {

namespace {

// Float internal formats of OpenGL 3.0 (ARB_texture_float).
constexpr GLint kGlRgba32f = 0x8814;
constexpr GLint kGlRgba16f = 0x881A;

} // namespace

IDirect3DTexture9::IDirect3DTexture9(const D3d9GlCalls& calls, uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : mGl(calls)
    , mUsage(usage)
    , mFormat(format)
    , mPool(pool)
{
    const uint32_t full = FullChainLength(width, height);
    const uint32_t count = levels == 0 || levels > full ? full : levels;
    for (uint32_t i = 0; i < count; ++i) {
        Level level;
        level.width = width >> i > 0 ? width >> i : 1;
        level.height = height >> i > 0 ? height >> i : 1;
        level.bytes.assign(LevelBytes(format, level.width, level.height), 0);
        mLevels.push_back(std::move(level));
    }
    mGl.GenTextures(1, &mName);
    mGl.BindTexture(GL_TEXTURE_2D, mName);
    // Point sampling without mipmaps until sampler states say otherwise.
    mGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    mGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    mGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(count - 1));
    for (uint32_t i = 0; i < count; ++i)
        Upload(i);
    mGl.BindTexture(GL_TEXTURE_2D, 0);
}

IDirect3DTexture9::~IDirect3DTexture9()
{
    if (mName != 0)
        mGl.DeleteTextures(1, &mName);
}

bool IDirect3DTexture9::IsSupportedFormat(D3DFORMAT format)
{
    return BytesPerPixel(format) != 0 || D3d9BlockDecoder::BlockBytes(format) != 0;
}

uint32_t IDirect3DTexture9::PitchOf(D3DFORMAT format, uint32_t width)
{
    // Block-compressed levels are rows of 4 × 4 blocks.
    if (D3d9BlockDecoder::BlockBytes(format) != 0)
        return D3d9BlockDecoder::RowBytes(format, width);
    return width * BytesPerPixel(format);
}

std::size_t IDirect3DTexture9::LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height)
{
    if (D3d9BlockDecoder::BlockBytes(format) != 0)
        return D3d9BlockDecoder::LevelBytes(format, width, height);
    return static_cast<std::size_t>(width) * height * BytesPerPixel(format);
}

uint32_t IDirect3DTexture9::BytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
        return 2;
    case D3DFMT_A8:
        return 1;
    case D3DFMT_A32B32G32R32F:
        return 16;
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
        return 4;
    default:
        return 0;
    }
}

bool IDirect3DTexture9::IsFloatFormat(D3DFORMAT format)
{
    return format == D3DFMT_A16B16G16R16F || format == D3DFMT_A32B32G32R32F || format == D3DFMT_G16R16F ||
           format == D3DFMT_G32R32F || format == D3DFMT_R32F;
}

float IDirect3DTexture9::HalfToFloat(uint16_t half)
{
    const uint32_t sign = (half >> 15) & 1u;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    float value = 0.0f;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign != 0 ? -value : value;
}

std::vector<float> IDirect3DTexture9::ExpandFloats(D3DFORMAT format, uint32_t width, uint32_t height,
                                                   const std::vector<uint8_t>& bytes)
{
    if (!IsFloatFormat(format))
        return {};
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (bytes.size() < pixels * BytesPerPixel(format))
        return {};
    const bool half = format == D3DFMT_A16B16G16R16F || format == D3DFMT_G16R16F;
    const uint32_t channels = format == D3DFMT_R32F ? 1 : format == D3DFMT_G16R16F || format == D3DFMT_G32R32F ? 2 : 4;
    std::vector<float> expanded(pixels * 4, 1.0f);
    const uint8_t* at = bytes.data();
    for (std::size_t i = 0; i < pixels; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
            if (half) {
                uint16_t value = 0;
                std::memcpy(&value, at, sizeof(value));
                expanded[i * 4 + c] = HalfToFloat(value);
                at += sizeof(value);
            } else {
                std::memcpy(&expanded[i * 4 + c], at, sizeof(float));
                at += sizeof(float);
            }
        }
    return expanded;
}

uint32_t IDirect3DTexture9::FullChainLength(uint32_t width, uint32_t height)
{
    uint32_t largest = width > height ? width : height;
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

HRESULT IDirect3DTexture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC& description) const
{
    if (level >= mLevels.size())
        return D3DERR_INVALIDCALL;
    description.Format = mFormat;
    description.Usage = mUsage;
    description.Pool = mPool;
    description.Width = mLevels[level].width;
    description.Height = mLevels[level].height;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t)
{
    if (locked == nullptr || level >= mLevels.size())
        return D3DERR_INVALIDCALL;
    Level& target = mLevels[level];
    const uint32_t pitch = PitchOf(mFormat, target.width);
    const uint32_t block = D3d9BlockDecoder::BlockBytes(mFormat);
    std::size_t offset = 0;
    if (rect != nullptr) {
        if (rect->x1 < 0 || rect->y1 < 0 || rect->x2 <= rect->x1 || rect->y2 <= rect->y1 ||
            static_cast<uint32_t>(rect->x2) > target.width || static_cast<uint32_t>(rect->y2) > target.height)
            return D3DERR_INVALIDCALL;
        if (block != 0) {
            // A rectangle of blocks starts on a block.
            if (rect->x1 % 4 != 0 || rect->y1 % 4 != 0)
                return D3DERR_INVALIDCALL;
            offset = static_cast<std::size_t>(rect->y1 / 4) * pitch + static_cast<std::size_t>(rect->x1 / 4) * block;
        } else {
            offset = static_cast<std::size_t>(rect->y1) * pitch +
                     static_cast<std::size_t>(rect->x1) * BytesPerPixel(mFormat);
        }
    }
    locked->Pitch = static_cast<int32_t>(pitch);
    locked->pBits = target.bytes.data() + offset;
    ++target.locks;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::UnlockRect(uint32_t level)
{
    if (level >= mLevels.size() || mLevels[level].locks == 0)
        return D3DERR_INVALIDCALL;
    if (--mLevels[level].locks == 0) {
        mGl.BindTexture(GL_TEXTURE_2D, mName);
        Upload(level);
    }
    return D3D_OK;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= mLevels.size())
        return D3DERR_INVALIDCALL;
    *surface = new IDirect3DSurface9(this, level);
    return D3D_OK;
}

void IDirect3DTexture9::Upload(uint32_t index)
{
    const Level& level = mLevels[index];
    UploadLevel(mGl, GL_TEXTURE_2D, index, mFormat, level.width, level.height, level.bytes);
}

void IDirect3DTexture9::UploadLevel(const D3d9GlCalls& gl, uint32_t target, uint32_t index, D3DFORMAT format,
                                    uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes)
{
    GLint internal = GL_RGBA8;
    GLenum pixelFormat = GL_BGRA;
    GLenum type = GL_UNSIGNED_BYTE;
    switch (format) {
    case D3DFMT_X8R8G8B8:
        internal = GL_RGB8;
        break;
    case D3DFMT_A8B8G8R8:
        pixelFormat = GL_RGBA;
        break;
    case D3DFMT_R8G8B8:
        // Bytes B, G, R in memory, like the 32-bit formats without alpha.
        internal = GL_RGB8;
        pixelFormat = GL_BGR;
        break;
    case D3DFMT_R5G6B5:
        internal = GL_RGB5;
        pixelFormat = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
        break;
    case D3DFMT_A8:
        internal = GL_ALPHA8;
        pixelFormat = GL_ALPHA;
        break;
    default:
        break;
    }
    // Rows are packed without padding, and the first row is the top one,
    // which is where both interfaces put texture coordinate 0.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (IsFloatFormat(format)) {
        // Uploaded as four floats a pixel, so that the channels a format
        // lacks read as 1 as in Direct3D; halves keep a half's precision.
        const std::vector<float> pixels = ExpandFloats(format, width, height, bytes);
        const bool half = format == D3DFMT_A16B16G16R16F || format == D3DFMT_G16R16F;
        gl.TexImage2D(static_cast<GLenum>(target), static_cast<GLint>(index), half ? kGlRgba16f : kGlRgba32f,
                       static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA, GL_FLOAT,
                       pixels.data());
        return;
    }
    if (D3d9BlockDecoder::BlockBytes(format) != 0) {
        const std::vector<uint8_t> pixels = D3d9BlockDecoder::Decode(format, width, height, bytes);
        gl.TexImage2D(static_cast<GLenum>(target), static_cast<GLint>(index), format == D3DFMT_DXT1 ? GL_RGB5_A1 : GL_RGBA8,
                       static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, pixels.data());
        return;
    }
    gl.TexImage2D(static_cast<GLenum>(target), static_cast<GLint>(index), internal, static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), 0, pixelFormat, type, bytes.data());
}

} // namespace Ro3
