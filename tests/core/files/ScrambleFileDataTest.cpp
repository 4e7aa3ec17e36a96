/*
 * Checks the scrambling of file data, which combines the bytes by exclusive or with a keystream
 * from a random generator seeded by a hash of the file's path. The same call therefore scrambles
 * and restores. The tests pin exact hash and keystream values, because files already scrambled
 * could not be read if these changed.
 */
#include "core/files/ScrambleFileData.h"

#include "core/math/MwcRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace ScrambleFileDataTestLocal {

using Ro3::ScrambleFileData;
using Ro3::ScrambleKeyHash;
using Ro3::String;

TEST(ScrambleFileData, KeyHashIsDjb2OfTheNormalisedKey)
{
    uint32_t expected = 5381;
    // Recomputes the hash step by step from an already normalised key, so the result does not rest
    // on the function under test.
    for (const char* c = "data/track.pak"; *c; ++c)
        expected = expected * 33u + static_cast<uint32_t>(*c);
    EXPECT_EQ(ScrambleKeyHash("data/track.pak"), expected);
    EXPECT_EQ(expected, 0xcff5d5edu);
    EXPECT_EQ(ScrambleKeyHash(""), 5381u);
    // Bytes above 127 count as negative values.
    EXPECT_EQ(ScrambleKeyHash("\xe9"), 5381u * 33u + static_cast<uint32_t>(-23));
}

TEST(ScrambleFileData, SlashesAndLetterCaseGiveOneKeystream)
{
    const char* spellings[] = {"Data\\Track.PAK", "DATA/TRACK.pak", "data\\track.pak", "data/track.pak"};
    for (const char* key : spellings) {
        // Zero bytes turn into the keystream itself. Eleven bytes take two full generator values
        // and three bytes of a third.
        std::vector<uint8_t> bytes(11, 0);
        ScrambleFileData(key, bytes.data(), static_cast<int64_t>(bytes.size()));
        const std::vector<uint8_t> expected = {0xdc, 0x28, 0x43, 0x8a, 0xfd, 0xd6, 0x7e,
                                               0x2f, 0x91, 0x9e, 0x08};
        EXPECT_EQ(bytes, expected) << key;
    }
    std::vector<uint8_t> other(8, 0), same(8, 0);
    ScrambleFileData("data/track2.pak", other.data(), 8);
    ScrambleFileData("data/track.pak", same.data(), 8);
    EXPECT_NE(other, same);
}

TEST(ScrambleFileData, TwiceRestoresTheBuffer)
{
    // The sizes cover no data, less than one four-byte value, exact multiples of it and a
    // remainder at the end.
    for (int64_t size : {0, 1, 3, 4, 5, 8, 1001}) {
        std::vector<uint8_t> original(static_cast<size_t>(size));
        for (size_t i = 0; i < original.size(); ++i)
            original[i] = static_cast<uint8_t>(i * 7 + 3);
        std::vector<uint8_t> bytes = original;
        ScrambleFileData("textures/Sky.dds", bytes.data(), size);
        // For very short data the keystream may happen to be zero, so a change is only demanded
        // from four bytes on.
        if (size >= 4) {
            EXPECT_NE(bytes, original) << size;
        }
        // Restores with another spelling of the same path, which must give the same keystream.
        ScrambleFileData("TEXTURES\\sky.dds", bytes.data(), size);
        EXPECT_EQ(bytes, original) << size;
    }
}

TEST(ScrambleFileData, SixBytesUseTwoGeneratorValues)
{
    const String key("gui/gui.xml");
    Ro3::MwcRandom keystream(ScrambleKeyHash(key));
    const uint32_t first = keystream.Next();
    const uint32_t second = keystream.Next();
    uint8_t bytes[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xAA, 0xBB};
    ScrambleFileData(key, bytes, 6);
    // Each value is used from its lowest byte up. The second one covers only two bytes, and the
    // last two bytes of the array lie past the count and must stay as they were.
    const uint8_t expected[8] = {
        static_cast<uint8_t>(0x10 ^ first),         static_cast<uint8_t>(0x20 ^ (first >> 8)),
        static_cast<uint8_t>(0x30 ^ (first >> 16)), static_cast<uint8_t>(0x40 ^ (first >> 24)),
        static_cast<uint8_t>(0x50 ^ second),        static_cast<uint8_t>(0x60 ^ (second >> 8)),
        0xAA,                                       0xBB,
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << i;
}

TEST(ScrambleFileData, NegativeCountOrNullBufferDoNothing)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    ScrambleFileData("k", bytes, -4);
    ScrambleFileData("k", nullptr, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

} // namespace ScrambleFileDataTestLocal
