/*
 * Covers StreamBuffer, a cursor over a fixed-size block that either saves or loads, and the
 * BufferCopy helpers. A save starts with BeginSave and the exact capacity, and ends when
 * TakeSavedBuffer hands the block over; a load starts with BeginLoad on bytes the test supplies.
 * Data is little-endian and packed without padding. A transfer that does not fit is refused as a
 * whole and sets the overrun flag; a failed read also zeroes its target and moves to the end,
 * while a failed write leaves the position alone.
 */
#include "core/streams/StreamBuffer.h"

#include "core/containers/BufferCopy.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace StreamBufferTestLocal {

using Ro3::StreamBuffer;
using Ro3::String;

namespace {

// Ends the save and turns the result into a vector. The caller of TakeSavedBuffer owns the block
// and has to free it with delete[]; the stream is no longer saving afterwards.
std::vector<uint8_t> Saved(StreamBuffer& stream)
{
    int32_t size = 0;
    uint8_t* buffer = stream.TakeSavedBuffer(size);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

} // namespace

TEST(StreamBuffer, WritesEveryPrimitiveLittleEndianAndUnaligned)
{
    StreamBuffer stream;
    // The capacity is fixed up front, so the terms follow the writes in order: bool, char, int,
    // double, float, two bools, three bytes, "xyz" with its length (4 + 3), an empty string (4)
    // and two floats, 42 bytes in all.
    ASSERT_TRUE(stream.BeginSave(1 + 1 + 4 + 8 + 4 + 2 + 3 + 7 + 4 + 8));
    stream.WriteBool(true);
    stream.WriteChar('Z');
    EXPECT_EQ(stream.Write4(int32_t(0x01020304)), 4);
    EXPECT_EQ(stream.Write8(1.0), 8);
    stream.Write4(1.0f);
    const bool flags[2] = {false, true};
    stream.WriteBoolArray(2, flags);
    stream.WriteBytes(3, "abc");
    stream.WriteString("xyz");
    stream.WriteString(String());
    const float pair[2] = {-2.0f, 0.5f};
    EXPECT_EQ(stream.Write4Array(2, pair), 8);
    EXPECT_FALSE(stream.HasOverrun());
    // Equal only if each write took exactly the bytes budgeted for it above.
    EXPECT_EQ(stream.GetPosition(), stream.GetEnd());

    const std::vector<uint8_t> expected = {
        0x01, 'Z', 0x04, 0x03, 0x02, 0x01,                   // bool, char, int
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                        // 1.0
        0x00, 0x00, 0x80, 0x3F,                              // 1.0f
        0x00, 0x01, 'a', 'b', 'c',                           // bools, bytes
        0x03, 0, 0, 0, 'x', 'y', 'z', 0, 0, 0, 0,            // "xyz", ""
        0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F,      // -2.0f, 0.5f
    };
    EXPECT_EQ(Saved(stream), expected);
    EXPECT_FALSE(stream.IsSaving());
    EXPECT_EQ(stream.GetEnd(), 0);
}

TEST(StreamBuffer, ReadsBackWhatWasWritten)
{
    StreamBuffer writer;
    ASSERT_TRUE(writer.BeginSave(1 + 4 + 4 + 8 + 16 + 4 + 5));
    writer.WriteBool(false);
    writer.Write4(uint32_t(0xDEADBEEF));
    writer.Write4(-7);
    writer.Write8(-0.25);
    const double pair[2] = {3.5, -1e300};
    // Read8Array has no writer twin; doubles go out one by one.
    writer.Write8(pair[0]);
    writer.Write8(pair[1]);
    writer.WriteString("hello");
    const std::vector<uint8_t> bytes = Saved(writer);

    StreamBuffer reader;
    reader.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Starts as the opposite of the stored value, so a read that does nothing would be noticed.
    bool flag = true;
    uint32_t unsignedValue = 0;
    int32_t signedValue = 0;
    double value = 0, values[2] = {0, 0};
    String text;
    reader.ReadBool(flag);
    EXPECT_EQ(reader.Read4(unsignedValue), 4);
    reader.Read4(signedValue);
    EXPECT_EQ(reader.Read8(value), 8);
    EXPECT_EQ(reader.Read8Array(2, values), 16);
    reader.ReadString(text);
    EXPECT_FALSE(flag);
    EXPECT_EQ(unsignedValue, 0xDEADBEEFu);
    EXPECT_EQ(signedValue, -7);
    EXPECT_EQ(value, -0.25);
    EXPECT_EQ(values[0], 3.5);
    EXPECT_EQ(values[1], -1e300);
    EXPECT_EQ(text, String("hello"));
    EXPECT_EQ(reader.GetRemaining(), 0);
    EXPECT_FALSE(reader.HasOverrun());
}

TEST(StreamBuffer, AnyNonzeroByteReadsAsTrue)
{
    const uint8_t bytes[4] = {0, 1, 2, 0xFF};
    StreamBuffer reader;
    reader.BeginLoad(bytes, 4);
    // Each element starts opposite to its expected value, so all four have to be really written.
    bool values[4] = {true, false, false, false};
    reader.ReadBoolArray(4, values);
    EXPECT_FALSE(values[0]);
    EXPECT_TRUE(values[1]);
    EXPECT_TRUE(values[2]);
    EXPECT_TRUE(values[3]);
}

TEST(StreamBuffer, StoredLengthBelowOneReadsAsEmptyString)
{
    // Length -5 followed by an int: only the four length bytes are consumed.
    const uint8_t bytes[8] = {0xFB, 0xFF, 0xFF, 0xFF, 0x2A, 0, 0, 0};
    StreamBuffer reader;
    reader.BeginLoad(bytes, 8);
    String text("old");
    reader.ReadString(text);
    EXPECT_TRUE(text.IsEmpty());
    // Had the length been added to the position, the cursor would have gone back to -1 and the
    // next int would be lost.
    EXPECT_EQ(reader.GetPosition(), 4);
    int32_t next = 0;
    reader.Read4(next);
    EXPECT_EQ(next, 42);
}

TEST(StreamBuffer, CountsOfZeroOrLessTransferNothing)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    StreamBuffer reader;
    reader.BeginLoad(bytes, 4);
    // These starting values must survive: a count of zero or less also skips the zero fill that a
    // failed read does.
    int32_t ints[1] = {99};
    bool bools[1] = {true};
    char chars[1] = {'q'};
    EXPECT_EQ(reader.Read4Array(0, ints), 0);
    EXPECT_EQ(reader.Read4Array(-3, ints), 0);
    reader.ReadBoolArray(-1, bools);
    reader.ReadBytes(0, chars);
    EXPECT_EQ(reader.GetPosition(), 0);
    EXPECT_EQ(ints[0], 99);
    EXPECT_TRUE(bools[0]);
    EXPECT_EQ(chars[0], 'q');

    StreamBuffer writer;
    // A save of zero bytes is valid, and writes of nothing into it do not count as an overrun.
    ASSERT_TRUE(writer.BeginSave(0));
    EXPECT_EQ(writer.Write4Array(-1, ints), 0);
    writer.WriteBoolArray(0, bools);
    writer.WriteBytes(-2, chars);
    EXPECT_EQ(writer.GetPosition(), 0);
    EXPECT_FALSE(writer.HasOverrun());
}

// Reads past the end never touch memory behind the buffer: the buffer here is an
// exact-size heap block, so a sanitizer build would catch any stray byte.
TEST(StreamBuffer, ShortReadsZeroFillJumpToEndAndMarkOverrun)
{
    // One short read: the method name expected in the log, a buffer size too small for the read,
    // and the read with its own checks. Targets start nonzero so the zero fill can be seen.
    struct Case {
        const char* name;
        int32_t size;
        void (*read)(StreamBuffer&);
    };
    const Case cases[] = {
        {"Read4", 3, [](StreamBuffer& s) { int32_t v = -1; EXPECT_EQ(s.Read4(v), 0); EXPECT_EQ(v, 0); }},
        {"Read8", 7, [](StreamBuffer& s) { double v = 1; EXPECT_EQ(s.Read8(v), 0); EXPECT_EQ(v, 0.0); }},
        {"Read4Array", 11, [](StreamBuffer& s) {
             // Eleven bytes would hold two of the three floats, but the array is all or nothing:
             // the call returns 0 and the last element is cleared too.
             float v[3] = {1, 1, 1};
             EXPECT_EQ(s.Read4Array(3, v), 0);
             EXPECT_EQ(v[2], 0.0f);
         }},
        {"ReadBytes", 2, [](StreamBuffer& s) { char v[3] = {1, 1, 1}; s.ReadBytes(3, v); EXPECT_EQ(v[0], 0); }},
        {"ReadBoolArray", 1, [](StreamBuffer& s) { bool v[2] = {true, true}; s.ReadBoolArray(2, v); EXPECT_FALSE(v[0]); }},
        {"ReadBool", 0, [](StreamBuffer& s) { bool v = true; s.ReadBool(v); EXPECT_FALSE(v); }},
        {"ReadString", 9, [](StreamBuffer& s) { String v("keep"); s.ReadString(v); EXPECT_TRUE(v.IsEmpty()); }},
        {"ReadString", 2, [](StreamBuffer& s) { String v("keep"); s.ReadString(v); EXPECT_TRUE(v.IsEmpty()); }},
    };
    for (const Case& c : cases) {
        // Enough bytes for the string case's length field (6), but not its text.
        uint8_t* bytes = new uint8_t[c.size > 0 ? c.size : 1];
        // A nonzero fill makes a partial copy visible, since a read that took the bytes present
        // would not give zero.
        std::memset(bytes, 0x11, static_cast<size_t>(c.size));
        // With nine bytes, a length of 6 needs 4 + 6 = 10, so the text is one byte short. The
        // two-byte string case fails earlier, on the length itself.
        if (c.size >= 4)
            bytes[0] = 6, bytes[1] = 0, bytes[2] = 0, bytes[3] = 0;
        LogCapture log;
        StreamBuffer reader;
        reader.BeginLoad(bytes, c.size);
        c.read(reader);
        EXPECT_TRUE(reader.HasOverrun()) << c.name;
        EXPECT_EQ(reader.GetPosition(), reader.GetEnd()) << c.name;
        // Building the wide string from a char range converts character by character, which is
        // enough for these ASCII names.
        EXPECT_TRUE(log.Contains(L"Stream::" + std::wstring(c.name, c.name + std::strlen(c.name)))) << c.name;
        delete[] bytes;
    }
}

TEST(StreamBuffer, OverrunLogsOnceAndEveryLaterReadYieldsZero)
{
    const uint8_t bytes[2] = {7, 7};
    LogCapture log;
    StreamBuffer reader;
    reader.BeginLoad(bytes, 2);
    int32_t value = 5;
    // Four bytes wanted, two present: this read fails and moves to the end, and the two reads
    // after it find nothing left.
    reader.Read4(value);
    reader.Read4(value);
    char c = 'x';
    reader.ReadChar(c);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(c, 0);
    // Three reads fail but only the first is logged, so a damaged input cannot flood the log.
    EXPECT_EQ(log.Count(L"run past the end"), 1);
}

TEST(StreamBuffer, HugeStoredLengthFailsBeforeAllocating)
{
    // The length is 0x7FFFFFFF with two bytes behind it. Added to position 4 it would overflow an
    // int32, so the check has to hold without that sum.
    const uint8_t bytes[6] = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    LogCapture log;
    StreamBuffer reader;
    reader.BeginLoad(bytes, 6);
    String text;
    reader.ReadString(text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(reader.HasOverrun());
}

TEST(StreamBuffer, WritePastTheEndWritesNothingAndMarksOverrun)
{
    LogCapture log;
    StreamBuffer writer;
    ASSERT_TRUE(writer.BeginSave(6));
    writer.Write4(0x11111111);
    // Two bytes are still free, but no part of the value goes into them.
    EXPECT_EQ(writer.Write4(0x22222222), 0);
    EXPECT_EQ(writer.GetPosition(), 4);
    EXPECT_TRUE(writer.HasOverrun());
    writer.WriteString("a"); // 5 bytes into 2: refused whole, not cut
    EXPECT_EQ(writer.GetPosition(), 4);
    // The saved block has the full six bytes asked for in BeginSave, not just the four written;
    // the unused tail is zero.
    EXPECT_EQ(Saved(writer), (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0, 0}));
    EXPECT_TRUE(log.Contains(L"Stream::Write4"));
}

TEST(StreamBuffer, WritingWhileLoadingIsRefused)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    LogCapture log;
    StreamBuffer stream;
    stream.BeginLoad(bytes, 4);
    // The buffer belongs to the loading side and is const here, so a write has to be refused even
    // though four bytes would fit.
    EXPECT_EQ(stream.Write4(0), 0);
    EXPECT_TRUE(stream.HasOverrun());
    EXPECT_EQ(bytes[0], 1);
}

TEST(StreamBuffer, Overwrite4PatchesOnlyInsideTheBuffer)
{
    LogCapture log;
    StreamBuffer writer;
    ASSERT_TRUE(writer.BeginSave(8));
    writer.Write4(0);
    writer.Write4(0);
    // Offset 2 covers bytes 2 to 5, across both ints, so no alignment is needed. Offset 5 would
    // need byte 8, one past the end.
    EXPECT_TRUE(writer.Overwrite4(2, 0xAABBCCDDu));
    EXPECT_FALSE(writer.Overwrite4(5, 1));
    EXPECT_FALSE(writer.Overwrite4(-1, 1));
    // Patching does not move the cursor, so a value can be filled in later and writing can go on
    // where it stopped.
    EXPECT_EQ(writer.GetPosition(), 8);
    EXPECT_EQ(Saved(writer), (std::vector<uint8_t>{0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 0, 0}));
}

TEST(StreamBuffer, SetPositionStaysWithinTheData)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    StreamBuffer reader;
    reader.BeginLoad(bytes, 4);
    // The end itself is a valid position, the one a complete read leaves behind; one further is
    // not.
    EXPECT_TRUE(reader.SetPosition(4));
    EXPECT_FALSE(reader.SetPosition(5));
    EXPECT_FALSE(reader.SetPosition(-1));
    EXPECT_TRUE(reader.SetPosition(3));
    char c = 0;
    reader.ReadChar(c);
    EXPECT_EQ(c, 4);
}

TEST(BufferCopy, CopiesElementsAndReturnsBytes)
{
    const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint16_t shorts[2] = {0, 0};
    // The count is in elements and the result in bytes: two 16-bit values give 4.
    EXPECT_EQ(Ro3::CopyFromBuffer2(source, 2, shorts), 4);
    EXPECT_EQ(shorts[0], 0x0201);
    EXPECT_EQ(shorts[1], 0x0403);
    uint64_t longs[2] = {0, 0};
    EXPECT_EQ(Ro3::CopyFromBuffer8(source, 2, longs), 16);
    // The second element is built from bytes 9 to 16 with the lowest first, so 0x10 ends up on
    // top.
    EXPECT_EQ(longs[1], 0x100F0E0D0C0B0A09ull);
    uint8_t out[8] = {};
    const uint32_t words[2] = {0x04030201u, 0x08070605u};
    EXPECT_EQ(Ro3::CopyToBuffer4(words, 2, out), 8);
    EXPECT_EQ(std::memcmp(out, source, 8), 0);
    EXPECT_EQ(Ro3::CopyFromBuffer1(source, 0, out), 0);
    // A negative count copies nothing and returns 0, as zero does.
    EXPECT_EQ(Ro3::CopyToBuffer8(longs, -1, out), 0);
}

} // namespace StreamBufferTestLocal
