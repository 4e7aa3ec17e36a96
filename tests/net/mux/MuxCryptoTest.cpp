/*
 * Checks the wrapping of the session key and the encryption of packets against a known key pair. A
 * key is wrapped with the public modulus and unwrapped here with the private exponent, so the wrap
 * is proved by its inverse and not by a stored result, while a packet is compared with bytes the
 * peer script makes. Keys and messages are big-endian bytes, but the power routine takes words
 * with the lowest first, and Words turns one into the other.
 */
#include "net/crypto/ModularPower.h"
#include "net/mux/MuxCrypto.h"
#include "net/mux/MuxSettings.h"
#include "net/mux/SixBitText.h"
#include "support/PeerProcess.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace MuxCryptoTestLocal {

using namespace Ro3;

struct KeyPair {
    std::string modulus;
    std::string privateExponent;
};

// The key pair the local multiplexer holds (tools/muxkey.txt).
KeyPair ReadKeyFile()
{
    std::istringstream lines(Ro3Test::PeerProcess::ReadSourceFile("tools/muxkey.txt"));
    KeyPair pair;
    std::string name;
    std::string value;
    std::string line;
    // Lines with fewer than two words are skipped and other names ignored; a name that is not
    // found leaves its string empty.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        if (!(words >> name >> value))
            continue;
        if (name == "modulus")
            pair.modulus = value;
        else if (name == "private")
            pair.privateExponent = value;
    }
    return pair;
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& bigEndian)
{
    // The last byte is the lowest, so it goes to the bottom of word 0, and the top word is filled
    // up with zeros. Bytes 1 2 3 4 5 give (5 + 3) / 4 = 2 words, 0x02030405 and then 0x00000001.
    std::vector<uint32_t> words((bigEndian.size() + 3) / 4, 0);
    for (size_t i = 0; i < bigEndian.size(); ++i) {
        const size_t fromLow = bigEndian.size() - 1 - i;
        words[fromLow / 4] |= uint32_t(bigEndian[i]) << (8 * (fromLow % 4));
    }
    return words;
}

std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

TEST(MuxCrypto, TheBuiltInModulusIsTheLocalMultiplexersKey)
{
    const KeyPair pair = ReadKeyFile();
    // 256 hex digits are 128 bytes, a modulus of 1024 bits. Key file and default must change
    // together, as only the matching private exponent can unwrap a key wrapped with the default.
    ASSERT_EQ(256u, pair.modulus.size());
    EXPECT_EQ(pair.modulus, std::string(MuxSettings::kDefaultModulus));
}

TEST(MuxCrypto, TheModulusSettingTakesOverrideThenEnvironmentThenDefault)
{
    // A value already set in the environment would otherwise decide the first check.
    unsetenv(MuxSettings::kModulusVariable);
    EXPECT_STREQ(MuxSettings::kDefaultModulus, MuxSettings::GetModulusText().GetText());
    setenv(MuxSettings::kModulusVariable, "c0ffee", 1);
    EXPECT_STREQ("c0ffee", MuxSettings::GetModulusText().GetText());
    // The variable is still set at this point, which shows that the override goes before it.
    MuxSettings::SetModulusOverride("abcdef");
    EXPECT_STREQ("abcdef", MuxSettings::GetModulusText().GetText());
    MuxSettings::SetModulusOverride("");
    unsetenv(MuxSettings::kModulusVariable);
    EXPECT_STREQ(MuxSettings::kDefaultModulus, MuxSettings::GetModulusText().GetText());
}

TEST(MuxCrypto, AWrappedSessionKeyUnwrapsWithThePrivateKey)
{
    const KeyPair pair = ReadKeyFile();
    uint8_t key[MuxCrypto::kSessionKeySize];
    for (int i = 0; i < MuxCrypto::kSessionKeySize; ++i)
        key[i] = static_cast<uint8_t>(0xA0 + i);
    std::vector<uint8_t> wrapped;
    ASSERT_TRUE(MuxCrypto::WrapSessionKey(key, "010001", pair.modulus.c_str(), wrapped));
    ASSERT_EQ(128u, wrapped.size());
    // 128 bytes are 1024 bits, and 1024 / 6 rounds up to 171 characters.
    EXPECT_EQ(171u, SixBitEncode(wrapped).size());

    std::vector<uint8_t> modulus;
    std::vector<uint8_t> exponent;
    ASSERT_TRUE(MuxCrypto::ParseHex(pair.modulus.c_str(), modulus));
    ASSERT_TRUE(MuxCrypto::ParseHex(pair.privateExponent.c_str(), exponent));
    ModularPower inverse;
    ASSERT_TRUE(inverse.SetKey(Words(exponent), Words(modulus)));
    const std::vector<uint32_t> cipher = Words(wrapped);
    std::vector<uint32_t> plain(cipher.size());
    ASSERT_TRUE(inverse.Power(cipher.data(), plain.data()));
    // The key, then zero bytes to 127 bytes, read big-endian.
    std::vector<uint8_t> expected(128, 0);
    // Byte 0 stays zero because the message fills only 127 of the 128 bytes; the key begins right
    // after it.
    std::memcpy(expected.data() + 1, key, sizeof key);
    EXPECT_EQ(Words(expected), plain);
}

TEST(MuxCrypto, KeysThatCannotHoldTheMessageAreRefused)
{
    const uint8_t key[MuxCrypto::kSessionKeySize] = {};
    // Starts filled, so that the check for empty shows a refusal clearing the output.
    std::vector<uint8_t> wrapped = {1};
    EXPECT_FALSE(MuxCrypto::WrapSessionKey(key, "010001", "c5", wrapped));
    EXPECT_TRUE(wrapped.empty());
    // The length is right this time; the digits are not hex.
    EXPECT_FALSE(MuxCrypto::WrapSessionKey(key, "010001", std::string(256, 'g').c_str(), wrapped));
    // An even modulus has no inverse for the Montgomery step.
    EXPECT_FALSE(MuxCrypto::WrapSessionKey(key, "010001", ("c" + std::string(255, '0')).c_str(), wrapped));
}

TEST(MuxCrypto, PacketsUseTheirNumberAsVectorAndMatchThePeer)
{
    uint8_t iv[8];
    MuxCrypto::PacketIv(0x01020304u, iv);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4}), std::vector<uint8_t>(iv, iv + 8));

    uint8_t key[MuxCrypto::kSessionKeySize];
    for (int i = 0; i < MuxCrypto::kSessionKeySize; ++i)
        key[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> cipher;
    ASSERT_TRUE(MuxCrypto::EncryptPayload(key, 5, Bytes("hello world"), cipher));
    // What tools/muxserver.py makes of the same input.
    std::vector<uint8_t> expected;
    ASSERT_TRUE(MuxCrypto::ParseHex("0062c6913ac526ba13a9fbbac62fb2d1", expected));
    EXPECT_EQ(expected, cipher);

    std::vector<uint8_t> plain;
    ASSERT_TRUE(MuxCrypto::DecryptPayload(key, 5, cipher.data(), cipher.size(), plain));
    EXPECT_EQ(Bytes("hello world"), plain);
    std::vector<uint8_t> other;
    // Another packet number means another vector. Decrypting may then fail or may happen to
    // succeed with different bytes, so the check rules out only a success that gives the same
    // text.
    EXPECT_FALSE(MuxCrypto::DecryptPayload(key, 6, cipher.data(), cipher.size(), other) && other == plain);
    // One byte short of the 16 is refused, and the output ends empty whatever the call before left
    // in it.
    EXPECT_FALSE(MuxCrypto::DecryptPayload(key, 5, cipher.data(), cipher.size() - 1, other));
    EXPECT_TRUE(other.empty());
}

} // namespace MuxCryptoTestLocal
