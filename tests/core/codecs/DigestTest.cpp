/*
 * Tests a digest whose 64 step words can be exchanged: with the standard table it must equal MD5,
 * and with the game's table it gives different, fixed values. Most checks go through a helper that
 * hashes a string in one call and returns lower-case hex. Others drive a Digest object by hand,
 * where Update may be called repeatedly, Final writes the 16 bytes and Init makes the object ready
 * for a new message.
 */
#include "core/codecs/Digest.h"
#include "core/codecs/SharedConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace DigestTestLocal {

using Ro3::ComputeDigest;
using Ro3::Digest;

namespace {
std::string Hex(const uint8_t* digest)
{
    char text[33];
    // Each call writes two digits and a zero, and the next call overwrites that zero. The last one
    // lands at text[32], which is why the buffer has 33 characters.
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

std::string DigestOf(const std::string& bytes, Digest::Steps steps)
{
    uint8_t out[16];
    ComputeDigest(out, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), steps);
    return Hex(out);
}

const std::string kMillionA(1000000, 'a');
} // namespace

// RFC 1321, appendix A.5, and a few longer messages.
TEST(Digest, Md5TableGivesTheStandardVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestOf(c.message, Digest::Md5Steps()), c.digest) << c.message.substr(0, 20);
}

TEST(Digest, Md5TableStartsAndEndsWithTheStandardWords)
{
    const Digest::Steps steps = Digest::Md5Steps();
    EXPECT_EQ(steps[0], 0xd76aa478u);
    EXPECT_EQ(steps[1], 0xe8c7b756u);
    EXPECT_EQ(steps[63], 0xeb86d391u);
}

// Values computed independently from the shared table; the servers compute the same.
TEST(Digest, GameTableGivesItsOwnStableDigests)
{
    // Compares addresses, not contents: the steps must refer to the shared table itself and not to
    // a copy.
    EXPECT_EQ(Digest::GameSteps().data(), Ro3::SharedConstants::kGameDigestSteps);
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "9c31f3e732c6e8c260b135f204a38c5a"},
        {"abc", "1d3d7d16d7af13be928dabba4844db12"},
        {std::string(1000, 'a'), "348b66c600ec5f8453c6c80918cfc2d4"},
        {"The quick brown fox jumps over the lazy dog", "00314b1fe1e5f18883f7bb6fac468ea9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigestOf(c.message, Digest::GameSteps()), c.digest);
        EXPECT_NE(DigestOf(c.message, Digest::GameSteps()), DigestOf(c.message, Digest::Md5Steps()));
    }
    uint8_t out[16];
    // Leaves out the steps argument to check which table is used by default.
    ComputeDigest(out, reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(Hex(out), "1d3d7d16d7af13be928dabba4844db12") << "the game's table is the default";
}

TEST(Digest, UpdateInPiecesEqualsOneCall)
{
    std::string message;
    // Since 31 is odd, the first 256 products give each byte value once.
    for (int i = 0; i < 300; ++i)
        message.push_back(static_cast<char>(i * 31));
    const std::string whole = DigestOf(message, Digest::Md5Steps());
    // The sizes lie around 56, where the padding no longer fits, and around the block size of 64,
    // so pieces end just before, on and just after a block's end.
    for (size_t piece : {size_t(1), size_t(3), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65)}) {
        Digest digest(Digest::Md5Steps());
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece may be shorter: with pieces of 65, four take 260 bytes and the fifth
            // takes the remaining 40.
            const size_t count = std::min(piece, message.size() - at);
            digest.Update(reinterpret_cast<const uint8_t*>(message.data() + at), static_cast<int32_t>(count));
        }
        uint8_t out[16];
        digest.Final(out);
        EXPECT_EQ(Hex(out), whole) << piece;
    }
}

TEST(Digest, PaddingBoundaryLengthsMatchMd5)
{
    // Lengths around 56 and 64 take one or two padding blocks.
    struct Case {
        // Padding adds one marker byte and an 8-byte length. 55 + 9 = 64 fills one block exactly,
        // 56 + 9 = 65 spills into a second, and a message of 64 is followed by a whole block of
        // padding.
        size_t length;
        const char* digest;
    } cases[] = {{55, "ef1772b6dff9a122358552954ad0df65"},
                 {56, "3b0c8ac703f828b04c6c197006d17218"},
                 {64, "014842d480b571495a4a0363793f7367"}};
    for (const Case& c : cases)
        EXPECT_EQ(DigestOf(std::string(c.length, 'a'), Digest::Md5Steps()), c.digest) << c.length;
}

TEST(Digest, InitStartsOverAfterFinal)
{
    Digest digest(Digest::Md5Steps());
    // These bytes must leave no trace in the second digest, in the state, the buffer or the length
    // count.
    digest.Update(reinterpret_cast<const uint8_t*>("junk"), 4);
    uint8_t out[16];
    digest.Final(out);
    digest.Init();
    digest.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    digest.Final(out);
    EXPECT_EQ(Hex(out), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace DigestTestLocal
