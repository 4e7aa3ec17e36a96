/*
 * Checks a codec that writes bytes as text of six bits per character. A table of byte strings is
 * encoded, compared and decoded again, a longer key pins the text length, and malformed texts must
 * be refused.
 */
#include "net/mux/SixBitText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace SixBitTextTestLocal {

using namespace Ro3;

TEST(SixBitText, EncodesGroupsMostSignificantBitsFirst)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // 0x00 0x01 0x02 splits into the groups 0, 0, 4, 2, hence "0042". A short tail is filled with
    // zero bits: 0xF8 gives 62 and 0, hence ".0".
    const Case cases[] = {
        {{0x00, 0x01, 0x02}, "0042"},
        {{0xFF, 0xFF, 0xFF}, "----"},
        {{'M', 'a', 'n'}, "JM5k"},
        {{0xF8}, ".0"},
        {{0xFB, 0xF0}, ".-0"},
        {{}, ""},
        {{0x04, 0x10, 0x41, 0xFF}, "1111-m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, SixBitEncode(c.bytes));
        std::vector<uint8_t> back;
        EXPECT_TRUE(SixBitDecode(c.text, back)) << c.text;
        EXPECT_EQ(c.bytes, back) << c.text;
    }
}

TEST(SixBitText, AWrappedKeyOf128BytesTakes171Characters)
{
    std::vector<uint8_t> bytes(128);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string text = SixBitEncode(bytes);
    // 1024 bits fill 170 characters and leave four bits for one more, with no padding added.
    EXPECT_EQ(171u, text.size());
    std::vector<uint8_t> back;
    ASSERT_TRUE(SixBitDecode(text, back));
    EXPECT_EQ(bytes, back);
}

TEST(SixBitText, RefusesTextTheEncoderCannotWrite)
{
    // A stray character, one character left over, and unused low bits set.
    for (const char* text : {"00+2", "0042a", "01", "002", "ab cd"}) {
        // Starts filled, so that the emptiness below proves a refusal clears it.
        std::vector<uint8_t> out = {1, 2};
        EXPECT_FALSE(SixBitDecode(std::string(text), out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
}

} // namespace SixBitTextTestLocal
