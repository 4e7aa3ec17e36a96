/*
 * Checks CBC encryption and decryption with triple DES: fixed cipher texts, padding, round trips,
 * refusal of bad input and reuse of one array for input and output. Most tests get their cipher
 * text from Encrypt, which uses one fixed key, and then hand it, whole, cut short or with another
 * IV, to TripleDesCbcDecrypt. A return of 0 means success and 2 a refusal. The strict flag decides
 * how much of the padding is checked.
 */
#include "core/codecs/TripleDesCbc.h"
#include "core/system/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace TripleDesCbcTestLocal {

using Ro3::Array;
using Ro3::TripleDesCbcDecrypt;
using Ro3::TripleDesCbcEncrypt;

namespace {

class TripleDesCbc : public ::testing::Test {
protected:
    // A new capture for each test, since GoogleTest builds the fixture anew, so lines logged by
    // one test cannot satisfy or spoil another.
    LogCapture log;
};

const uint8_t kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
                          0xAB, 0xCD, 0xEF, 0x01, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};
const uint8_t kIv[8] = {0, 1, 2, 3, 4, 5, 6, 7};
const uint8_t kZeroIv[8] = {};

std::string Hex(const Array<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// Stops nothing on failure: EXPECT_EQ records a nonzero result and the caller still gets whatever
// is in the array.
Array<uint8_t> Encrypt(const std::string& plain, const uint8_t* iv = kIv)
{
    Array<uint8_t> out;
    EXPECT_EQ(TripleDesCbcEncrypt(kKey, iv, reinterpret_cast<const uint8_t*>(plain.data()),
                                  static_cast<int32_t>(plain.size()), out),
              0);
    return out;
}

} // namespace

// Reference cipher texts from standard CBC with PKCS #5 padding whose IV is the
// block cipher's encryption of our IV.
TEST_F(TripleDesCbc, MatchesStandardCbcWithTheEncryptedIv)
{
    EXPECT_EQ(Hex(Encrypt("The quick brown fox jumps over the lazy dog")),
              "1466ce728a905021ae113f7f0ce03f1625db5dbcaa1df7643565bd179c01825e"
              "6f792d881b2ce97c9e45e9cd9a309e7e");
    // A zero IV chains from E(K, 0); no input is one block of padding.
    EXPECT_EQ(Hex(Encrypt("", kZeroIv)), "bfe2411b22d2c910");
}

TEST_F(TripleDesCbc, PaddingAlwaysAddsOneToEightBytes)
{
    for (int length = 0; length <= 33; ++length) {
        const Array<uint8_t> out = Encrypt(std::string(static_cast<size_t>(length), 'q'));
        // A full block gains a whole block of padding: length 7 gives 8 bytes, length 8 gives 16.
        // Without it the reader could not tell data from padding.
        EXPECT_EQ(out.GetQuantity(), (length / 8 + 1) * 8) << length;
    }
    EXPECT_EQ(Encrypt("12345678").GetQuantity(), 16);
    EXPECT_EQ(Encrypt("").GetQuantity(), 8);
}

TEST_F(TripleDesCbc, RoundTripsWithAndWithoutStrictPadding)
{
    std::mt19937 random(21);
    for (int length = 0; length <= 40; ++length) {
        std::string plain;
        for (int i = 0; i < length; ++i)
            plain.push_back(static_cast<char>(random()));
        const Array<uint8_t> cipher = Encrypt(plain);
        for (bool strict : {false, true}) {
            Array<uint8_t> out;
            ASSERT_EQ(TripleDesCbcDecrypt(kKey, kIv, cipher.begin(), cipher.GetQuantity(), out, strict), 0);
            EXPECT_EQ(std::string(out.begin(), out.end()), plain) << length << " strict " << strict;
        }
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(TripleDesCbc, WrongIvGarblesOnlyTheFirstBlock)
{
    const std::string plain = "sixteen bytes...and some more";
    const Array<uint8_t> cipher = Encrypt(plain);
    Array<uint8_t> out;
    // CBC decryption combines each deciphered block with the cipher block before it, and only the
    // first uses the IV. The second block therefore comes out right, and so does the padding at
    // the end, which lets the call succeed despite the wrong IV.
    TripleDesCbcDecrypt(kKey, kZeroIv, cipher.begin(), cipher.GetQuantity(), out, false);
    ASSERT_GE(out.GetQuantity(), 16);
    EXPECT_NE(std::string(out.begin(), out.begin() + 8), plain.substr(0, 8));
    EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), plain.substr(8, 8));
}

TEST_F(TripleDesCbc, BadPaddingIsRefusedAndKeepsTheFullLength)
{
    // Encrypt chosen last blocks without padding of their own: the last 8 bytes of
    // an encryption of 16 bytes are the padding block, so cut them off.
    struct Case {
        // The length 8 is passed to each string because a plain literal would stop at the zero
        // byte of the first case.
        std::string lastBlock;
        int32_t lenient;
        int32_t strict;
    } cases[] = {
        {std::string("abcdefg\x00", 8), 2, 2},         // pad 0
        {std::string("abcdefg\x09", 8), 2, 2},         // pad above 8
        {std::string("abcdef\x01\x02", 8), 0, 2},      // pad 2, the byte before differs
        {std::string("abcde\x03\x03\x03", 8), 0, 0},
        {std::string("\x08\x08\x08\x08\x08\x08\x08\x08", 8), 0, 0},
        {std::string("\x07\x08\x08\x08\x08\x08\x08\x08", 8), 0, 2},
    };
    for (const Case& c : cases) {
        const std::string plain = "first block....." + c.lastBlock;
        Array<uint8_t> cipher = Encrypt(plain);
        // The 16 + 8 bytes of plain text encrypt to 32; dropping the last 8 leaves the chosen
        // block where the decoder looks for padding.
        cipher.SetQuantity(24);
        for (bool strict : {false, true}) {
            Array<uint8_t> out;
            const int32_t result = TripleDesCbcDecrypt(kKey, kIv, cipher.begin(), 24, out, strict);
            EXPECT_EQ(result, strict ? c.strict : c.lenient);
            // On success the last byte tells how much is removed: a pad of 3 leaves 24 - 3 = 21
            // bytes. On refusal the output still holds all 24 deciphered bytes, including the bad
            // padding.
            if (result == 0)
                EXPECT_EQ(out.GetQuantity(), 24 - static_cast<uint8_t>(c.lastBlock[7]));
            else
                EXPECT_EQ(std::string(out.begin(), out.end()), plain);
        }
    }
}

TEST_F(TripleDesCbc, EmptyOrPartialBlockInputIsRefused)
{
    const Array<uint8_t> cipher = Encrypt("some secret text");
    // The count -8 divides evenly by 8, so a test of the remainder alone would let it through.
    for (int32_t count : {0, 1, 7, 9, 23, -8}) {
        log.Clear();
        Array<uint8_t> out;
        // A byte already in the output shows that a refusal empties the array and does not just
        // leave it alone.
        out.Append(42);
        EXPECT_EQ(TripleDesCbcDecrypt(kKey, kIv, cipher.begin(), count, out, true), 2) << count;
        EXPECT_EQ(out.GetQuantity(), 0);
        EXPECT_FALSE(log.Lines().empty());
    }
}

TEST_F(TripleDesCbc, InputInsideTheOutputArrayIsSafe)
{
    Array<uint8_t> data;
    for (char c : std::string("in place text"))
        data.Append(static_cast<uint8_t>(c));
    const std::string expected = Hex(Encrypt("in place text"));
    // The 13 bytes of input lie in the array that must grow to 16 for the result, so the input has
    // to be read before its buffer is replaced or overwritten. Decryption below has the same
    // overlap while the array shrinks back to 13.
    ASSERT_EQ(TripleDesCbcEncrypt(kKey, kIv, data.begin(), data.GetQuantity(), data), 0);
    EXPECT_EQ(Hex(data), expected);
    ASSERT_EQ(TripleDesCbcDecrypt(kKey, kIv, data.begin(), data.GetQuantity(), data, true), 0);
    EXPECT_EQ(std::string(data.begin(), data.end()), "in place text");
}

} // namespace TripleDesCbcTestLocal
