#include "render/dx9/Dx9TexDataCube.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/D3dxTexture.h"
#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/dx9/Dx9TexData2d.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Dx9TexDataCube, "Ro3.Dx9TexDataCube", LTextureData);

Dx9TexDataCube::Dx9TexDataCube() { mDepth = 1; }

Dx9TexDataCube::~Dx9TexDataCube()
{
    for (IDirect3DSurface9*& surface : mFaceSurfaces)
        if (surface != nullptr) {
            surface->Release();
            surface = nullptr;
        }
    if (mDepthSurface != nullptr)
        mDepthSurface->Release();
    mDepthSurface = nullptr;
    if (mTexture != nullptr)
        mTexture->Release();
    mTexture = nullptr;
}

Dx9TexDataCube* Dx9TexDataCube::Of(LTextureData* data)
{
    return data != nullptr && data->IsDerived(TYPE) ? static_cast<Dx9TexDataCube*>(data) : nullptr;
}

Dx9TexDataCube* Dx9TexDataCube::Create(Image* image, LTexture* texture, int32_t levelsToOmit, Dx9Renderer* renderer)
{
    Dx9TexDataCube* data = new Dx9TexDataCube();
    IDirect3DDevice9* device = renderer != nullptr ? renderer->GetDevice() : nullptr;
    if (device == nullptr || texture == nullptr)
        return data;
    if (image == nullptr) {
        if (texture->IsRenderTarget())
            data->MakeTarget(texture, renderer);
        return data;
    }
    const int32_t edge = image->GetWidth();
    if (edge < 1 || image->GetHeight() != edge || image->GetFaceQuantity() != 6) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: cube texture '%s' needs six square faces",
                   texture->GetName().GetText());
        return data;
    }
    const int32_t maxSize = std::max(renderer->GetCapabilities().maxTextureSize, 1);
    int32_t halvings = 0;
    for (int32_t e = edge; e > maxSize; e >>= 1)
        ++halvings;
    const int32_t omitted = std::max(levelsToOmit, halvings);
    const int32_t levels = image->GetLevelCount() - omitted;
    const int32_t imageFormat = image->GetFormat();
    const D3DFORMAT format = Dx9TexData2d::FormatOf(imageFormat);
    if (levels < 1 || format == D3DFMT_UNKNOWN) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: ERROR, image has no data");
        return data;
    }
    data->mOmittedLevels = omitted;
    data->mWidth = std::max(edge >> omitted, 1);
    data->mHeight = data->mWidth;
    IDirect3DCubeTexture9* made = nullptr;
    const HRESULT result = D3DXCreateCubeTexture(device, static_cast<uint32_t>(data->mWidth),
                                                 static_cast<uint32_t>(levels), 0, format, D3DPOOL_MANAGED, &made);
    if (Failed(result) || made == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: cube texture creation failed: %d",
                   static_cast<int>(result));
        return data;
    }
    data->mTexture = made;
    // The image keeps R, G, B in memory where Direct3D keeps B, G, R: such
    // levels go through a copy with the bytes exchanged, the image untouched.
    const bool swapped = imageFormat == Image::RGB8 || imageFormat == Image::RGBA8;
    const int32_t pixelBytes = Dx9TexData2d::PitchBytesOf(imageFormat);
    const bool blocks = Image::IsCompressedFormat(imageFormat);
    std::vector<uint8_t> exchanged;
    for (uint32_t face = 0; face < IDirect3DCubeTexture9::FaceCount; ++face) {
        const auto faceId = static_cast<D3DCUBEMAP_FACES>(face);
        for (int32_t k = 0; k < static_cast<int32_t>(made->GetLevelCount()); ++k) {
            const int32_t j = omitted + k;
            const uint8_t* bytes = image->GetLevelData(j, static_cast<int32_t>(face));
            // A level whose bytes do not cover its edges must never be read.
            if (bytes == nullptr || !image->LevelMatchesEdges(j)) {
                LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: ERROR, image has no data");
                return data;
            }
            IDirect3DSurface9* surface = nullptr;
            const HRESULT got = made->GetCubeMapSurface(faceId, static_cast<uint32_t>(k), &surface);
            if (Failed(got) || surface == nullptr) {
                LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: GetSurfaceLevel(%d) failed: %d", k,
                           static_cast<int>(got));
                continue;
            }
            const uint32_t levelEdge = static_cast<uint32_t>(std::max(edge >> j, 1));
            const size_t size = static_cast<size_t>(image->GetLevelSize(j));
            const uint8_t* source = bytes;
            if (swapped) {
                exchanged.assign(bytes, bytes + size);
                for (size_t i = 0; i + 2 < size; i += static_cast<size_t>(pixelBytes))
                    std::swap(exchanged[i], exchanged[i + 2]);
                source = exchanged.data();
            }
            // A block-compressed row holds whole blocks.
            const uint32_t pitch = blocks ? IDirect3DTexture9::PitchOf(format, levelEdge)
                                          : static_cast<uint32_t>(pixelBytes) * levelEdge;
            RECT whole;
            whole.right = static_cast<int32_t>(levelEdge);
            whole.bottom = static_cast<int32_t>(levelEdge);
            const HRESULT loaded = D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, source, format, pitch, nullptr,
                                                             &whole, D3DX_DEFAULT, 0);
            surface->Release();
            if (Failed(loaded)) {
                LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: loadSurfaceFromMemory failed: %d",
                           static_cast<int>(loaded));
                return data;
            }
        }
        const HRESULT dirty = made->AddDirtyRect(faceId, nullptr);
        if (Failed(dirty)) {
            LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateCubeTexture: AddDirtyRect failed: %d", static_cast<int>(dirty));
            return data;
        }
    }
    data->mIsCreated = true;
    return data;
}

void Dx9TexDataCube::MakeTarget(LTexture* texture, Dx9Renderer* renderer)
{
    IDirect3DDevice9* device = renderer->GetDevice();
    const int32_t maxSize = std::max(renderer->GetCapabilities().maxTextureSize, 1);
    int32_t edge = std::max(texture->GetWidth(), 1);
    while (edge > maxSize)
        edge = std::max(edge >> 1, 1);
    mWidth = edge;
    mHeight = edge;
    IDirect3DCubeTexture9* made = nullptr;
    const HRESULT result = D3DXCreateCubeTexture(device, static_cast<uint32_t>(edge), 1, D3DUSAGE_RENDERTARGET,
                                                 Dx9TexData2d::FormatOf(texture->GetFormat()), D3DPOOL_DEFAULT, &made);
    if (Failed(result)) {
        LogErrorTo(gLogRenderer, "%d", static_cast<int>(result));
        return;
    }
    if (made == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: dx texture is null");
        return;
    }
    mTexture = made;
    for (uint32_t face = 0; face < IDirect3DCubeTexture9::FaceCount; ++face)
        if (Failed(made->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &mFaceSurfaces[face])) ||
            mFaceSurfaces[face] == nullptr) {
            LogErrorTo(gLogRenderer2, "Dx9TexDataCube: could not get cubemap face");
            return;
        }
    if (Failed(device->CreateDepthStencilSurface(static_cast<uint32_t>(edge), static_cast<uint32_t>(edge),
                                                 D3DFMT_D24S8, 0, 0, false, &mDepthSurface))) {
        LogErrorTo(gLogRenderer2, "Dx9TexDataCube: could not create depth/stencil surface for rendertarget");
        return;
    }
    mIsCreated = true;
}

IDirect3DSurface9* Dx9TexDataCube::GetFaceSurface(int32_t face) const
{
    return face >= 0 && face < 6 ? mFaceSurfaces[face] : nullptr;
}

int32_t Dx9TexDataCube::GetMemoryUsed() const { return LTextureData::GetMemoryUsed() + 16; }

} // namespace Ro3
