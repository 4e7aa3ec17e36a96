/*
 * Builds a launcher background from a main picture and an optional overlay. Create loads both
 * through the file access and hands them to Compose, which copies the main picture's pixels and
 * blends the overlay into the copy. Without a usable overlay the plain copy is returned; without a
 * usable main picture the result is null.
 */
#include "app/launcher/BackgroundComposer.h"

#include "app/images/LoadPicture.h"
#include "app/images/Picture.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "core/text/String.h"

#include <memory>

namespace Ro3 {

LauncherBackground BackgroundComposer::Create(const String& picture, FileIO& fileAccess, const String& overlay)
{
    std::unique_ptr<Picture> base = LoadPicture(picture, fileAccess, 3);
    if (base == nullptr) {
        LogWarning("BackgroundComposer::Create: no picture '%s'", picture.GetText() ? picture.GetText() : "");
        return nullptr;
    }
    std::unique_ptr<Picture> cover;
    if (overlay.GetLength() > 0) {
        cover = LoadPicture(overlay, fileAccess, 4);
        if (cover == nullptr)
            LogWarning("BackgroundComposer::Create: no overlay '%s'", overlay.GetText());
    }
    return Compose(*base, cover.get());
}

LauncherBackground BackgroundComposer::Compose(Picture& picture, Picture* overlay)
{
    const int32_t width = picture.GetWidth();
    const int32_t height = picture.GetHeight();
    const uint8_t* pixels = picture.GetData();
    if (picture.GetBytesPerPixel() != 3 || width <= 0 || height <= 0 || pixels == nullptr) {
        LogWarning("BackgroundComposer::Compose: picture of %dx%d with %d bytes a pixel refused", width, height,
                   picture.GetBytesPerPixel());
        return nullptr;
    }
    auto composed = std::make_shared<LauncherPicture>();
    composed->width = width;
    composed->height = height;
    // The pixels are copied because Create's loaded picture is freed when Create returns, while
    // the background lives on.
    composed->rgb.assign(pixels, pixels + size_t(width) * size_t(height) * 3);
    if (overlay == nullptr || overlay->GetBytesPerPixel() != 4 || overlay->GetData() == nullptr)
        return composed;
    const int32_t overlayWidth = overlay->GetWidth();
    const int32_t overlayHeight = overlay->GetHeight();
    const uint8_t* cover = overlay->GetData();
    // The overlay is clipped to the area both pictures share, so neither buffer is indexed past
    // its row or column count.
    const int32_t rows = overlayHeight < height ? overlayHeight : height;
    const int32_t columns = overlayWidth < width ? overlayWidth : width;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            // The two buffers have different row lengths and pixel sizes: the overlay steps by its
            // own width and 4 bytes, the picture by its width and 3.
            const uint8_t* over = cover + (size_t(y) * size_t(overlayWidth) + size_t(x)) * 4;
            const uint32_t alpha = over[3];
            if (alpha == 0)
                continue;
            uint8_t* pixel = composed->rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            // With alpha 128, 100 under 200 gives (12800 + 25600) >> 8 = 150. The weights add up
            // to 256, so the result cannot exceed 255 and fits the byte.
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<uint8_t>(((256 - alpha) * pixel[channel] + alpha * over[channel]) >> 8);
        }
    }
    return composed;
}

} // namespace Ro3
