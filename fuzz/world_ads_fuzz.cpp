// The world ads read downloaded content: the ad definitions with banners.xml,
// and the list file of a cached locator texture. The input is split at zero
// bytes into the configuration, the banners file and the list file; the
// first two bytes of the list also give a cached texture's height and the
// banner picture sizes of a composed column. Whatever the input, every
// placed banner range lies inside the texture, a column's height is a power
// of two that holds its banners, and a list is valid only when it names
// exactly the locator's banners. However many banners the file holds, the
// resource keeps no more banner records than its cap.
#include "ads/AdDefinitions.h"
#include "ads/AdProfile.h"
#include "ads/AdResource.h"
#include "ads/AdResourceHandle.h"
#include "ads/world/AdReplacer.h"
#include "ads/world/LocatorColumn.h"
#include "core/objects/Ptr.h"
#include "render/images/Image.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace WorldAdsFuzzLocal {

namespace {

std::string TakeUntilZero(const uint8_t*& data, size_t& size)
{
    const char* begin = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(begin, 0, size);
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : size;
    std::string text(begin, length);
    const size_t used = length < size ? length + 1 : length;
    data += used;
    size -= used;
    return text;
}

void CheckRanges(Ro3::AdLocatorDefinition& locator)
{
    for (int32_t i = 0; i < locator.GetItemCount(); ++i) {
        const Ro3::AdLocatorItem* item = locator.GetItem(i);
        if (!(item->v0 >= 0.0f && item->v1 <= 1.0f && item->v0 <= item->v1))
            std::abort();
    }
}

void FuzzLocator(Ro3::AdLocatorDefinition& locator, const uint8_t* list, size_t listSize)
{
    const std::string expected = Ro3::AdReplacer::MakeLocatorCacheList(locator);
    const bool valid = Ro3::AdReplacer::IsLocatorListValid(list, static_cast<int64_t>(listSize), locator);
    const bool same = !expected.empty() && expected.size() == listSize &&
                      std::memcmp(expected.data(), list, listSize) == 0;
    if (valid != same)
        std::abort();
    // The size alone, checked before a list file is read, never refuses
    // the one valid list.
    if (valid && !Ro3::AdReplacer::IsLocatorListSizeValid(static_cast<int64_t>(listSize), locator))
        std::abort();

    const int32_t height = listSize >= 2 ? (list[0] << 8 | list[1]) : 0;
    if (Ro3::AdReplacer::PlaceCachedRows(locator, height) && locator.GetRows() < 1)
        std::abort();
    CheckRanges(locator);

    std::vector<Ro3::Ptr<Ro3::Image>> pictures;
    int64_t total = 0;
    for (int32_t k = 0; k < locator.GetUniqueCount() && k < 16; ++k) {
        const uint8_t code = static_cast<size_t>(k) < listSize ? list[k] : 0;
        if (code == 0) {
            pictures.emplace_back(nullptr);
            continue;
        }
        const int32_t width = 1 + (code & 15);
        const int32_t pictureHeight = 1 + (code >> 4) * 5;
        pictures.emplace_back(new Ro3::Image(Ro3::Image::RGB8, width, pictureHeight, 1, 1, 1, nullptr, false));
        total += pictureHeight;
    }
    Ro3::LocatorColumn column(pictures);
    if (column.IsEmpty() != (total == 0))
        std::abort();
    if (!column.IsEmpty()) {
        const int32_t h = column.GetHeight();
        if (h < total || (h & (h - 1)) != 0 || column.GetRows() < 1)
            std::abort();
        Ro3::AdReplacer::PlaceColumnRows(locator, column);
        CheckRanges(locator);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string config = TakeUntilZero(data, size);
    const std::string banners = TakeUntilZero(data, size);
    TiXmlDocument document;
    document.Parse(config.c_str());
    auto* resource = new Ro3::AdResource();
    Ro3::AdResourceHandle handle(resource);
    resource->Initialize(
        document.RootElement(),
        [&banners](const Ro3::String&) -> TiXmlDocument* {
            auto* loaded = new TiXmlDocument();
            loaded->Parse(banners.c_str());
            return loaded;
        },
        Ro3::String("ads/"), Ro3::String("de"), false);
    if (resource->GetBanners().size() > static_cast<size_t>(Ro3::AdResource::kMaxBannerRecords))
        std::abort();
    Ro3::Ptr<Ro3::AdProfile> profile(resource->GetProfile(Ro3::String("p")));
    for (const auto& definition : profile->GetDefinitions())
        if (auto* locator = dynamic_cast<Ro3::AdLocatorDefinition*>(definition.get()))
            FuzzLocator(*locator, data, size);
    return 0;
}

} // namespace WorldAdsFuzzLocal
