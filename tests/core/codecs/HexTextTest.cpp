/*
 * Tests hex decoding, which is lenient about its input, and encoding, which writes lower-case
 * pairs. The last check sends bytes through both.
 */
#include "core/codecs/HexText.h"

#include <gtest/gtest.h>

#include <string>

namespace HexTextTestLocal {

using Ro3::Array;
using Ro3::HexDecode;
using Ro3::HexEncode;
using Ro3::String;

TEST(HexText, PairsOfDigitsBecomeBytes)
{
    // "abc" gives AB and then C0, as the missing low digit counts as 0. In "zz1g" the pairs are
    // "zz" and "1g", giving 00 and 10. The strings with zero bytes pass their length, or they
    // would end at the first zero.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"0aFf", std::string("\x0a\xff")},
        {"abc", std::string("\xab\xc0")},        // an odd last digit is a high half
        {"", std::string()},
        {"7", std::string("\x70")},
        {"0123456789abcdefABCDEF", std::string("\x01\x23\x45\x67\x89\xab\xcd\xef\xab\xcd\xef")},
        {"zz1g", std::string("\x00\x10", 2)},   // a non-digit counts as 0
        {"-1 f", std::string("\x01\x0f", 2)},
    };
    for (const Case& c : cases) {
        const Array<uint8_t> bytes = HexDecode(c.text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.text;
    }
}

TEST(HexText, InstallationIdOf32DigitsGives16Bytes)
{
    const Array<uint8_t> bytes = HexDecode("00112233445566778899aabbccddeeff");
    ASSERT_EQ(bytes.GetQuantity(), 16);
    // Both digits of pair i are the same, so its value is i * 16 + i: "33" is 0x33.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], i * 0x11);
    // Room is half the digits plus one: 32 / 2 + 1 = 17.
    EXPECT_EQ(bytes.GetCapacity(), 17);
}

TEST(HexText, BytesBecomeLowerCasePairsOfDigits)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F, 0xFF, 0x0A};
    EXPECT_STREQ(HexEncode(bytes, 5).GetText(), "00ab7fff0a");
    EXPECT_STREQ(HexEncode(bytes, 1).GetText(), "00");
    EXPECT_STREQ(HexEncode(bytes, 0).GetText(), "");
    EXPECT_STREQ(HexEncode(bytes, -1).GetText(), "");
    EXPECT_STREQ(HexEncode(nullptr, 3).GetText(), "");
    const Array<uint8_t> back = HexDecode(HexEncode(bytes, 5));
    // The explicit length 5 is needed because the first byte is zero.
    EXPECT_EQ(std::string(back.begin(), back.end()), std::string(reinterpret_cast<const char*>(bytes), 5));
}

} // namespace HexTextTestLocal
