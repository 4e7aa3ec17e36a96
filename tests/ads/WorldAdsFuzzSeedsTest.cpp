// Seeds of the world ads fuzz target that a hand-written file would not hold:
// banners files past the caps of the banner reader. Each seed is the ad
// definitions, a zero byte and the banners file, within the target's 64 KiB.
// This test checks that the committed seeds are still what it makes, and
// rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "ads/AdResource.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace WorldAdsFuzzSeedsTestLocal {

using Ro3::AdResource;

const size_t kMaxInput = 1u << 16;

// Named slots 1..count, all in group 5.
std::string Definitions(int32_t count)
{
    std::string slots;
    for (int32_t id = 1; id <= count; ++id)
        slots += "<s id='" + std::to_string(id) + "' name='n'/>";
    std::string list;
    for (int32_t id = 1; id <= count; ++id)
        list += (id > 1 ? ";" : "") + std::to_string(id);
    return "<config><ads><b><adslots>" + slots + "</adslots><adslotgroups><adslotgroup id='5'><adslots list='" +
           list + "'/></adslotgroup></adslotgroups></b></ads></config>";
}

std::vector<uint8_t> Seed(const std::string& definitions, const std::string& banners)
{
    std::vector<uint8_t> bytes(definitions.begin(), definitions.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), banners.begin(), banners.end());
    return bytes;
}

TEST(WorldAdsFuzzSeeds, TheCommittedSeedsAreWhatTheWritersMake)
{
    // More banners than the cap, every one a duplicate of the first on its
    // three slots.
    std::string flood = "<banners>";
    for (int32_t i = 0; i < AdResource::kMaxBanners + 20; ++i)
        flood += "<b bannerid='" + std::to_string(i) + "' adslotgroup='5' file='a' adslots='1;2;3'/>";
    flood += "</banners>";
    // Banners for different players on every slot of a big group: more
    // records than their cap.
    const int32_t slots = 100;
    std::string list;
    for (int32_t id = 1; id <= slots; ++id)
        list += (id > 1 ? ";" : "") + std::to_string(id);
    std::string records = "<banners>";
    for (int32_t i = 0; i <= AdResource::kMaxBannerRecords / slots; ++i)
        records += "<b bannerid='1' adslotgroup='5' file='a' profile='" + std::to_string(i) + "' adslots='" + list +
                   "'/>";
    records += "</banners>";

    const std::vector<uint8_t> floodSeed = Seed(Definitions(3), flood);
    const std::vector<uint8_t> recordsSeed = Seed(Definitions(slots), records);
    ASSERT_LE(floodSeed.size(), kMaxInput);
    ASSERT_LE(recordsSeed.size(), kMaxInput);
    Ro3Test::CompareOrRewriteSeed("world_ads_fuzz", "banner_flood", floodSeed);
    Ro3Test::CompareOrRewriteSeed("world_ads_fuzz", "banner_records", recordsSeed);
}

} // namespace WorldAdsFuzzSeedsTestLocal
