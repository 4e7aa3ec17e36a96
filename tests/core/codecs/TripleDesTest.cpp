/*
 * Checks triple DES on single 64-bit blocks, with a known vector and by comparison with three
 * separate DES ciphers. The 24-byte key is taken as three 8-byte parts, used in order for
 * encryption and in reverse for decryption. The random blocks come from fixed seeds, so a failure
 * repeats on the next run.
 */
#include "core/codecs/Des.h"
#include "core/codecs/TripleDes.h"

#include <gtest/gtest.h>

#include <random>

namespace TripleDesTestLocal {

using Ro3::Des;
using Ro3::TripleDes;

namespace {
const uint8_t kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
                          0xAB, 0xCD, 0xEF, 0x01, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};
} // namespace

TEST(TripleDes, ThreeKeyVectorEncryptsAndDecrypts)
{
    const TripleDes cipher(kKey);
    EXPECT_EQ(cipher.Encrypt(0x0123456789ABCDEF), 0xF2AFD84EE809E2B5u);
    EXPECT_EQ(cipher.Decrypt(0xF2AFD84EE809E2B5), 0x0123456789ABCDEFu);
}

TEST(TripleDes, IsEncryptDecryptEncryptWithTheThreeParts)
{
    const TripleDes cipher(kKey);
    // Each Des reads its own 8 bytes of the key, at offsets 0, 8 and 16.
    const Des first(kKey), second(kKey + 8), third(kKey + 16);
    std::mt19937_64 random(11);
    for (int i = 0; i < 50; ++i) {
        const uint64_t block = random();
        const uint64_t expected = third.Encrypt(second.Decrypt(first.Encrypt(block)));
        EXPECT_EQ(cipher.Encrypt(block), expected);
        EXPECT_EQ(cipher.Decrypt(expected), block);
    }
}

TEST(TripleDes, EqualThirdsMakeSingleDes)
{
    std::mt19937_64 random(3);
    for (int i = 0; i < 20; ++i) {
        uint8_t key[24];
        // With equal parts the middle decryption undoes the first encryption, so only the third
        // step remains.
        for (int j = 0; j < 8; ++j)
            key[j] = key[j + 8] = key[j + 16] = static_cast<uint8_t>(random());
        const TripleDes cipher(key);
        const Des single(key);
        const uint64_t block = random();
        EXPECT_EQ(cipher.Encrypt(block), single.Encrypt(block));
        EXPECT_EQ(cipher.Decrypt(block), single.Decrypt(block));
    }
}

} // namespace TripleDesTestLocal
