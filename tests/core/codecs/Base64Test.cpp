/*
 * Checks Base64 encoding and decoding against fixed vectors, round trips and malformed text. The
 * tests share two helpers, which move bytes between std::string and the codec's pointer and Array
 * forms, so byte strings with zeros or high values can be compared directly. The decoder is
 * expected to work in groups of four characters, dropping a bad group without giving up on the
 * rest.
 */
#include "core/codecs/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Base64TestLocal {

using Ro3::Array;
using Ro3::Base64Decode;
using Ro3::Base64DecodeQuad;
using Ro3::Base64Encode;
using Ro3::Base64EncodeArray;
using Ro3::String;

namespace {
std::string Bytes(const Array<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

String Encode(const std::string& bytes)
{
    // The length comes from size(), so zero bytes inside the string are encoded like others.
    return Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}
} // namespace

// RFC 4648, section 10.
TEST(Base64, StandardVectorsEncodeAndDecode)
{
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
                 {"ab", "YWI="},   {"a", "YQ=="}};
    for (const Case& c : cases) {
        EXPECT_STREQ(Encode(c.bytes).GetText(), c.text) << c.bytes;
        EXPECT_EQ(Bytes(Base64Decode(c.text)), c.bytes) << c.text;
    }
}

TEST(Base64, EveryByteValueAndLengthRoundTrips)
{
    std::mt19937 random(7);
    for (int length = 0; length < 300; ++length) {
        Array<uint8_t> bytes;
        // Lengths below 256 hold 0, 1, 2 and so on, up to 254 at length 255. Longer ones take
        // random bytes, and only there can the value 255 turn up.
        for (int i = 0; i < length; ++i)
            bytes.Append(static_cast<uint8_t>(length < 256 ? i : random()));
        const String text = Base64EncodeArray(bytes);
        // Each started group of three bytes gives four characters: length 4 gives (4 + 2) / 3 * 4
        // = 8.
        ASSERT_EQ(text.GetLength(), (length + 2) / 3 * 4);
        EXPECT_EQ(Bytes(Base64Decode(text)), Bytes(bytes)) << length;
    }
}

TEST(Base64, NothingOrANegativeCountEncodesToEmpty)
{
    const uint8_t byte = 1;
    EXPECT_TRUE(Base64Encode(&byte, 0).IsEmpty());
    EXPECT_TRUE(Base64Encode(&byte, -5).IsEmpty());
    // A null pointer gives empty text even though the count claims three bytes.
    EXPECT_TRUE(Base64Encode(nullptr, 3).IsEmpty());
}

TEST(Base64, MalformedQuadsAreSkippedAndDecodingGoesOn)
{
    // Quads are cut at fixed positions, and bad characters are not removed first. "YWJj YWJjYWI="
    // is read as "YWJj", " YWJ", "jYWI" and a lone "=": the first gives "abc", the second is
    // dropped, the third gives 8D 85 88 and the tail is too short to count.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"YW\nJYWI=", "ab"},            // a line break spoils its quad only
        {"YWJj YWJjYWI=", "abc" "\x8d\x85\x88"}, // a blank shifts every later quad by one
        {"=WJjYWI=", "ab"},             // padding first
        {"Y=JjYWI=", "ab"},             // padding second
        {"YW=jYWI=", "ab"},             // padding third needs a fourth
        {"YQ==YWJj", "aabc"},           // a padded quad in the middle still gives its byte
        {"YWJjYQ", "abc"},              // a short tail gives nothing
        {"YWJjY", "abc"},
        {"Y", ""},
        {"YWI*", ""},
        {"\x80\xff\x01!", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(Base64Decode(c.text)), c.bytes) << c.text;
}

TEST(Base64, DecodeQuadCountsItsBytes)
{
    // Padding counts only at the end of a quad: "YQ==" gives one byte, but "YQ=j" gives none. In
    // "Y\0Wj" the zero is a bad character, not the end of the text.
    struct Case {
        const char* quad;
        int32_t count;
        std::string bytes;
    } cases[] = {{"YWJj", 3, "abc"}, {"YWI=", 2, "ab"}, {"YQ==", 1, "a"}, {"YQ=j", 0, ""},
                 {"====", 0, ""},    {"Y===", 0, ""},   {"YW\rj", 0, ""}, {"Y\0Wj", 0, ""}, {"//+/", 3, "\xff\xff\xbf"}};
    for (const Case& c : cases) {
        uint8_t out[3] = {};
        ASSERT_EQ(Base64DecodeQuad(c.quad, out), c.count) << c.quad;
        EXPECT_EQ(std::string(out, out + c.count), c.bytes) << c.quad;
    }
}

TEST(Base64, DecodeRoomMatchesTheTextLength)
{
    // 48 characters decode to 36 bytes in an array of room 48 * 3 / 4 + 1.
    Array<uint8_t> bytes = Base64Decode("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlq");
    EXPECT_EQ(bytes.GetQuantity(), 36);
    EXPECT_EQ(bytes.GetCapacity(), 37);
}

} // namespace Base64TestLocal
