#include "render/dx9/Dx9TexDataCube.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/D3dxTexture.h"
#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/dx9/Dx9TexData2d.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Dx9TexDataCube, "Ro3.Dx9TexDataCube", LTextureData);

Dx9TexDataCube::Dx9TexDataCube() { mDepth = 1; }

Dx9TexDataCube::~Dx9TexDataCube()
{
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
    if (device == nullptr || texture == nullptr || image == nullptr)
        return data;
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
    // The image keeps R, G, B in memory where Direct3D keeps B, G, R.
    const bool swapped = imageFormat == Image::RGB8 || imageFormat == Image::RGBA8;
    const int32_t pixelBytes = Dx9TexData2d::PitchBytesOf(imageFormat);
    for (uint32_t face = 0; face < IDirect3DCubeTexture9::FaceCount; ++face)
        for (int32_t k = 0; k < static_cast<int32_t>(made->GetLevelCount()); ++k) {
            const int32_t j = omitted + k;
            const uint8_t* bytes = image->GetLevelData(j, static_cast<int32_t>(face));
            // A level whose bytes do not cover its edges must never be read.
            if (bytes == nullptr || !image->LevelMatchesEdges(j)) {
                LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: ERROR, image has no data");
                return data;
            }
            const size_t size = static_cast<size_t>(image->GetLevelSize(j));
            const auto faceId = static_cast<D3DCUBEMAP_FACES>(face);
            D3DLOCKED_RECT locked;
            if (Failed(made->LockRect(faceId, static_cast<uint32_t>(k), &locked, nullptr, 0)))
                return data;
            // The layer's level holds exactly the image's bytes of that level:
            // rows of whole pixels, or of whole blocks.
            const size_t levelEdge = static_cast<size_t>(std::max(edge >> j, 1));
            const size_t held = IDirect3DTexture9::LevelBytes(format, static_cast<uint32_t>(levelEdge),
                                                              static_cast<uint32_t>(levelEdge));
            auto* target = static_cast<uint8_t*>(locked.pBits);
            std::memcpy(target, bytes, std::min(size, held));
            if (swapped)
                for (size_t i = 0; i + 2 < held; i += static_cast<size_t>(pixelBytes))
                    std::swap(target[i], target[i + 2]);
            made->UnlockRect(faceId, static_cast<uint32_t>(k));
        }
    data->mIsCreated = true;
    return data;
}

int32_t Dx9TexDataCube::GetMemoryUsed() const { return LTextureData::GetMemoryUsed() + 16; }

} // namespace Ro3
