#pragma once
// The D3DX texture functions the renderer calls: making a texture and
// filling a surface from pixel rows in memory.
#include "platform/d3d9/D3d9Types.h"

namespace Ro3 {

class IDirect3DCubeTexture9;
class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;

// The filter value that asks for the default filter.
constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr uint32_t D3DX_FILTER_NONE = 1;

// The device's CreateTexture with the same arguments.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
// The device's CreateCubeTexture with the same arguments.
HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, uint32_t size, uint32_t levels, uint32_t usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture);

// Copies the rectangle sourceRect of the rows at source (pitch bytes apart,
// the first row the top one; source points at the rows' pixel 0, 0) into
// destRect of the surface (the whole surface when null), converting the
// format. Both rectangles must be the same size: nothing is scaled, so the
// filter is not used. The conversions held: any format into itself,
// R8G8B8, A8R8G8B8 and X8R8G8B8 into A8R8G8B8 or X8R8G8B8 (no source
// alpha becomes 0xFF); others answer D3DERR_NOTAVAILABLE. The colour key
// must be 0 and no palette is read.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, const void* source, D3DFORMAT sourceFormat,
                                  uint32_t sourcePitch, const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                                  uint32_t filter, D3DCOLOR colorKey);

} // namespace Ro3
