// Ad statistics records come from the profile file and the network, ad
// definitions from downloaded content. The first byte picks the reader: the
// collection, ad log or AdID record (the rest as raw bytes, base64-encoded the
// way they are stored), or the definitions (the rest split at the first zero
// byte into the configuration and the banners file). Whatever the input, a
// decoded collection holds only non-negative values and survives its own
// encoding, and every banner a slot shows lies inside the banner list.
#include "ads/AdCollection.h"
#include "ads/AdIdRecord.h"
#include "ads/AdLog.h"
#include "ads/AdManager.h"
#include "ads/AdManagerHost.h"
#include "ads/AdProfile.h"
#include "ads/AdResource.h"
#include "ads/AdResourceHandle.h"
#include "core/codecs/Base64.h"
#include "core/objects/Ptr.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace AdRecordsFuzzLocal {

namespace {

void FuzzCollection(const Ro3::String& text)
{
    Ro3::AdCollection collection(Ro3::String("fuzz"), text);
    for (const auto& item : collection.GetItems())
        for (int32_t i = 0; i < Ro3::AdStatItemBase::kClassCount; ++i)
            if (!(item->GetTime(i) >= 0.0f) || !(item->GetIntegral(i) >= 0.0f))
                std::abort();
    // The round trip compares item counts only, not the values inside the items.
    Ro3::AdCollection again(Ro3::String("fuzz"), collection.EncodeDataBase64());
    if (again.GetItemCount() != collection.GetItemCount())
        std::abort();
}

void FuzzDefinitions(const uint8_t* data, size_t size)
{
    const char* begin = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(begin, 0, size);
    // For the five bytes "ab", zero, "cd", configSize is 2 and the banners text is "cd". Without a
    // zero byte configSize equals size, so the whole input is configuration and the banners text
    // stays empty.
    const size_t configSize = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : size;
    const std::string config(begin, configSize);
    const std::string banners = configSize < size ? std::string(begin + configSize + 1, size - configSize - 1)
                                                  : std::string();
    TiXmlDocument document;
    document.Parse(config.c_str());
    auto* resource = new Ro3::AdResource();
    Ro3::AdResourceHandle handle(resource);
    // The parse result is not checked, so the root element is null when the text holds no element,
    // and Initialize must cope with that. The callback ignores the file name it is asked for, and
    // returns a new heap document on each call without keeping a pointer to it.
    resource->Initialize(
        document.RootElement(),
        [&banners](const Ro3::String&) -> TiXmlDocument* {
            auto* loaded = new TiXmlDocument();
            loaded->Parse(banners.c_str());
            return loaded;
        },
        Ro3::String("ads/"), Ro3::String("de"), false);
    const int32_t bannerCount = static_cast<int32_t>(resource->GetBanners().size());
    for (size_t slot = 0; slot < resource->GetSlots().size(); ++slot) {
        const int32_t banner = resource->GetBannerIdxForSlot(static_cast<int32_t>(slot), Ro3::String("p"));
        // -1 is accepted as an answer for a slot; other values must index the banner list, so with
        // no banners only -1 passes.
        if (banner < -1 || banner >= bannerCount)
            std::abort();
    }
    Ro3::Ptr<Ro3::AdProfile> profile(resource->GetProfile(Ro3::String("p")));
    for (const auto& definition : profile->GetDefinitions())
        if (auto* locator = dynamic_cast<Ro3::AdLocatorDefinition*>(definition.get()))
            locator->GetTextureName();
}

// Answers with constants, the clock included, so that the same input gives the same run. The game,
// edition and installation strings match those the record readers get in the entry point.
class FuzzAdHost : public Ro3::AdManagerHost {
public:
    Ro3::String GetGameId() override { return Ro3::String("ski"); }
    Ro3::String GetEditionId() override { return Ro3::String("de"); }
    Ro3::String GetInstallationId() override { return Ro3::String("inst"); }
    bool IsDeveloper() override { return false; }
    int32_t GetOmraMode() override { return 1; }
    double GetTime() override { return 0.0; }
    void RequestEmergencyLog() override {}
};

void FuzzStoredText(const uint8_t* data, size_t size)
{
    // Declared before the manager, which is given its address, so it is destroyed after it.
    FuzzAdHost host;
    Ro3::AdManager manager(new Ro3::AdResource(), nullptr, &host);
    // The bytes go in raw here, not base64-encoded. Loading comes before the profile is chosen, so
    // the race result below is added on top of whatever the input left behind.
    manager.LoadStatisticsText(Ro3::String(static_cast<int32_t>(size), reinterpret_cast<const char*>(data)));
    manager.SetProfile(Ro3::String("p"));
    if (Ro3::PlayerStatistics* statistics = manager.GetPlayerStatistics())
        statistics->AddRaceResult(1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0);
    manager.GetStatisticsText();
    manager.GetNetworkText(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    // A first byte of 7 gives mode 2, for example. The size check above guarantees that this byte
    // exists; what remains may be empty.
    const uint8_t mode = data[0] % 5;
    ++data;
    --size;
    // Only modes 0 to 2 use this text; the other two read the raw bytes.
    const Ro3::String text = Ro3::Base64Encode(data, static_cast<int32_t>(size));
    switch (mode) {
    case 0:
        FuzzCollection(text);
        break;
    case 1: {
        Ro3::AdLog log(text, Ro3::String("ski"), Ro3::String("de"));
        // The first log may come from garbage and is not itself checked, but its encoding must
        // read back as a valid record with the same banner ids.
        Ro3::AdLog again(log.Encode(), Ro3::String("ski"), Ro3::String("de"));
        if (again.IsInvalid() || again.GetBannerIds() != log.GetBannerIds())
            std::abort();
        break;
    }
    case 2:
        Ro3::AdIdRecord::Check(text, Ro3::String("ski"), Ro3::String("de"), Ro3::String("inst"));
        break;
    case 3:
        FuzzDefinitions(data, size);
        break;
    default:
        FuzzStoredText(data, size);
        break;
    }
    return 0;
}

} // namespace AdRecordsFuzzLocal
