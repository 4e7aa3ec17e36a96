#include "ads/AdCollection.h"

#include "ads/AdLog.h"
#include "ads/AdResource.h"
#include "ads/AdTestSupport.h"
#include "core/codecs/Base64.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace AdCollectionTestLocal {

using Ro3::AdCollection;
using Ro3::AdStatItem;
using Ro3::String;

std::vector<uint8_t> BytesOf(const String& text)
{
    const Ro3::Array<uint8_t> bytes = Ro3::Base64Decode(text);
    return std::vector<uint8_t>(bytes.GetElements(), bytes.GetElements() + bytes.GetQuantity());
}

String TextOf(const std::vector<uint8_t>& bytes)
{
    return Ro3::Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void PutInt(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void PutFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutInt(bytes, bits);
}

void PutCrc(std::vector<uint8_t>& bytes)
{
    PutInt(bytes, static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()))));
}

// A collection record built byte by byte; times[i] and integrals[i] per class.
std::vector<uint8_t> CollectionBytes(int32_t version, int32_t slot, int32_t group, int32_t banner,
                                     const float (&times)[5], const float (&integrals)[5])
{
    std::vector<uint8_t> bytes;
    PutInt(bytes, static_cast<uint32_t>(version));
    PutInt(bytes, 1);
    PutInt(bytes, static_cast<uint32_t>(slot));
    PutInt(bytes, static_cast<uint32_t>(group));
    PutInt(bytes, static_cast<uint32_t>(banner));
    PutFloat(bytes, 0.0f);
    PutFloat(bytes, 0.0f);
    for (int i = 0; i < 5; ++i) {
        PutFloat(bytes, times[i]);
        PutFloat(bytes, integrals[i]);
    }
    PutCrc(bytes);
    return bytes;
}

AdStatItem Item(int32_t slot, int32_t banner, int32_t group, int32_t count, float time, float integral)
{
    AdStatItem item(slot, banner, group);
    item.SetCount(count);
    item.SetTime(0, time);
    item.SetIntegral(4, integral);
    return item;
}

TEST(AdCollection, EmptyCollectionEncodesToVersionCountAndCrc)
{
    AdCollection collection(String("p1"));
    const String text = collection.EncodeDataBase64();
    EXPECT_STREQ(text.GetText(), "AAAABAAAAACQonmp");
    std::vector<uint8_t> expected;
    PutInt(expected, 4);
    PutInt(expected, 0);
    PutCrc(expected);
    EXPECT_EQ(BytesOf(text), expected);
}

TEST(AdCollection, ItemBytesFollowTheRecordLayout)
{
    AdCollection collection(String("p1"));
    AdStatItem item(10, 30, 20);
    item.SetCount(3);
    item.SetTime(0, 1.0f);
    item.SetIntegral(0, 2.0f);
    item.SetIntegral(4, 0.5f);
    collection.AppendItem(item);
    const String text = collection.EncodeDataBase64();
    EXPECT_EQ(BytesOf(text), CollectionBytes(4, 10, 20, 30, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0.5f}));
    EXPECT_STREQ(text.GetText(),
                 "AAAABAAAAAEAAAAKAAAAFAAAAB4AAAAAAAAAAD+AAABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAD8AAABgaLPk");

    AdCollection decoded(String("p1"), text);
    ASSERT_EQ(decoded.GetItemCount(), 1);
    const AdStatItem& read = *decoded.GetItems()[0];
    EXPECT_EQ(read.GetSlotId(), 10);
    EXPECT_EQ(read.GetGroupId(), 20);
    EXPECT_EQ(read.GetBannerId(), 30);
    EXPECT_EQ(read.GetCount(), 0) << "the count is not stored";
    EXPECT_EQ(read.GetTime(0), 1.0f);
    EXPECT_EQ(read.GetIntegral(0), 2.0f);
    EXPECT_EQ(read.GetIntegral(4), 0.5f);
}

TEST(AdCollection, OlderVersionsReadWithTheCurrentLayoutNewerAreRefused)
{
    struct Case {
        int32_t version;
        int expectedItems;
        bool refused;
    };
    const Case cases[] = {{2, 1, false}, {4, 1, false}, {0, 1, false}, {5, 0, true}, {99, 0, true}};
    for (const Case& c : cases) {
        LogCapture log(Ro3::gLogOmraoutput, Ro3::LOG_ERROR);
        AdCollection decoded(String("p"), TextOf(CollectionBytes(c.version, 1, 2, 3, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0})));
        EXPECT_EQ(decoded.GetItemCount(), c.expectedItems) << c.version;
        EXPECT_EQ(log.Contains("Adstatistics unknown binary versions, expected 4, found " + std::to_string(c.version)),
                  c.refused);
    }
}

TEST(AdCollection, AnyFlippedByteEmptiesTheCollection)
{
    const std::vector<uint8_t> good = CollectionBytes(4, 1, 2, 3, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1});
    // Byte 3 is the low byte of the version: flipping it to a newer version refuses instead.
    for (size_t at = 4; at < good.size(); ++at) {
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= 0x01;
        LogCapture log(Ro3::gLogOmraoutput, Ro3::LOG_ERROR);
        AdCollection decoded(String("p"), TextOf(flipped));
        EXPECT_EQ(decoded.GetItemCount(), 0) << "byte " << at;
        EXPECT_TRUE(log.Contains("Invalid ad collection crc")) << "byte " << at;
    }
}

TEST(AdCollection, CountsThatDoNotFitAndTruncatedDataAreCrcFailures)
{
    std::vector<uint8_t> good = CollectionBytes(4, 1, 2, 3, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (uint32_t count : {2u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        std::vector<uint8_t> bytes = good;
        bytes.resize(bytes.size() - 4);
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
        PutCrc(bytes);
        cases.push_back({"count", bytes});
    }
    for (size_t keep : {size_t(3), size_t(8), size_t(30), good.size() - 1}) {
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(keep))});
    }
    for (const Case& c : cases) {
        LogCapture log(Ro3::gLogOmraoutput, Ro3::LOG_ERROR);
        AdCollection decoded(String("p"), TextOf(c.bytes));
        EXPECT_EQ(decoded.GetItemCount(), 0) << c.what << " " << c.bytes.size();
        EXPECT_TRUE(log.Contains("Invalid ad collection crc")) << c.what << " " << c.bytes.size();
    }
    // A profile that never counted anything stores no text: that is no damage.
    LogCapture log(Ro3::gLogOmraoutput, Ro3::LOG_ERROR);
    AdCollection empty(String("p"), String());
    EXPECT_EQ(empty.GetItemCount(), 0);
    EXPECT_FALSE(log.Contains("Invalid ad collection crc"));
}

TEST(AdCollection, NegativeOrNonNumberStoredValuesDropTheirItem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float time;
        float integral;
        bool kept;
    };
    const Case cases[] = {{1.0f, 1.0f, true}, {-1.0f, 1.0f, false}, {1.0f, -0.5f, false}, {nan, 1.0f, false},
                          {0.0f, 0.0f, true}};
    for (const Case& c : cases) {
        LogCapture log(Ro3::gLogOmraoutput, Ro3::LOG_ERROR);
        AdCollection decoded(String("p"), TextOf(CollectionBytes(4, 1, 2, 3, {1, c.time, 0, 0, 0},
                                                                 {1, 0, c.integral, 0, 0})));
        EXPECT_EQ(decoded.GetItemCount(), c.kept ? 1 : 0) << c.time << " " << c.integral;
        EXPECT_EQ(log.Contains("has a negative value"), !c.kept);
        EXPECT_FALSE(log.Contains("Invalid ad collection crc"));
    }
}

TEST(AdCollection, AppendItemMergesSameKeyKeepsSizeAndRefusesNegativeOrEmpty)
{
    AdCollection collection(String("p"));
    AdStatItem first = Item(1, 2, 3, 1, 2.0f, 4.0f);
    first.SetSize(5.0f, 6.0f);
    collection.AppendItem(first);
    AdStatItem second = Item(1, 2, 3, 2, 1.0f, 1.0f);
    second.SetSize(9.0f, 9.0f);
    collection.AppendItem(second);
    collection.AppendItem(Item(1, 2, 4, 1, 1.0f, 1.0f));
    collection.AppendItem(Item(7, 7, 7, 0, 0.0f, 0.0f));
    {
        LogCapture log(Ro3::gLogOmrageneral, Ro3::LOG_ERROR);
        collection.AppendItem(Item(8, 8, 8, 1, -1.0f, 0.0f));
        collection.AppendItem(Item(9, 9, 9, -1, 1.0f, 0.0f));
        EXPECT_EQ(log.Count("has negative value"), 2);
    }
    ASSERT_EQ(collection.GetItemCount(), 2);
    const AdStatItem& merged = *collection.GetItems()[0];
    EXPECT_EQ(merged.GetCount(), 3);
    EXPECT_EQ(merged.GetTime(0), 3.0f);
    EXPECT_EQ(merged.GetIntegral(4), 5.0f);
    float x = 0, y = 0;
    merged.GetSize(x, y);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(y, 6.0f);
    EXPECT_EQ(collection.GetItems()[1]->GetGroupId(), 4);
}

TEST(AdCollection, AppendFromAnotherProfileWarnsAndMerges)
{
    AdCollection mine(String("anna"));
    mine.AppendItem(Item(1, 2, 3, 1, 1.0f, 1.0f));
    AdCollection other(String("bert"));
    other.AppendItem(Item(1, 2, 3, 1, 2.0f, 2.0f));
    other.AppendItem(Item(4, 5, 6, 1, 1.0f, 1.0f));
    LogCapture log(Ro3::gLogOmrageneral, Ro3::LOG_ERROR);
    mine.Append(other);
    EXPECT_TRUE(log.Contains("AdCollection::Append: WARNING: appending data from profile bert to profile anna"));
    ASSERT_EQ(mine.GetItemCount(), 2);
    EXPECT_EQ(mine.GetItems()[0]->GetTime(0), 3.0f);
}

TEST(AdCollection, ValidateChecksBannerSlotAndGroup)
{
    AdTest::Definitions definitions(AdTest::GuiAndMeshConfig(), AdTest::GuiAndMeshBanners());
    Ro3::AdResource resource;
    definitions.Initialize(resource);
    Ro3::AdLog log(String(), String("ski"), String("de"));
    log.AddResourceBanners(&resource);
    struct Case {
        int32_t slot, banner, group;
        bool valid;
        const char* message;
    };
    const Case cases[] = {
        {1, 501, 10, true, ""},
        {1, 999, 10, false, "banner 999 does not exist in AdLog."},
        {42, 501, 10, false, "AdSlot 42 does not exist in AdResource"},
        {1, 501, 77, false, "AdSlotGroup 77 does not exist in AdResource"},
    };
    for (const Case& c : cases) {
        AdCollection collection(String("p"));
        collection.AppendItem(Item(c.slot, c.banner, c.group, 1, 1.0f, 1.0f));
        LogCapture capture(Ro3::gLogOmrageneral, Ro3::LOG_ERROR);
        EXPECT_EQ(collection.Validate(&resource, &log), c.valid) << c.message;
        if (!c.valid) {
            EXPECT_TRUE(capture.Contains(c.message));
        }
    }
    AdCollection empty(String("p"));
    EXPECT_TRUE(empty.Validate(nullptr, nullptr));
}

} // namespace AdCollectionTestLocal
