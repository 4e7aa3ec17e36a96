/*
 * Tests single DES on 64-bit values, on 8-byte blocks and on runs of blocks. Published vectors fix
 * the results of the 64-bit calls, and the byte form is then checked with the first of those
 * vectors. The run functions are compared with the single-block ones, and random keys cover the
 * round trip.
 */
#include "core/codecs/Des.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace DesTestLocal {

using Ro3::Des;

namespace {
struct Vector {
    uint64_t key;
    uint64_t plain;
    uint64_t cipher;
};
// The standard's worked example, the published variable-plaintext and
// variable-key known answers, and other published single-DES vectors.
const Vector kVectors[] = {
    {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
    {0x0E329232EA6D0D73, 0x8787878787878787, 0x0000000000000000},
    {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
    {0x0101010101010101, 0x0000000000000001, 0x166B40B44ABA4BD6},
    {0x8001010101010101, 0x0000000000000000, 0x95A8D72813DAA94D},
    {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815},
    {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x690F5B0D9A26939B},
    {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0xED39D950FA74BCC4},
};
} // namespace

TEST(Des, PublishedVectorsEncryptAndDecrypt)
{
    for (const Vector& v : kVectors) {
        const Des des(v.key);
        EXPECT_EQ(des.Encrypt(v.plain), v.cipher) << std::hex << v.key;
        EXPECT_EQ(des.Decrypt(v.cipher), v.plain) << std::hex << v.key;
    }
}

TEST(Des, BlocksAreReadAndWrittenBigEndian)
{
    // The same key, plain text and cipher text as the first vector, written out with the highest
    // byte first.
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const uint8_t expected[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    const Des des(key);
    EXPECT_EQ(des.GetKey(), 0x133457799BBCDFF1u);
    uint8_t out[8];
    des.EncryptBlock(plain, out);
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    // Input and output are the same buffer, so the block must be read in full before it is
    // written.
    des.DecryptBlock(out, out);
    EXPECT_EQ(std::memcmp(out, plain, 8), 0);
}

TEST(Des, KeyScheduleMatchesTheWorkedExample)
{
    const Des des(0x133457799BBCDFF1);
    // Round keys have 48 bits. Index 0 is the first round of encryption and 15 the last.
    EXPECT_EQ(des.GetRoundKey(0), 0x1B02EFFC7072u);
    EXPECT_EQ(des.GetRoundKey(15), 0xCB3D8B0E17F5u);
}

TEST(Des, RunsProcessWholeBlocksOnlyAndIgnoreTheRest)
{
    const Des des(0x0123456789ABCDEF);
    uint8_t data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    uint8_t out[20];
    // The fill value makes any byte written outside the whole blocks visible.
    std::memset(out, 0xEE, sizeof(out));
    des.EncryptBlocks(data, out, 7);
    for (uint8_t byte : out)
        EXPECT_EQ(byte, 0xEE) << "a count below 8 does nothing";
    // The count is in bytes: 20 holds two whole blocks, so 16 bytes are written and the last 4
    // keep their fill.
    des.EncryptBlocks(data, out, 20);
    for (int block = 0; block < 2; ++block) {
        uint8_t one[8];
        // Each block must equal its own separate encryption, so blocks are not chained to one
        // another.
        des.EncryptBlock(data + 8 * block, one);
        EXPECT_EQ(std::memcmp(out + 8 * block, one, 8), 0);
    }
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(out[i], 0xEE);
    des.DecryptBlocks(out, out, 16);
    EXPECT_EQ(std::memcmp(out, data, 16), 0);
}

TEST(Des, ParityBitsDoNotMatter)
{
    const Des withParity(0x133457799BBCDFF1);
    // Flips the lowest bit of each key byte, for example 0x13 to 0x12. DES leaves these eight bits
    // out of its key schedule, so the cipher text stays the same.
    const Des withoutParity(0x133457799BBCDFF1 ^ 0x0101010101010101);
    EXPECT_EQ(withoutParity.Encrypt(0x0123456789ABCDEF), withParity.Encrypt(0x0123456789ABCDEF));
}

TEST(Des, RandomBlocksRoundTrip)
{
    std::mt19937_64 random(5);
    for (int i = 0; i < 200; ++i) {
        const Des des(random());
        const uint64_t block = random();
        EXPECT_EQ(des.Decrypt(des.Encrypt(block)), block);
    }
}

} // namespace DesTestLocal
