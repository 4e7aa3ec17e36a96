#include "ads/world/ImageComposer.h"

#include "app/images/ImageLibrary.h"
#include "app/images/ImageLoader.h"
#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"
#include "core/files/ScrambleFileData.h"
#include "core/system/Log.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <cstring>

namespace Ro3 {

namespace {

int32_t ComposerAtLeastOne(int32_t value)
{
    return value == 0 ? 1 : value;
}

// Only plain byte pictures can be copied; anything else (compressed, float)
// is left out of the composition.
int32_t ComposerBytesPerPixel(const Image* picture)
{
    if (picture == nullptr || picture->GetLevelData(0) == nullptr)
        return 0;
    if (picture->GetFormat() == Image::RGB8)
        return 3;
    if (picture->GetFormat() == Image::RGBA8)
        return 4;
    return 0;
}

void ComposerLogLibraryError()
{
    const ILenum error = ilGetError();
    if (error != IL_NO_ERROR)
        LogError("devil error: %s", iluErrorString(error));
}

} // namespace

ImageComposer::ImageComposer(int32_t width, int32_t height)
    : mTargetWidth(width), mTargetHeight(height), mAlpha(false)
{
}

ImageComposer::~ImageComposer() = default;

void ImageComposer::SetTargetSize(int32_t width, int32_t height)
{
    mTargetWidth = width;
    mTargetHeight = height;
}

ImageComposer::Layer& ImageComposer::LayerAt(int32_t i)
{
    if (static_cast<size_t>(i) >= mLayers.size())
        mLayers.resize(static_cast<size_t>(i) + 1);
    return mLayers[static_cast<size_t>(i)];
}

void ImageComposer::SetLayerImage(int32_t i, Image* image)
{
    if (i >= 0)
        LayerAt(i).picture = image;
}

void ImageComposer::SetLayerMode(int32_t i, int32_t mode)
{
    if (i >= 0)
        LayerAt(i).mode = mode;
}

void ImageComposer::SetLayerEnabled(int32_t i, bool enabled)
{
    if (i >= 0)
        LayerAt(i).enabled = enabled;
}

void ImageComposer::SetLayerDest(int32_t i, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (i < 0)
        return;
    Layer& layer = LayerAt(i);
    layer.destX = x;
    layer.destY = y;
    layer.destWidth = width;
    layer.destHeight = height;
}

void ImageComposer::SetLayerSource(int32_t i, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (i < 0)
        return;
    Layer& layer = LayerAt(i);
    layer.sourceX = x;
    layer.sourceY = y;
    layer.sourceWidth = width;
    layer.sourceHeight = height;
}

int32_t ImageComposer::GetDdsSize(int32_t width, int32_t height, bool alpha)
{
    const int64_t blockBytes = alpha ? 16 : 8;
    int64_t w = std::max(width, 1);
    int64_t h = std::max(height, 1);
    int64_t size = 128;
    for (;;) {
        size += ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
        if (w == 1 && h == 1)
            break;
        w = std::max<int64_t>(w / 2, 1);
        h = std::max<int64_t>(h / 2, 1);
    }
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

Ptr<Image> ImageComposer::ComposePixels(bool alpha, bool force)
{
    bool withAlpha = alpha;
    for (const Layer& layer : mLayers) {
        if (layer.picture.Get() != nullptr && Image::GetBitsPerPixel(layer.picture->GetFormat()) == 32)
            withAlpha = true;
    }
    if (!force && withAlpha == mAlpha && mTarget.Get() != nullptr)
        return mTarget;
    mTarget = nullptr;
    if (mTargetWidth < 1 || mTargetHeight < 1 || mTargetWidth > MAX_TARGET_SIDE || mTargetHeight > MAX_TARGET_SIDE) {
        LogError("ImageComposer: target size %dx%d refused", mTargetWidth, mTargetHeight);
        return nullptr;
    }
    mAlpha = withAlpha;

    for (Layer& layer : mLayers) {
        if (layer.colorOnly || layer.picture.Get() == nullptr)
            continue;
        const int32_t pictureWidth = ComposerAtLeastOne(layer.picture->GetWidth());
        const int32_t pictureHeight = ComposerAtLeastOne(layer.picture->GetHeight());
        if (layer.sourceX == -1) {
            layer.sourceX = 0;
            layer.sourceY = 0;
            layer.sourceWidth = pictureWidth;
            layer.sourceHeight = pictureHeight;
        }
        if (layer.destX == -1) {
            layer.destX = 0;
            layer.destY = 0;
            layer.destWidth = pictureWidth;
            layer.destHeight = pictureHeight;
        }
        layer.sourceWidth = std::min(layer.sourceWidth, pictureWidth);
        layer.sourceHeight = std::min(layer.sourceHeight, pictureHeight);
        layer.scaleX = layer.destWidth != 0 ? static_cast<double>(layer.sourceWidth) / layer.destWidth : 0.0;
        layer.scaleY = layer.destHeight != 0 ? static_cast<double>(layer.sourceHeight) / layer.destHeight : 0.0;
    }

    const int32_t targetBytes = withAlpha ? 4 : 3;
    Ptr<Image> target(new Image(withAlpha ? Image::RGBA8 : Image::RGB8, mTargetWidth, mTargetHeight, 1, 1, 1,
                                nullptr, false));
    auto* pixels = new uint8_t[static_cast<size_t>(mTargetWidth) * mTargetHeight * targetBytes];
    for (int32_t j = 0; j < mTargetHeight; ++j) {
        for (int32_t x = 0; x < mTargetWidth; ++x) {
            uint8_t pixel[4] = {255, 255, 255, 255};
            for (const Layer& layer : mLayers) {
                const int32_t bytes = ComposerBytesPerPixel(layer.picture.Get());
                if (!layer.enabled || layer.colorOnly || bytes == 0)
                    continue;
                if (j < layer.destY || j > layer.destY + layer.destHeight || x < layer.destX ||
                    x > layer.destX + layer.destWidth)
                    continue;
                const auto row = static_cast<int64_t>((layer.sourceY + j - layer.destY) * layer.scaleY);
                const auto column = static_cast<int64_t>((layer.sourceX + x - layer.destX) * layer.scaleX);
                // The sample must lie inside the source rectangle and the
                // picture itself, whatever rectangle the caller gave.
                if (row < 0 || row >= layer.sourceHeight || column < 0 || column >= layer.sourceWidth ||
                    row >= layer.picture->GetHeight() || column >= layer.picture->GetWidth())
                    continue;
                const uint8_t* sample =
                    layer.picture->GetLevelData(0) + (row * layer.picture->GetWidth() + column) * bytes;
                std::memcpy(pixel, sample, static_cast<size_t>(bytes));
            }
            std::memcpy(pixels + (static_cast<size_t>(j) * mTargetWidth + x) * targetBytes, pixel,
                        static_cast<size_t>(targetBytes));
        }
    }
    target->SetLevelData(0, 0, pixels);
    mTarget = target;
    return mTarget;
}

std::vector<uint8_t> ImageComposer::CompressTarget()
{
    std::vector<uint8_t> dds;
    if (mTarget.Get() == nullptr)
        return dds;
    const int32_t size = GetDdsSize(mTargetWidth, mTargetHeight, mAlpha);
    if (size <= 0)
        return dds;
    dds.resize(static_cast<size_t>(size));
    ImageLibraryGuard guard;
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    ilTexImage(static_cast<ILuint>(mTargetWidth), static_cast<ILuint>(mTargetHeight), 1, mAlpha ? 4 : 3,
               mAlpha ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE, mTarget->GetLevelData(0));
    ComposerLogLibraryError();
    ilSetInteger(IL_DXTC_FORMAT, mAlpha ? IL_DXT5 : IL_DXT1);
    iluBuildMipmaps();
    ComposerLogLibraryError();
    ilEnable(IL_NVIDIA_COMPRESS);
    const ILuint written = ilSaveL(IL_DDS, dds.data(), static_cast<ILuint>(dds.size()));
    ComposerLogLibraryError();
    ilDisable(IL_NVIDIA_COMPRESS);
    ilDeleteImages(1, &id);
    if (written == 0 || written > dds.size()) {
        dds.clear();
        return dds;
    }
    dds.resize(written);
    return dds;
}

Ptr<Image> ImageComposer::Compose(bool alpha, bool force)
{
    if (ComposePixels(alpha, force).Get() == nullptr)
        return nullptr;
    const std::vector<uint8_t> dds = CompressTarget();
    Ptr<Image> image;
    if (dds.empty() || !ImageLoader::ParseDdsHeader(dds.data(), static_cast<int32_t>(dds.size()), image, true, 0, 0))
        return nullptr;
    return image;
}

Ptr<Image> ImageComposer::ComposeToFile(const String& path, int32_t reduction, bool alpha, bool force,
                                        FileIO* files)
{
    if (ComposePixels(alpha, force).Get() == nullptr)
        return nullptr;
    std::vector<uint8_t> dds = CompressTarget();
    Ptr<Image> image;
    if (dds.empty() || !ImageLoader::ParseDdsHeader(dds.data(), static_cast<int32_t>(dds.size()), image, true, 0,
                                                    std::max(reduction, 0)))
        return nullptr;
    const int32_t slash = path.FindLast('/');
    String folder;
    bool scrambled = false;
    if (files != nullptr && slash >= 0 && files->FindFile(path.Mid(0, slash - 1), folder, scrambled)) {
        if (scrambled)
            ScrambleFileData(path, dds.data(), static_cast<int64_t>(dds.size()));
        SaveFile(folder + path.MidFrom(slash), dds.data(), static_cast<int32_t>(dds.size()));
    }
    return image;
}

} // namespace Ro3
