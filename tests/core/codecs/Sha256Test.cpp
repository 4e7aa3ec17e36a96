/*
 * Checks SHA-256 both in one call and fed in pieces, against standard digests and against each
 * other. DigestOf sends a whole string through Compute and Hex turns the 32 bytes into text, so a
 * failure shows readable digits. The streaming tests call Update as often as they like and then
 * Final, after which the same object takes a new message.
 */
#include "core/codecs/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace Sha256TestLocal {

using Ro3::Sha256;

namespace {
std::string Hex(const uint8_t* digest)
{
    // Room for 64 digits and a terminator. Each pair's terminator is overwritten by the next pair,
    // and the last one, at index 64, ends the string.
    char text[65];
    for (int i = 0; i < 32; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

std::string DigestOf(const std::string& bytes)
{
    uint8_t out[32];
    Sha256::Compute(out, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
    return Hex(out);
}
} // namespace

// FIPS 180-2 appendix B and the usual long vectors; lengths around the padding
// boundary (55, 56, 64 bytes) take the one- and two-block padding paths.
TEST(Sha256, StandardVectors)
{
    // Padding needs at least 9 bytes: 55 + 9 = 64 fills one block, while 56 + 9 = 65 spills into a
    // second.
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestOf(c.message), c.digest) << c.message.size();
}

TEST(Sha256, PiecesGiveTheSameDigestAsOneCall)
{
    std::string message;
    for (int i = 0; i < 1000; ++i)
        message += static_cast<char>(i * 7);
    Sha256 digest;
    // Uneven pieces cross the block boundary in every way.
    size_t offset = 0;
    // The pieces run 1, 4, 13, 40, 121, 102, 45 and so on. The + 1 keeps a piece from being 0,
    // which would stall the loop.
    for (size_t piece = 1; offset < message.size(); piece = piece * 3 % 131 + 1) {
        const size_t count = std::min(piece, message.size() - offset);
        digest.Update(reinterpret_cast<const uint8_t*>(message.data() + offset), static_cast<int64_t>(count));
        offset += count;
    }
    uint8_t out[32];
    digest.Final(out);
    EXPECT_EQ(Hex(out), DigestOf(message));

    // Final starts over: the next digest does not carry the last one's state.
    digest.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    digest.Final(out);
    EXPECT_EQ(Hex(out), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, NullOrNegativeInputDigestsNothing)
{
    Sha256 digest;
    // Neither call may touch the state, so Final gives the digest of the empty message.
    digest.Update(nullptr, 10);
    digest.Update(reinterpret_cast<const uint8_t*>("abc"), -1);
    uint8_t out[32];
    digest.Final(out);
    EXPECT_EQ(Hex(out), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace Sha256TestLocal
