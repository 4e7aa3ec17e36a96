#include "platform/d3d9/D3dxTexture.h"

#include "platform/d3d9/D3d9BlockDecoder.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"

#include <cstddef>
#include <cstring>

namespace Ro3 {

namespace {

bool IsArgbFamily(D3DFORMAT format)
{
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool CanConvertSurfaceFormat(D3DFORMAT from, D3DFORMAT to)
{
    if (from == to)
        return IDirect3DTexture9::IsSupportedFormat(from);
    return IsArgbFamily(from) && (to == D3DFMT_A8R8G8B8 || to == D3DFMT_X8R8G8B8);
}

// One row of width pixels; the formats are a pair CanConvertSurfaceFormat
// accepts.
void ConvertSurfaceRow(const uint8_t* from, D3DFORMAT fromFormat, uint8_t* to, D3DFORMAT toFormat, uint32_t width)
{
    if (fromFormat == toFormat) {
        std::memcpy(to, from, static_cast<std::size_t>(width) * IDirect3DTexture9::BytesPerPixel(fromFormat));
        return;
    }
    const uint32_t step = IDirect3DTexture9::BytesPerPixel(fromFormat);
    const bool keepAlpha = fromFormat == D3DFMT_A8R8G8B8;
    for (uint32_t x = 0; x < width; ++x, from += step, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = keepAlpha ? from[3] : 0xFF;
    }
}

// Block-compressed rows are copied whole blocks at a time: both rectangles
// start on a block and end on one or at the surface's edge.
HRESULT LoadBlocks(IDirect3DSurface9* destination, const D3DSURFACE_DESC& description, const RECT& target,
                   const void* source, D3DFORMAT format, uint32_t sourcePitch, const RECT& from)
{
    const auto edgeFits = [](int32_t end, int32_t edge) { return end % 4 == 0 || end == edge; };
    if (from.left % 4 != 0 || from.top % 4 != 0 || target.left % 4 != 0 || target.top % 4 != 0 ||
        !edgeFits(target.right, static_cast<int32_t>(description.Width)) ||
        !edgeFits(target.bottom, static_cast<int32_t>(description.Height)))
        return D3DERR_INVALIDCALL;
    const uint32_t block = D3d9BlockDecoder::BlockBytes(format);
    const uint32_t rowBytes = D3d9BlockDecoder::RowBytes(format, static_cast<uint32_t>(from.right - from.left));
    if (static_cast<uint64_t>(sourcePitch) < D3d9BlockDecoder::RowBytes(format, static_cast<uint32_t>(from.right)))
        return D3DERR_INVALIDCALL;
    const D3DRECT area{target.left, target.top, target.right, target.bottom};
    D3DLOCKED_RECT locked;
    const HRESULT result = destination->LockRect(&locked, &area, 0);
    if (result != D3D_OK)
        return result;
    const int32_t rows = (from.bottom - from.top + 3) / 4;
    const uint8_t* row = static_cast<const uint8_t*>(source) + static_cast<std::size_t>(from.top / 4) * sourcePitch +
                         static_cast<std::size_t>(from.left / 4) * block;
    uint8_t* out = static_cast<uint8_t*>(locked.pBits);
    for (int32_t y = 0; y < rows; ++y, row += sourcePitch, out += locked.Pitch)
        std::memcpy(out, row, rowBytes);
    return destination->UnlockRect();
}

} // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (texture != nullptr)
        *texture = nullptr;
    if (device == nullptr || texture == nullptr)
        return D3DERR_INVALIDCALL;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, uint32_t size, uint32_t levels, uint32_t usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture)
{
    if (texture != nullptr)
        *texture = nullptr;
    if (device == nullptr || texture == nullptr)
        return D3DERR_INVALIDCALL;
    return device->CreateCubeTexture(size, levels, usage, format, pool, texture);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const PALETTEENTRY*, const RECT* destRect,
                                  const void* source, D3DFORMAT sourceFormat, uint32_t sourcePitch,
                                  const PALETTEENTRY*, const RECT* sourceRect, uint32_t, D3DCOLOR colorKey)
{
    if (destination == nullptr || source == nullptr || sourceRect == nullptr || colorKey != 0)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC description;
    destination->GetDesc(description);
    RECT target{0, 0, static_cast<int32_t>(description.Width), static_cast<int32_t>(description.Height)};
    if (destRect != nullptr)
        target = *destRect;
    const RECT& from = *sourceRect;
    if (from.left < 0 || from.top < 0 || from.right <= from.left || from.bottom <= from.top)
        return D3DERR_INVALIDCALL;
    const int64_t width = static_cast<int64_t>(from.right) - from.left;
    const int64_t height = static_cast<int64_t>(from.bottom) - from.top;
    if (static_cast<int64_t>(target.right) - target.left != width ||
        static_cast<int64_t>(target.bottom) - target.top != height)
        return D3DERR_NOTAVAILABLE;
    if (!CanConvertSurfaceFormat(sourceFormat, description.Format))
        return D3DERR_NOTAVAILABLE;
    if (D3d9BlockDecoder::BlockBytes(sourceFormat) != 0)
        return LoadBlocks(destination, description, target, source, sourceFormat, sourcePitch, from);
    const uint32_t sourceSize = IDirect3DTexture9::BytesPerPixel(sourceFormat);
    // Rows overlapping each other would read pixels twice.
    if (static_cast<uint64_t>(sourcePitch) < static_cast<uint64_t>(from.right) * sourceSize)
        return D3DERR_INVALIDCALL;

    const D3DRECT area{target.left, target.top, target.right, target.bottom};
    D3DLOCKED_RECT locked;
    // The surface's lock checks the rectangle against its size.
    const HRESULT result = destination->LockRect(&locked, &area, 0);
    if (result != D3D_OK)
        return result;
    const uint8_t* row = static_cast<const uint8_t*>(source) + static_cast<std::size_t>(from.top) * sourcePitch +
                         static_cast<std::size_t>(from.left) * sourceSize;
    uint8_t* out = static_cast<uint8_t*>(locked.pBits);
    for (int64_t y = 0; y < height; ++y, row += sourcePitch, out += locked.Pitch)
        ConvertSurfaceRow(row, sourceFormat, out, description.Format, static_cast<uint32_t>(width));
    return destination->UnlockRect();
}

} // namespace Ro3
