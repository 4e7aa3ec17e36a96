// DDS files come from content folders, archives and caches that a crash may
// have left half-written: reading any bytes must stay inside them, refuse
// sizes it cannot hold, and give an image whose every level has its bytes.
#include "app/images/ImageLoader.h"
#include "render/images/Image.h"

#include <cstdint>
#include <cstdlib>

namespace DdsImageFuzzLocal {

namespace {
void Check(const Ro3::Ptr<Ro3::Image>& image)
{
    if (!image)
        return;
    if (image->GetLevelCount() < 1 || (image->GetFaceQuantity() != 1 && image->GetFaceQuantity() != 6))
        std::abort();
    for (int32_t face = 0; face < image->GetFaceQuantity(); ++face) {
        for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
            const uint8_t* bytes = image->GetLevelData(level, face);
            const int32_t size = image->GetLevelSize(level);
            if (bytes == nullptr || size < 0)
                std::abort();
            // Touch the first and last byte the image says the level holds.
            volatile uint8_t sink = size > 0 ? bytes[0] ^ bytes[size - 1] : 0;
            (void)sink;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    const int32_t length = static_cast<int32_t>(size);
    struct Settings {
        bool keepCompressed;
        int32_t maxSize;
        int32_t skipLevels;
    };
    const Settings settings[] = {{false, 0, 0}, {true, 0, 0}, {false, 64, 1}, {true, 8, 30}};
    for (const Settings& s : settings) {
        Ro3::Ptr<Ro3::Image> image;
        Ro3::ImageLoader::ParseDdsHeader(data, length, image, s.keepCompressed, s.maxSize, s.skipLevels);
        Check(image);
    }
    return 0;
}

} // namespace DdsImageFuzzLocal
