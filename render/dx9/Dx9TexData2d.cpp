#include "render/dx9/Dx9TexData2d.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/D3dxTexture.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"

#include <algorithm>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Dx9TexData2d, "Ro3.Dx9TexData2d", LTextureData);

namespace {

struct Dx9FormatEntry {
    D3DFORMAT format;
    int32_t pitchBytes;
    bool alpha;
    bool color;
};

// By image format: RGB8, RGBA8, A8, DXT1, DXT3, DXT5, RGBA16F, RGBA32F,
// RG16F, RG32F, R32F.
const Dx9FormatEntry kDx9Formats[] = {
    {D3DFMT_R8G8B8, 3, false, true},         {D3DFMT_A8R8G8B8, 4, true, true},
    {D3DFMT_A8, 1, true, false},             {D3DFMT_DXT1, 2, false, true},
    {D3DFMT_DXT3, 4, true, true},            {D3DFMT_DXT5, 4, true, true},
    {D3DFMT_A16B16G16R16F, 8, true, true},   {D3DFMT_A32B32G32R32F, 16, true, true},
    {D3DFMT_G16R16F, 4, false, true},        {D3DFMT_G32R32F, 8, false, true},
    {D3DFMT_R32F, 4, false, true},
};

const Dx9FormatEntry* EntryOf(int32_t imageFormat)
{
    return imageFormat >= 0 && imageFormat < static_cast<int32_t>(std::size(kDx9Formats)) ? &kDx9Formats[imageFormat]
                                                                                          : nullptr;
}

// The image keeps R, G, B in memory where Direct3D keeps B, G, R.
void SwapRedAndBlue(uint8_t* bytes, size_t count, int32_t pixelBytes)
{
    for (size_t i = 0; i + 2 < count; i += static_cast<size_t>(pixelBytes))
        std::swap(bytes[i], bytes[i + 2]);
}

} // namespace

Dx9TexData2d::Dx9TexData2d() { mDepth = 1; }

Dx9TexData2d::~Dx9TexData2d()
{
    if (mColorSurface != nullptr)
        mColorSurface->Release();
    if (mDepthSurface != nullptr)
        mDepthSurface->Release();
    if (mTexture != nullptr)
        mTexture->Release();
    mTexture = nullptr;
}

Dx9TexData2d* Dx9TexData2d::Of(LTextureData* data)
{
    return data != nullptr && data->IsDerived(TYPE) ? static_cast<Dx9TexData2d*>(data) : nullptr;
}

const Dx9TexData2d* Dx9TexData2d::Of(const LTextureData* data)
{
    return data != nullptr && data->IsDerived(TYPE) ? static_cast<const Dx9TexData2d*>(data) : nullptr;
}

D3DFORMAT Dx9TexData2d::FormatOf(int32_t imageFormat)
{
    const Dx9FormatEntry* entry = EntryOf(imageFormat);
    return entry != nullptr ? entry->format : D3DFMT_UNKNOWN;
}

int32_t Dx9TexData2d::PitchBytesOf(int32_t imageFormat)
{
    const Dx9FormatEntry* entry = EntryOf(imageFormat);
    return entry != nullptr ? entry->pitchBytes : 0;
}

bool Dx9TexData2d::FormatHasAlpha(int32_t imageFormat)
{
    const Dx9FormatEntry* entry = EntryOf(imageFormat);
    return entry != nullptr && entry->alpha;
}

bool Dx9TexData2d::FormatHasColor(int32_t imageFormat)
{
    const Dx9FormatEntry* entry = EntryOf(imageFormat);
    return entry != nullptr && entry->color;
}

Dx9TexData2d* Dx9TexData2d::Create(Image* image, LTexture* texture, int32_t levelsToOmit, Dx9Renderer* renderer)
{
    Dx9TexData2d* data = new Dx9TexData2d();
    IDirect3DDevice9* device = renderer != nullptr ? renderer->GetDevice() : nullptr;
    if (device == nullptr || texture == nullptr)
        return data;
    if (image == nullptr) {
        if (texture->IsRenderTarget())
            data->MakeTarget(texture, renderer);
        return data;
    }
    const int32_t maxSize = std::max(renderer->GetCapabilities().maxTextureSize, 1);
    const int32_t imageWidth = std::max(image->GetWidth(), 1);
    const int32_t imageHeight = std::max(image->GetHeight(), 1);
    int32_t halvings = 0;
    for (int32_t w = imageWidth, h = imageHeight; w > maxSize || h > maxSize; w >>= 1, h >>= 1)
        ++halvings;
    const int32_t omitted = std::max(levelsToOmit, halvings);
    // The chain ends at the first level the image holds no bytes for, or
    // whose edges it cannot cover (a narrow image's levels past its shorter
    // edge), as on the OpenGL renderer: such an image still draws.
    int32_t levels = 0;
    while (omitted + levels < image->GetLevelCount() && image->GetLevelData(omitted + levels, 0) != nullptr &&
           image->LevelMatchesEdges(omitted + levels))
        ++levels;
    if (levels < 1) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: ERROR, image has no data");
        return data;
    }
    data->mOmittedLevels = omitted;
    data->mWidth = std::max(imageWidth >> omitted, 1);
    data->mHeight = std::max(imageHeight >> omitted, 1);
    const int32_t imageFormat = image->GetFormat();
    data->mHasAlpha = FormatHasAlpha(imageFormat);
    data->mHasColor = FormatHasColor(imageFormat);
    if (imageWidth > maxSize)
        LogInfo("Warning: texture width > graphics card capabilities, shrinking by %i miplevels", omitted);
    else if (imageHeight > maxSize)
        LogInfo("Warning: texture height > graphics card capabilities, shrinking by %i miplevels", omitted);
    const D3DFORMAT format = FormatOf(imageFormat);
    IDirect3DTexture9* made = nullptr;
    const HRESULT result = D3DXCreateTexture(device, static_cast<uint32_t>(data->mWidth),
                                             static_cast<uint32_t>(data->mHeight), static_cast<uint32_t>(levels), 0,
                                             format, D3DPOOL_MANAGED, &made);
    if (Failed(result)) {
        LogErrorTo(gLogRenderer2, "%d", static_cast<int>(result));
        return data;
    }
    if (made == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: dx texture is null");
        return data;
    }
    data->mTexture = made;
    const int32_t count = std::min(levels, static_cast<int32_t>(made->GetLevelCount()));
    const bool swapped = imageFormat == Image::RGB8 || imageFormat == Image::RGBA8;
    const int32_t pixelBytes = PitchBytesOf(imageFormat);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t j = omitted + k;
        IDirect3DSurface9* surface = nullptr;
        const HRESULT got = made->GetSurfaceLevel(static_cast<uint32_t>(k), &surface);
        if (Failed(got) || surface == nullptr) {
            LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: GetSurfaceLevel(%d) failed: %d", k,
                       static_cast<int>(got));
            return data;
        }
        uint8_t* bytes = image->GetLevelData(j, 0);
        // A level whose bytes do not cover its edges must never be read.
        if (bytes == nullptr || !image->LevelMatchesEdges(j)) {
            LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: ERROR, image has no data");
            surface->Release();
            return data;
        }
        const int32_t levelWidth = std::max(imageWidth >> j, 1);
        const int32_t levelHeight = std::max(imageHeight >> j, 1);
        const size_t size = static_cast<size_t>(image->GetLevelSize(j));
        if (swapped)
            SwapRedAndBlue(bytes, size, pixelBytes);
        const bool blocks = Image::IsCompressedFormat(imageFormat);
        // A block-compressed row holds whole blocks, the last one partly
        // filled when the width is no multiple of 4.
        const uint32_t pitch = blocks ? IDirect3DTexture9::PitchOf(format, static_cast<uint32_t>(levelWidth))
                                      : static_cast<uint32_t>(pixelBytes * levelWidth);
        RECT source;
        source.right = levelWidth;
        source.bottom = levelHeight;
        const HRESULT loaded = D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, bytes, format, pitch, nullptr,
                                                         &source, D3DX_DEFAULT, 0);
        if (swapped)
            SwapRedAndBlue(bytes, size, pixelBytes);
        surface->Release();
        if (Failed(loaded)) {
            LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: loadSurfaceFromMemory failed: %d",
                       static_cast<int>(loaded));
            return data;
        }
    }
    const HRESULT dirty = made->AddDirtyRect(nullptr);
    if (Failed(dirty)) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: AddDirtyRect failed: %d", static_cast<int>(dirty));
        return data;
    }
    data->mIsCreated = true;
    return data;
}

void Dx9TexData2d::MakeTarget(LTexture* texture, Dx9Renderer* renderer)
{
    IDirect3DDevice9* device = renderer->GetDevice();
    const int32_t maxSize = std::max(renderer->GetCapabilities().maxTextureSize, 1);
    int32_t width = std::max(texture->GetWidth(), 1);
    int32_t height = std::max(texture->GetHeight(), 1);
    while (width > maxSize || height > maxSize) {
        width = std::max(width >> 1, 1);
        height = std::max(height >> 1, 1);
    }
    mWidth = width;
    mHeight = height;
    mHasAlpha = FormatHasAlpha(texture->GetFormat());
    mHasColor = FormatHasColor(texture->GetFormat());
    IDirect3DTexture9* made = nullptr;
    const HRESULT result =
        D3DXCreateTexture(device, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                          D3DUSAGE_RENDERTARGET, FormatOf(texture->GetFormat()), D3DPOOL_DEFAULT, &made);
    if (Failed(result)) {
        LogErrorTo(gLogRenderer2, "%d", static_cast<int>(result));
        return;
    }
    if (made == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: dx texture is null");
        return;
    }
    mTexture = made;
    const HRESULT level = made->GetSurfaceLevel(0, &mColorSurface);
    if (Failed(level) || mColorSurface == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: GetSurfaceLevel(%d) failed: %d", 0,
                   static_cast<int>(level));
        return;
    }
    if (texture->GetDepthBuffer() != 0 &&
        Failed(device->CreateDepthStencilSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                 D3DFMT_D24S8, 0, 0, false, &mDepthSurface))) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: creation of depth/stencil surface for rendertarget failed.");
        return;
    }
    mIsCreated = true;
}

bool Dx9TexData2d::LoadFromBuffer(const uint8_t* source, int32_t, int32_t width, int32_t rows, int32_t, int32_t pitch,
                                  bool bottomUp)
{
    if (mTexture == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9TexData2d::LoadFromBuffer: dx texture is null");
        return false;
    }
    if (source == nullptr || width <= 0 || rows <= 0)
        return false;
    D3DSURFACE_DESC description;
    if (Failed(mTexture->GetLevelDesc(0, description)))
        return false;
    D3DLOCKED_RECT locked;
    if (Failed(mTexture->LockRect(0, &locked, nullptr, 0))) {
        LogInfo("Dx9DSTexRenderer: could not lock texture");
        return false;
    }
    // Only what lies inside the level is written.
    const int32_t columns = std::min(width, static_cast<int32_t>(description.Width));
    const int32_t lines = std::min(rows, static_cast<int32_t>(description.Height));
    const uint32_t pixelBytes = IDirect3DTexture9::BytesPerPixel(description.Format);
    for (int32_t row = 0; row < lines && pixelBytes == 4; ++row) {
        const uint8_t* from = bottomUp ? source + static_cast<ptrdiff_t>(pitch) * (rows - 1 - row)
                                       : source + static_cast<ptrdiff_t>(pitch) * row;
        uint8_t* to = static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(locked.Pitch) * row;
        for (int32_t column = 0; column < columns; ++column) {
            to[column * 4 + 0] = from[column * 3 + 0];
            to[column * 4 + 1] = from[column * 3 + 1];
            to[column * 4 + 2] = from[column * 3 + 2];
            to[column * 4 + 3] = 0xFF;
        }
    }
    if (Failed(mTexture->UnlockRect(0))) {
        LogInfo("Dx9TexData2d::LoadFromBuffer: could not unlock texture");
        return false;
    }
    return true;
}

int32_t Dx9TexData2d::GetMemoryUsed() const { return LTextureData::GetMemoryUsed() + 16; }

} // namespace Ro3
