/*
 * Pins down how BinaryReader assembles numbers, strings and blocks from bytes in either byte
 * order. Reads past the data give zeros instead of failing, so IsAtEnd is how these cases detect a
 * short input. Multi-byte reads draw on the virtual ReadByte, which lets a subclass replace the
 * byte source.
 */
#include "core/streams/BinaryReader.h"

#include <gtest/gtest.h>

namespace BinaryReaderTestLocal {

using Ro3::BinaryReader;
using Ro3::String;

TEST(BinaryReader, ShortIntTakesTheRemainingBytesAndZeros)
{
    const uint8_t bytes[2] = {0x12, 0x34};
    BinaryReader big(bytes, 2, true);
    // The two bytes fill the first places read and zeros the rest: they land at the top in
    // big-endian, and at the bottom, 0x00003412, in little-endian.
    EXPECT_EQ(big.ReadInt32(), 0x12340000);
    EXPECT_TRUE(big.IsAtEnd());
    EXPECT_EQ(big.ReadInt32(), 0);
    EXPECT_EQ(big.ReadByte(), 0);

    BinaryReader little(bytes, 2, false);
    EXPECT_EQ(little.ReadInt32(), 0x3412);
    EXPECT_TRUE(little.IsAtEnd());
}

TEST(BinaryReader, AtEndOnlyAfterAReadRunsPast)
{
    const uint8_t bytes[4] = {0, 0, 0, 5};
    BinaryReader reader(bytes, 4, true);
    EXPECT_EQ(reader.ReadInt32(), 5);
    // Consuming the last byte is not enough to be at the end; the double below has to ask for more
    // first.
    EXPECT_FALSE(reader.IsAtEnd());
    EXPECT_EQ(reader.ReadDouble(), 0.0);
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(BinaryReader, KeepsItsOwnCopyOfTheInput)
{
    Ro3::Array<uint8_t> input(0, 1);
    for (uint8_t b : {0, 0, 0, 7})
        input.Append(b);
    BinaryReader reader(input, true);
    // Would turn the result into 9 if the reader only referred to the caller's array.
    input[3] = 9;
    EXPECT_EQ(reader.ReadInt32(), 7);
}

TEST(BinaryReader, NegativeStringLengthReadsEmpty)
{
    const uint8_t bytes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    BinaryReader reader(bytes, 6, true);
    String text("old");
    reader.ReadString(text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(reader.IsAtEnd());
    // The length -1 uses up its four bytes and no text, so the next byte is 'a'.
    EXPECT_EQ(reader.ReadByte(), 'a');
}

TEST(BinaryReader, StringLongerThanTheDataStopsAtTheEnd)
{
    // Claims two billion bytes; only three follow. Nothing that large is allocated.
    const uint8_t bytes[7] = {0x7F, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z'};
    BinaryReader reader(bytes, 7, true);
    String text;
    reader.ReadString(text);
    EXPECT_EQ(text, String("xyz"));
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(BinaryReader, ReadBytesFillsZerosPastTheEnd)
{
    const uint8_t bytes[2] = {5, 6};
    BinaryReader reader(bytes, 2, false);
    uint8_t out[4] = {1, 1, 1, 1};
    EXPECT_EQ(reader.ReadBytes(out, 4), 4);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(reader.ReadBytes(out, 0), 0);
}

TEST(BinaryReader, SubclassByteOperationIsTheSource)
{
    class Counting : public BinaryReader {
    public:
        // With no data behind the base class, the counter values 1, 2, 3, 4 are the only bytes the
        // int can come from.
        Counting() : BinaryReader(nullptr, 0, true) {}
        uint8_t ReadByte() override { return static_cast<uint8_t>(++count); }
        bool IsAtEnd() override { return false; }
        int count = 0;
    };
    Counting reader;
    EXPECT_EQ(reader.ReadInt32(), 0x01020304);
    EXPECT_EQ(reader.count, 4);
}

} // namespace BinaryReaderTestLocal
