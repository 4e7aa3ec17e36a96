/*
 * Compares the hex text of a digest with one formatted here byte by byte from the digest itself,
 * and checks that empty input gives a row of zeros.
 */
#include "app/profiling/DigestHex.h"

#include "core/codecs/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace DigestHexTestLocal {

TEST(DigestHex, NothingGivesThirtyTwoZeros)
{
    const uint8_t bytes[] = {1, 2, 3, 4};
    const char* zeros = "00000000000000000000000000000000";
    // A null pointer with a length, a zero length and a negative length all count as no data.
    EXPECT_STREQ(Ro3::DigestHex(nullptr, 4).GetText(), zeros);
    EXPECT_STREQ(Ro3::DigestHex(bytes, 0).GetText(), zeros);
    EXPECT_STREQ(Ro3::DigestHex(bytes, -1).GetText(), zeros);
}

TEST(DigestHex, WritesTheDigestHighNibbleFirstInLowerCase)
{
    const uint8_t inputs[][4] = {{0, 0, 0, 0}, {0x71, 0x2e, 0x09, 0xfe}, {0xff, 0xff, 0xff, 0xff}};
    std::string previous;
    for (const auto& input : inputs) {
        for (int32_t length = 1; length <= 4; ++length) {
            uint8_t digest[16];
            Ro3::ComputeDigest(digest, input, length);
            std::string expected;
            for (uint8_t byte : digest) {
                char pair[3];
                // Two digits and the terminator fill the three characters. The padding matters: 9
                // must become "09", or the text would fall short of 32.
                std::snprintf(pair, sizeof(pair), "%02x", byte);
                expected += pair;
            }
            const std::string text = Ro3::DigestHex(input, length).GetText();
            EXPECT_EQ(text, expected);
            EXPECT_EQ(text.size(), 32u);
            // Each result must differ from the one before, even where one more zero byte is the
            // sole difference, so the length has to count.
            EXPECT_NE(text, previous);
            previous = text;
        }
    }
}

} // namespace DigestHexTestLocal
