/*
 * Checks that an ad log survives being written and read, and what is left of it when the text does
 * not fit. Banner ids are gathered from a resource, encoded to Base64 with the game and edition
 * ids, and read back by constructing a log from that text. The constructor does the checking: it
 * logs a reason and marks the log invalid, which callers must ask for through IsInvalid.
 */
#include "ads/AdLog.h"

#include "ads/AdResource.h"
#include "ads/AdTestSupport.h"
#include "core/codecs/Base64.h"
#include "core/system/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace AdLogTestLocal {

using Ro3::AdLog;
using Ro3::String;

String Reencoded(const String& text, size_t flipAt)
{
    Ro3::Array<uint8_t> bytes = Ro3::Base64Decode(text);
    // The checksum is not recomputed after the flip, so the result is a damaged record in
    // well-formed Base64.
    bytes[static_cast<int32_t>(flipAt)] ^= 0x40;
    return Ro3::Base64EncodeArray(bytes);
}

TEST(AdLog, EncodesTheGoldenRecordAndReadsItBack)
{
    AdTest::Definitions definitions(
        "<config><ads><b><adslots><slot id=\"1\" name=\"a\"/></adslots>"
        "<adslotgroups><adslotgroup id=\"3\"><adslots list=\"1\"/></adslotgroup></adslotgroups></b></ads></config>",
        "<banners><banner bannerid=\"7\" adslotgroup=\"3\" file=\"x.png\"/>"
        "<banner bannerid=\"12\" adslotgroup=\"3\" file=\"y.png\" profile=\"p\"/>"
        "<banner bannerid=\"7\" adslotgroup=\"3\" file=\"z.png\" profile=\"q\"/></banners>");
    Ro3::AdResource resource;
    definitions.Initialize(resource);
    AdLog log(String(), String("ski"), String("de"));
    log.AddResourceBanners(&resource);
    // Banner 7 appears twice in the definitions but once here, and banners bound to a profile are
    // listed like the others.
    EXPECT_EQ(log.GetBannerIds(), (std::vector<int32_t>{7, 12}));
    const String text = log.Encode();
    EXPECT_STREQ(text.GetText(), "AAAAAQAAAAIAAAAHAAAADAAAAANza2kAAAACZGWHuS+q");

    AdLog read(text, String("ski"), String("de"));
    EXPECT_FALSE(read.IsInvalid());
    EXPECT_EQ(read.GetBannerIds(), (std::vector<int32_t>{7, 12}));
    EXPECT_TRUE(read.Contains(12));
    EXPECT_FALSE(read.Contains(13));
}

TEST(AdLog, WrongIdsVersionOrCrcMarkTheLogInvalid)
{
    const String golden("AAAAAQAAAAIAAAAHAAAADAAAAANza2kAAAACZGWHuS+q");
    struct Case {
        String text;
        const char* game;
        const char* edition;
        const char* message;
        size_t idsKept;
    };
    // An invalid log can still hold ids: a wrong game, edition or CRC keeps both, while a foreign
    // version or a cut or oversized record keeps none. Flipping 0x40 in byte 3 turns version 1
    // into 65.
    const Case cases[] = {
        {golden, "snow", "de", "Adlog GameID ski is wrong", 2},
        {golden, "ski", "at", "AdLog EditionId de is wrong", 2},
        {Reencoded(golden, 11), "ski", "de", "AdLog CRC is incorrect", 2},
        {Reencoded(golden, 3), "ski", "de", "AdLog binary versions differ, expected 1, found 65", 0},
        {String("AAAAAQAAAAI="), "ski", "de", "AdLog CRC is incorrect", 0},
        {String("AAAAAX////8AAAAHAAAADAAAAANza2kAAAACZGWHuS+q"), "ski", "de", "AdLog CRC is incorrect", 0},
        {String("AAAAAf////8AAAAHAAAADAAAAANza2kAAAACZGWHuS+q"), "ski", "de", "AdLog CRC is incorrect", 0},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        AdLog log(c.text, String(c.game), String(c.edition));
        EXPECT_TRUE(log.IsInvalid()) << c.message;
        EXPECT_TRUE(capture.Contains(c.message)) << c.message;
        EXPECT_EQ(log.GetBannerIds().size(), c.idsKept) << c.message;
    }
}

TEST(AdLog, EmptyTextGivesAnEmptyValidLog)
{
    AdLog log(String(), String("ski"), String("de"));
    EXPECT_FALSE(log.IsInvalid());
    EXPECT_TRUE(log.GetBannerIds().empty());
}

} // namespace AdLogTestLocal
