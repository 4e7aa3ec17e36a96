/*
 * Checks copying of bit ranges at odd offsets and a buffer that reads and writes bits at a moving
 * position. Bit k lies in byte k / 8, lowest bit first, and the helpers Bit and SetBit follow that
 * rule one bit at a time as the yardstick for CopyBits. Capacities and growth steps are in bytes,
 * positions and counts in bits. A refused read or write leaves the position where it was.
 */
#include "core/containers/BitBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace BitBufferTestLocal {

using Ro3::BitBuffer;

namespace {
bool Bit(const std::vector<uint8_t>& bytes, uint32_t k) { return (bytes[k / 8] >> (k % 8)) & 1; }
void SetBit(std::vector<uint8_t>& bytes, uint32_t k, bool value)
{
    if (value)
        bytes[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    else
        bytes[k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
}
} // namespace

TEST(BitBuffer, CopyBitsMatchesBitByBitCopyForEveryAlignment)
{
    std::mt19937 random(7);
    std::vector<uint8_t> source(12);
    for (uint8_t& byte : source)
        byte = static_cast<uint8_t>(random());
    // Offsets 0 to 15 pair each alignment within a byte with a start in the first or second byte.
    // The largest range ends at 15 + 79 = 94 bits, which the 12 source bytes just cover.
    for (uint32_t s = 0; s < 16; ++s)
        for (uint32_t d = 0; d < 16; ++d)
            for (uint32_t n : {0u, 1u, 5u, 8u, 13u, 32u, 64u, 79u}) {
                // Sized to hold exactly the bits copied, so any stray access shows under the sanitizers.
                std::vector<uint8_t> from(source.begin(), source.begin() + (s + n + 7) / 8);
                // The pattern 0xA5 and the spare byte at the end reveal bits changed before or
                // after the copied range.
                std::vector<uint8_t> to((d + n + 7) / 8 + 1, 0xA5);
                std::vector<uint8_t> expected = to;
                for (uint32_t k = 0; k < n; ++k)
                    SetBit(expected, d + k, Bit(from, s + k));
                EXPECT_TRUE(Ro3::CopyBits(from.data(), s, to.data(), d, n));
                ASSERT_EQ(to, expected) << "s=" << s << " d=" << d << " n=" << n;
            }
}

TEST(BitBuffer, TwoWordsWrittenReadBackFromStart)
{
    BitBuffer buffer(8, 0);
    const uint32_t first = 0xDEADBEEF;
    const uint32_t second = 0x01234567;
    EXPECT_TRUE(buffer.WriteBits(&first, 0, 32));
    EXPECT_TRUE(buffer.WriteBits(&second, 0, 32));
    EXPECT_EQ(buffer.GetPosition(), 64u);
    // The words are copied as they lie in memory, so this order holds on a little-endian machine.
    const uint8_t littleEndian[8] = {0xEF, 0xBE, 0xAD, 0xDE, 0x67, 0x45, 0x23, 0x01};
    EXPECT_EQ(std::memcmp(buffer.GetBuffer(), littleEndian, 8), 0);

    buffer.SetPosition(0);
    uint32_t readFirst = 0;
    uint32_t readSecond = 0;
    EXPECT_TRUE(buffer.ReadBits(&readFirst, 0, 32));
    EXPECT_TRUE(buffer.ReadBits(&readSecond, 0, 32));
    EXPECT_EQ(readFirst, first);
    EXPECT_EQ(readSecond, second);
}

TEST(BitBuffer, ReadPastCapacityFailsAndKeepsPosition)
{
    BitBuffer buffer(4, 16);
    uint32_t value = 0;
    buffer.SetPosition(1);
    // 1 + 32 = 33 bits exceed the 32 available, and the growth step of 16 does not help a read.
    // The 31-bit read below ends exactly at the limit.
    EXPECT_FALSE(buffer.ReadBits(&value, 0, 32));
    EXPECT_EQ(buffer.GetPosition(), 1u);
    // A read is bounded by the capacity, not by what was written.
    EXPECT_TRUE(buffer.ReadBits(&value, 0, 31));
    EXPECT_EQ(buffer.GetPosition(), 32u);
    EXPECT_FALSE(buffer.ReadBits(nullptr, 0, 0));
}

TEST(BitBuffer, GrowthStepDecidesWhetherWritesFit)
{
    uint8_t bits[32] = {};
    for (int i = 0; i < 32; ++i)
        bits[i] = static_cast<uint8_t>(i * 7 + 1);

    BitBuffer fixed(16, 0);
    // 129 bits need 17 bytes, and a step of 0 forbids growth; nothing is written, not even the
    // part that would fit.
    EXPECT_FALSE(fixed.WriteBits(bits, 0, 129));
    EXPECT_EQ(fixed.GetPosition(), 0u);
    EXPECT_EQ(fixed.GetCapacity(), 16u);
    EXPECT_TRUE(fixed.WriteBits(bits, 0, 128));

    BitBuffer growing(16, 16);
    // 200 bits need 25 bytes, so one step of 16 takes the capacity to 32. The 3 is an offset into
    // the source only, which is why the position becomes 200 and not 203.
    EXPECT_TRUE(growing.WriteBits(bits, 3, 200));
    EXPECT_EQ(growing.GetCapacity(), 32u);
    EXPECT_EQ(growing.GetPosition(), 200u);
    EXPECT_FALSE(growing.WriteBits(nullptr, 0, 8));
    EXPECT_EQ(growing.GetPosition(), 200u);

    growing.SetPosition(0);
    uint8_t back[32] = {};
    EXPECT_TRUE(growing.ReadBits(back, 3, 200));
    for (uint32_t k = 3; k < 203; ++k)
        ASSERT_EQ((back[k / 8] >> (k % 8)) & 1, (bits[k / 8] >> (k % 8)) & 1) << k;
}

TEST(BitBuffer, GrowWithoutPermissionOrBeyondPositionRangeIsRefused)
{
    BitBuffer buffer(2, 4);
    EXPECT_TRUE(buffer.Grow(16, false));
    // 17 bits need a third byte; without permission the buffer stays at 2, with it one step makes
    // 2 + 4 = 6.
    EXPECT_FALSE(buffer.Grow(17, false));
    EXPECT_TRUE(buffer.Grow(17, true));
    EXPECT_EQ(buffer.GetCapacity(), 6u);

    buffer.SetPosition(UINT32_MAX - 4);
    const uint8_t byte = 0xFF;
    // The end position would wrap round to 3 in 32 bits and seem to fit, so the overflow has to be
    // caught before the capacity is compared.
    EXPECT_FALSE(buffer.WriteBits(&byte, 0, 8));
    EXPECT_EQ(buffer.GetPosition(), UINT32_MAX - 4);
    EXPECT_EQ(buffer.GetCapacity(), 6u);
}

TEST(BitBuffer, EmptyBufferWithGrowthStepAcceptsWrites)
{
    BitBuffer buffer(0, 8);
    const uint16_t value = 0x1234;
    EXPECT_TRUE(buffer.WriteBits(&value, 0, 16));
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    buffer.SetPosition(0);
    uint16_t back = 0;
    EXPECT_TRUE(buffer.ReadBits(&back, 0, 16));
    EXPECT_EQ(back, value);
}

} // namespace BitBufferTestLocal
