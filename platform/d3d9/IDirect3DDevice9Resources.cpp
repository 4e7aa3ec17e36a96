/*
 * Creates the device's buffers, vertex declarations, textures and queries. The methods check their
 * arguments first and construct the object last, so a failed call creates nothing. A non-null
 * output pointer is cleared before the other checks and therefore holds null after a failure.
 * Buffers and textures from the default pool are also counted in the device's mDefaultPool.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DQuery9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"

#include <SDL_opengl.h>

#include <cstddef>

namespace Ro3 {

namespace {

// Render targets hold whole pixels of a byte format: floats and blocks are
// sampled only.
bool IsTextureFormatAvailable(D3DFORMAT format, uint32_t usage)
{
    // Support for sampling comes first, whatever the usage. The render target flag then adds its
    // own limits: a format whose BytesPerPixel is 0 can pass as a plain texture yet be refused as
    // a target.
    if (!IDirect3DTexture9::IsSupportedFormat(format))
        return false;
    return (usage & D3DUSAGE_RENDERTARGET) == 0 ||
           (IDirect3DTexture9::BytesPerPixel(format) != 0 && !IDirect3DTexture9::IsFloatFormat(format));
}

} // namespace

// The unnamed third parameter is accepted and ignored.
HRESULT IDirect3DDevice9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer)
{
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0)
        return D3DERR_INVALIDCALL;
    // Exactly 1 GiB (1 << 30 bytes) still passes; one byte more is reported as out of memory, not
    // as a bad argument.
    if (length > (1u << 30))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DVertexBuffer9(length, usage, pool);
    (*buffer)->UseGlBuffer(mGl);
    // Buffers of other pools must stay out of this count.
    if (pool == D3DPOOL_DEFAULT)
        (*buffer)->CountIn(mDefaultPool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer)
{
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The format fixes the size of an index, so only the two index formats are accepted.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // 32-bit indices need a device that indexes past 16 bits.
    if (format == D3DFMT_INDEX32 && mCaps.MaxVertexIndex <= 0xFFFF)
        return D3DERR_INVALIDCALL;
    if (length > (1u << 30))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DIndexBuffer9(length, usage, format, pool);
    (*buffer)->UseGlBuffer(mGl);
    if (pool == D3DPOOL_DEFAULT)
        (*buffer)->CountIn(mDefaultPool);
    return D3D_OK;
}

// Copies the caller's elements up to the end marker, an element whose Stream is 0xFF. The array
// has no length, so the marker is the only sign of where it stops.
HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration)
{
    if (declaration == nullptr)
        return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (elements == nullptr)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    constexpr size_t MaxElements = 64;
    // The bound is inclusive to leave room for the marker: 64 elements and a marker at index 64
    // are accepted, but a 65th element ends in D3DERR_INVALIDCALL.
    for (size_t i = 0; i <= MaxElements; ++i) {
        const D3DVERTEXELEMENT9& element = elements[i];
        // Tested before the checks below, because the marker's stream number would fail the
        // StreamCount limit. A marker in first place gives an empty declaration.
        if (element.Stream == 0xFF) {
            *declaration = new IDirect3DVertexDeclaration9(std::move(list));
            return D3D_OK;
        }
        if (element.Stream >= StreamCount || IDirect3DVertexDeclaration9::SizeOfType(element.Type) == 0)
            return D3DERR_INVALIDCALL;
        list.push_back(element);
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // A render target is only allowed in the default pool. These errors are told apart from an
    // unusable format, which returns D3DERR_NOTAVAILABLE below.
    if (width == 0 || height == 0 || width > mCaps.MaxTextureWidth || height > mCaps.MaxTextureHeight ||
        ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    if (!IsTextureFormatAvailable(format, usage))
        return D3DERR_NOTAVAILABLE;
    *texture = new IDirect3DTexture9(mGl, width, height, levels, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT)
        (*texture)->CountIn(mDefaultPool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DCubeTexture9** texture)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The faces are square, so the one edge has to fit both the width and the height limit.
    if (edge == 0 || edge > mCaps.MaxTextureWidth || edge > mCaps.MaxTextureHeight ||
        ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    if (!IsTextureFormatAvailable(format, usage))
        return D3DERR_NOTAVAILABLE;
    *texture = new IDirect3DCubeTexture9(mGl, edge, levels, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT)
        (*texture)->CountIn(mDefaultPool);
    return D3D_OK;
}

// A null query pointer is valid here: the call then only tells whether the query type is available
// and creates nothing. Only occlusion queries are offered, and only where the OpenGL context has
// queries.
HRESULT IDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    if (query != nullptr)
        *query = nullptr;
    if (type != D3DQUERYTYPE_OCCLUSION || !mGl.HasQueries())
        return D3DERR_NOTAVAILABLE;
    if (query != nullptr)
        *query = new IDirect3DQuery9(mGl);
    return D3D_OK;
}

} // namespace Ro3
