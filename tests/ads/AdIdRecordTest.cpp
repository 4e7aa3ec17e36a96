/*
 * Pins down the text form of the ad id record and the rules by which a stored one is accepted.
 * Encode packs the game, edition and installation ids into Base64, and Check decodes such text and
 * compares it with the ids it is given. Check both returns a verdict and logs its reason, so each
 * table case looks at the two together.
 */
#include "ads/AdIdRecord.h"

#include "core/codecs/Base64.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace AdIdRecordTestLocal {

using Ro3::AdIdRecord;
using Ro3::String;

TEST(AdIdRecord, EncodesTheGoldenRecord)
{
    EXPECT_STREQ(AdIdRecord::Encode(String("ski"), String("de"), String("inst-1")).GetText(),
                 "AAAAAQAAAANza2kAAAACZGUAAAAGaW5zdC0xvAXaxQ==");
}

TEST(AdIdRecord, CheckPassesOtherInstallationsAndFailsOtherGamesEditionsAndDamage)
{
    const String golden = AdIdRecord::Encode(String("ski"), String("de"), String("inst-1"));
    Ro3::Array<uint8_t> damaged = Ro3::Base64Decode(golden);
    // Changes a byte inside the checksummed part and leaves the stored checksum alone, so the
    // complaint is about the CRC and not about an id.
    damaged[9] ^= 0x20;
    Ro3::Array<uint8_t> version = Ro3::Base64Decode(golden);
    // Byte 3 is the low byte of the version. The CRC no longer fits either, yet the version is
    // what gets reported.
    version[3] = 2;
    struct Case {
        String text;
        const char* game;
        const char* edition;
        const char* installation;
        bool passes;
        const char* message;
    };
    const Case cases[] = {
        {golden, "ski", "de", "inst-1", true, ""},
        {golden, "ski", "de", "inst-2", true, "AdID, wrong installationID found: 'inst-1', expected: 'inst-2'"},
        {golden, "ski", "at", "inst-1", false, "AdID, wrong editionID found: 'de', expected: 'at'"},
        {golden, "snow", "de", "inst-1", false, "AdID, wrong gameID found: 'ski', expected: 'snow'"},
        {Ro3::Base64EncodeArray(damaged), "ski", "de", "inst-1", false, "AdID CRC is incorrect"},
        {Ro3::Base64EncodeArray(version), "ski", "de", "inst-1", false,
         "AdID binary versions differ, expected 1, found 2"},
        {String("AAAAAQAAAAN"), "ski", "de", "inst-1", false, "AdID CRC is incorrect"},
        {String("AAAAAX////8="), "ski", "de", "inst-1", false, "AdID CRC is incorrect"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        EXPECT_EQ(AdIdRecord::Check(c.text, String(c.game), String(c.edition), String(c.installation)), c.passes)
            << c.message;
        if (*c.message != 0) {
            EXPECT_TRUE(capture.Contains(c.message)) << c.message;
        }
    }
}

} // namespace AdIdRecordTestLocal
