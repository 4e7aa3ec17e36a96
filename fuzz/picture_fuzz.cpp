// Pictures come from content folders, the player's own files and downloads:
// any bytes must be refused or decoded in bounded time and memory, and every
// image made from a decoded picture must hold the bytes of each level.
#include "app/images/ImageLibrary.h"
#include "app/images/ImageLoader.h"
#include "core/text/String.h"
#include "render/images/Image.h"

#include <cstdint>
#include <cstdlib>

namespace PictureFuzzLocal {

namespace {
void Check(const Ro3::Ptr<Ro3::Image>& image)
{
    if (!image)
        return;
    if (image->GetLevelCount() < 1 || image->GetFaceQuantity() < 1 ||
        image->GetWidth() > Ro3::ImageLoader::MAX_EDGE || image->GetHeight() > Ro3::ImageLoader::MAX_EDGE)
        std::abort();
    const int32_t bytesPerPixel = Ro3::Image::GetBitsPerPixel(image->GetFormat()) / 8;
    if (bytesPerPixel < 1)
        std::abort();
    for (int32_t face = 0; face < image->GetFaceQuantity(); ++face) {
        int32_t width = image->GetWidth();
        int32_t height = image->GetHeight();
        for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
            const uint8_t* bytes = image->GetLevelData(level, face);
            if (bytes == nullptr)
                std::abort();
            // Touch the first and last byte of the level's pixels: each level
            // halves the one before, and never goes below one pixel.
            const size_t size = static_cast<size_t>(width) * height * bytesPerPixel;
            volatile uint8_t sink = bytes[0] ^ bytes[size - 1];
            (void)sink;
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    static const Ro3::LibraryImageTexts texts{"%s", nullptr, "%s: %s", "%s: %s", "%s: %dx%d refused"};
    const Ro3::String name("picture");
    Ro3::ImageLibraryGuard guard;
    const uint32_t id = Ro3::DecodeLibraryImage(data, static_cast<int64_t>(size), name, texts);
    if (id == 0)
        return 0;
    Check(Ro3::ImageLoader::ToImage(id, true, name));
    Ro3::DeleteLibraryImage(id);
    return 0;
}

} // namespace PictureFuzzLocal
