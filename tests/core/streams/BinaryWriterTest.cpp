/*
 * Fixes the byte layout BinaryWriter produces and proves that BinaryReader, given the same byte
 * order, reads it back. Values are appended to an internal byte array, which the cases fetch
 * through GetBytes after writing. The byte order is chosen once at construction and is not stored
 * in the output, so both sides have to agree on it. The last case relies on writes passing through
 * the virtual WriteByte.
 */
#include "core/streams/BinaryWriter.h"

#include "core/streams/BinaryReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace BinaryWriterTestLocal {

using Ro3::BinaryReader;
using Ro3::BinaryWriter;
using Ro3::String;

namespace {

// Copies into a std::vector so that gtest can compare with a literal list and print both on a
// mismatch.
std::vector<uint8_t> Bytes(const BinaryWriter& writer)
{
    const Ro3::Array<uint8_t>& bytes = writer.GetBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

TEST(BinaryWriter, ValuesFollowTheChosenByteOrder)
{
    struct Case {
        bool bigEndian;
        std::vector<uint8_t> expected;
    };
    // 1.0f has the bits 0x3F800000 and -2.0 starts with 0xC000, so each value shows its order by
    // where the nonzero bytes fall. The lone byte 0xAB is the same in both.
    const Case cases[] = {
        {true, {0x01, 0x02, 0x03, 0x04, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0, 0, 0, 0, 0, 0, 0xAB}},
        {false, {0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0xAB}},
    };
    for (const Case& c : cases) {
        BinaryWriter writer(c.bigEndian);
        writer.WriteInt32(0x01020304);
        writer.WriteFloat(1.0f);
        writer.WriteDouble(-2.0);
        writer.WriteByte(0xAB);
        EXPECT_EQ(Bytes(writer), c.expected) << c.bigEndian;
    }
}

TEST(BinaryWriter, StringsAreLengthThenBytes)
{
    BinaryWriter big(true);
    big.WriteString("ab");
    // An empty string still writes its four length bytes, or a reader would lose its place.
    big.WriteString(String());
    EXPECT_EQ(Bytes(big), (std::vector<uint8_t>{0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0}));
    BinaryWriter little(false);
    little.WriteString("ab");
    EXPECT_EQ(Bytes(little), (std::vector<uint8_t>{2, 0, 0, 0, 'a', 'b'}));
}

TEST(BinaryWriter, WriteBytesReturnsTheCount)
{
    BinaryWriter writer(false);
    const uint8_t bytes[3] = {9, 8, 7};
    EXPECT_EQ(writer.WriteBytes(bytes, 3), 3);
    EXPECT_EQ(writer.WriteBytes(bytes, 0), 0);
    // A null source counts as nothing written, even with a positive count.
    EXPECT_EQ(writer.WriteBytes(nullptr, 2), 0);
    EXPECT_EQ(Bytes(writer), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(BinaryWriter, ReaderWithTheSameOrderReadsEverythingBack)
{
    for (bool bigEndian : {true, false}) {
        BinaryWriter writer(bigEndian);
        writer.WriteInt32(-123456789);
        writer.WriteFloat(3.25f);
        writer.WriteDouble(1e-300);
        writer.WriteString("ad log");
        writer.WriteByte(0x7E);
        BinaryReader reader(writer.GetBytes(), bigEndian);
        EXPECT_EQ(reader.ReadInt32(), -123456789);
        EXPECT_EQ(reader.ReadFloat(), 3.25f);
        EXPECT_EQ(reader.ReadDouble(), 1e-300);
        String text;
        reader.ReadString(text);
        EXPECT_EQ(text, String("ad log"));
        EXPECT_EQ(reader.ReadByte(), 0x7E);
        // Everything is consumed here, yet the reader reports the end only after the extra read
        // below.
        EXPECT_FALSE(reader.IsAtEnd());
        reader.ReadByte();
        EXPECT_TRUE(reader.IsAtEnd());
    }
}

// Every value goes through the single-byte operation, so a subclass sees all bytes.
TEST(BinaryWriter, SubclassByteOperationReceivesEveryByte)
{
    class Counting : public BinaryWriter {
    public:
        Counting() : BinaryWriter(true) {}
        void WriteByte(uint8_t value) override
        {
            ++count;
            // Storing value + 1 leaves a trace in the output: the first zero byte of the int comes
            // out as 1.
            BinaryWriter::WriteByte(static_cast<uint8_t>(value + 1));
        }
        int count = 0;
    };
    Counting writer;
    writer.WriteInt32(0);
    writer.WriteDouble(0.0);
    writer.WriteString("x");
    // Int, double, string length and one character, each counted byte by byte.
    EXPECT_EQ(writer.count, 4 + 8 + 4 + 1);
    EXPECT_EQ(writer.GetBytes()[0], 1);
}

} // namespace BinaryWriterTestLocal
