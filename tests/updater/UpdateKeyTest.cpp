/*
 * Checks the public key side of the update protocol: parsing a key body, decrypting blocks with
 * it, and choosing the key text and host from the settings. The tests play the server themselves,
 * applying the private exponent of a test key with ModularPower, and RsaDecryptBlocks must then
 * undo it. Numbers travel as 128-byte little-endian blocks but are computed as arrays of 32-bit
 * words, lowest word first. Overrides, environment variables and the loaded key are shared by the
 * process, so the settings test clears its overrides and variables.
 */
#include "updater/UpdateKey.h"

#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace UpdateKeyTestLocal {

using namespace Ro3;

namespace {

// One key pair in text form: the public key body in two encodings, and the modulus and private
// exponent as lowercase hex with the highest digit first.
struct TestKey {
    std::string body;
    std::string bodyWithZero;
    std::string modulus;
    std::string privateExponent;
};

TestKey ReadTestKey()
{
    std::istringstream lines(Ro3Test::PeerProcess::ReadSourceFile("tests/updater/data/update_test_key.txt"));
    TestKey key;
    std::string name;
    std::string value;
    while (lines >> name) {
        // The "#" must stand as a word of its own to start a comment; the rest of its line is then
        // dropped. Other unknown names are skipped together with their value.
        if (name == "#") {
            std::getline(lines, value);
            continue;
        }
        lines >> value;
        if (name == "public")
            key.body = value;
        else if (name == "public0")
            key.bodyWithZero = value;
        else if (name == "modulus")
            key.modulus = value;
        else if (name == "private")
            key.privateExponent = value;
    }
    return key;
}

// Turns hex text into words, lowest first, by walking the digits from the end. "1a2b3c4d5" has 9
// digits, so (9 + 7) / 8 = 2 words: 0xa2b3c4d5 and 0x1. Uppercase digits would give wrong values.
std::vector<uint32_t> Words(const std::string& hex)
{
    std::vector<uint32_t> words((hex.size() + 7) / 8, 0);
    for (size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[hex.size() - 1 - i];
        words[i / 8] |= uint32_t(c <= '9' ? c - '0' : c - 'a' + 10) << (4 * (i % 8));
    }
    return words;
}

// What the server does: each 128-byte little-endian block b becomes b^d mod n.
std::vector<uint8_t> PrivateTransform(const std::vector<std::vector<uint8_t>>& blocks, const TestKey& key)
{
    ModularPower power;
    EXPECT_TRUE(power.SetKey(Words(key.privateExponent), Words(key.modulus)));
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& block : blocks) {
        // Byte i lands in word i / 4, so byte 5 becomes bits 8 to 15 of word 1. The loop after the
        // power call reverses this.
        uint32_t in[32] = {};
        for (size_t i = 0; i < block.size(); ++i)
            in[i / 4] |= uint32_t(block[i]) << (8 * (i % 4));
        uint32_t result[32] = {};
        EXPECT_TRUE(power.Power(in, result));
        for (int i = 0; i < 128; ++i)
            out.push_back(static_cast<uint8_t>(result[i / 4] >> (8 * (i % 4))));
    }
    return out;
}

// Byte 127 is the most significant one of a little-endian block. It is set apart because it
// decides whether the block stays below the modulus, without which the round trip could not return
// it.
std::vector<uint8_t> Block(uint8_t fill, uint8_t top)
{
    std::vector<uint8_t> block(128, fill);
    block[127] = top;
    return block;
}

} // namespace

TEST(UpdateKey, KeyBodiesWithAndWithoutTheModulusZeroByteGiveTheSameKey)
{
    const TestKey test = ReadTestKey();
    // 200 base64 characters hold 150 bytes. The other body carries one more, the zero byte that
    // keeps a big-endian number with its top bit set from reading as negative; it must not count
    // towards the 1024 bits.
    ASSERT_EQ(200u, test.body.size());
    for (const std::string& body : {test.body, test.bodyWithZero}) {
        UpdatePublicKey key;
        ASSERT_TRUE(ParsePublicKey(body.c_str(), key)) << body;
        EXPECT_EQ(1024, key.modulusBits);
        EXPECT_EQ(24, key.exponentBits);
        EXPECT_EQ(32, key.power.GetWords());
        const std::vector<uint8_t> data = PrivateTransform({Block(7, 9)}, test);
        const std::vector<uint8_t> plain = RsaDecryptBlocks(128, data.data(), key);
        EXPECT_EQ(Block(7, 9), plain);
    }
    UpdatePublicKey builtIn;
    EXPECT_TRUE(ParsePublicKey(UpdateSettings::kDefaultKey, builtIn));
    EXPECT_EQ(1024, builtIn.modulusBits);
}

TEST(UpdateKey, UnusableKeyBodiesAreRefused)
{
    const TestKey test = ReadTestKey();
    // 150 characters hold only 37 whole groups, or 111 bytes, fewer than the 128 the modulus alone
    // needs.
    std::string cut = test.body.substr(0, 150);
    // The first field's length with its top bit set: "gAAAB3" decodes to 0x80 0x00 0x00 0x07 ...
    std::string topBit = "g" + test.body.substr(1);
    // A group holding another character gives no bytes, so the fields shift.
    std::string foreign = test.body;
    foreign[10] = '*';
    for (const std::string& body : {std::string(), cut, topBit, foreign, std::string("AAAAB3NzaC1yc2E=")}) {
        UpdatePublicKey key;
        EXPECT_FALSE(ParsePublicKey(body.c_str(), key)) << body;
        // A refused body leaves a key of zero bits, and decrypting with such a key gives an empty
        // result.
        EXPECT_EQ(0, key.modulusBits) << body;
        const uint8_t data[128] = {1};
        EXPECT_TRUE(RsaDecryptBlocks(128, data, key).empty()) << body;
    }
}

TEST(UpdateKey, ThreeBlocksGiveTheirLow127BytesThenTheLastTopByte)
{
    const TestKey test = ReadTestKey();
    UpdatePublicKey key;
    ASSERT_TRUE(ParsePublicKey(test.body.c_str(), key));
    const std::vector<uint8_t> data = PrivateTransform({Block(1, 0xA1), Block(2, 0xA2), Block(3, 0xA3)}, test);
    ASSERT_EQ(384u, data.size());
    const std::vector<uint8_t> plain = RsaDecryptBlocks(384, data.data(), key);
    // The output is as long as the input, but each block contributes only 127 bytes in sequence: 3
    // * 127 = 381. Only the last block's top byte follows, at index 381; 0xA1 and 0xA2 are lost,
    // and the rest is zero.
    ASSERT_EQ(384u, plain.size());
    for (size_t i = 0; i < 381; ++i)
        ASSERT_EQ(i / 127 + 1, plain[i]) << i;
    EXPECT_EQ(0xA3, plain[381]);
    EXPECT_EQ(0, plain[382]);
    EXPECT_EQ(0, plain[383]);
}

TEST(UpdateKey, SizesNotWholeBlocksAndBlocksNotBelowTheModulusDecryptNothing)
{
    const TestKey test = ReadTestKey();
    UpdatePublicKey key;
    ASSERT_TRUE(ParsePublicKey(test.body.c_str(), key));
    std::vector<uint8_t> data = PrivateTransform({Block(1, 1), Block(2, 2)}, test);
    // The buffer holds 256 bytes, so each of these sizes is refused for not being a multiple of
    // 128, not for lack of data.
    for (int32_t size : {200, 129, 1, 127, 255})
        EXPECT_TRUE(RsaDecryptBlocks(size, data.data(), key).empty()) << size;
    EXPECT_TRUE(RsaDecryptBlocks(0, data.data(), key).empty());
    EXPECT_TRUE(RsaDecryptBlocks(128, nullptr, key).empty());
    // The untouched data decrypts, which ties the failure below to the changed second block.
    EXPECT_EQ(256u, RsaDecryptBlocks(256, data.data(), key).size());
    // The second block raised to at least the modulus.
    std::fill(data.begin() + 128, data.end(), 0xFF);
    // The first block is still good, yet nothing is returned: one bad block voids the whole
    // result.
    EXPECT_TRUE(RsaDecryptBlocks(256, data.data(), key).empty());
}

TEST(UpdateKey, SettingsComeFromTheOverrideThenTheEnvironmentThenTheDefault)
{
    // This holds only if the variable is not already set in the environment the tests run in.
    EXPECT_EQ(String(UpdateSettings::kDefaultKey), UpdateSettings::GetKeyText());
    setenv(UpdateSettings::kKeyVariable, "from-environment", 1);
    setenv(UpdateSettings::kHostVariable, "update.example:8080", 1);
    EXPECT_EQ(String("from-environment"), UpdateSettings::GetKeyText());
    EXPECT_EQ(String("update.example:8080"), UpdateSettings::GetHost());
    UpdateSettings::SetKeyOverride("from-override");
    UpdateSettings::SetHostOverride("127.0.0.1:1");
    EXPECT_EQ(String("from-override"), UpdateSettings::GetKeyText());
    EXPECT_EQ(String("127.0.0.1:1"), UpdateSettings::GetHost());
    // An empty override counts as none, so the lookup falls back to the environment and, once that
    // is unset too, to the default.
    UpdateSettings::SetKeyOverride("");
    UpdateSettings::SetHostOverride("");
    unsetenv(UpdateSettings::kKeyVariable);
    unsetenv(UpdateSettings::kHostVariable);
    EXPECT_EQ(String(UpdateSettings::kDefaultKey), UpdateSettings::GetKeyText());
    EXPECT_FALSE(UpdateSettings::GetHost().IsEmpty());

    // The process's key follows the setting when it is loaded.
    UpdateSettings::SetKeyOverride(ReadTestKey().body.c_str());
    EXPECT_TRUE(LoadPublicKey());
    EXPECT_EQ(1024, GetPublicKey().modulusBits);
    // A failed load does not keep the previous good key: the process's key drops to zero bits.
    UpdateSettings::SetKeyOverride("AAAA");
    EXPECT_FALSE(LoadPublicKey());
    EXPECT_EQ(0, GetPublicKey().modulusBits);
    UpdateSettings::SetKeyOverride("");
}

} // namespace UpdateKeyTestLocal
