/*
 * Compares the CRC-32 code with known values and with zlib, which serves as the reference for the
 * table and for data of many lengths and start offsets. Both a local object and the shared
 * Instance are used and must agree. The static Update is checked separately, by chaining two
 * pieces of one text.
 */
#include "core/codecs/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>

namespace Crc32TestLocal {

using Ro3::Crc32;

TEST(Crc32, KnownValues)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc32().Compute(c.text, std::strlen(c.text)), c.expected) << c.text;
    EXPECT_EQ(Crc32::Instance.Compute("123456789", 9), 0xCBF43926u);
}

TEST(Crc32, NoBytesGiveZero)
{
    // A null pointer is accepted when the length is 0.
    EXPECT_EQ(Crc32::Instance.Compute(nullptr, 0), 0u);
    EXPECT_EQ(Crc32::Instance.Compute("x", 0), 0u);
}

TEST(Crc32, TableIsTheReflectedByteTable)
{
    Crc32 crc;
    const uint32_t* table = crc.GetTable();
    const z_crc_t* reference = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], static_cast<uint32_t>(reference[i])) << i;
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

// The wide paths (eight bytes per step, carry-less folding from 64 bytes on) must
// give zlib's value for every length and every alignment of the start.
TEST(Crc32, EqualsZlibForAllLengthsAndAlignments)
{
    std::mt19937 random(7);
    // The extra 64 bytes leave room for shifted starts: the longest read ends at 3 + 4096 = 4099
    // of 4160.
    std::vector<uint8_t> data(4096 + 64);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(random());
    Crc32 crc;
    // Sixteen offsets cover each position of the start relative to a 16-byte boundary, whatever
    // address the vector has.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length = 0; length <= 600; ++length)
            ASSERT_EQ(crc.Compute(data.data() + offset, length),
                      crc32(0, data.data() + offset, static_cast<uInt>(length)))
                << "offset " << offset << " length " << length;
    EXPECT_EQ(crc.Compute(data.data() + 3, 4096), crc32(0, data.data() + 3, 4096));
}

TEST(Crc32, UpdateChainsPieces)
{
    const char* text = "The quick brown fox jumps over the lazy dog, again and again and again, 0123456789";
    const size_t length = std::strlen(text);
    const uint32_t whole = Crc32::Instance.Compute(text, length);
    for (size_t split = 0; split <= length; ++split) {
        // The running value starts at 0, and the result of one call goes into the next unchanged.
        // Splits at 0 and at the full length make one piece empty, which must leave the value as
        // it was.
        const uint32_t first = Crc32::Update(0, text, split);
        ASSERT_EQ(Crc32::Update(first, text + split, length - split), whole) << split;
    }
}

} // namespace Crc32TestLocal
