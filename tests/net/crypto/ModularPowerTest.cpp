/*
 * Checks modular exponentiation on numbers held as 32-bit words, lowest word first. A key is set
 * once with SetKey, after which Power reads a base and writes a result, each as many words long as
 * GetWords reports. Small cases can be checked by hand, a 1024-bit key pair is run in both
 * directions, and refused keys and bases must leave the object or the output as it was.
 */
#include "net/crypto/ModularPower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ModularPowerTestLocal {

using namespace Ro3;

namespace {

// Hexadecimal text (most significant digit first) as little-endian words.
std::vector<uint32_t> Words(const std::string& hex, size_t count = 0)
{
    std::vector<uint32_t> words((hex.size() + 7) / 8, 0);
    for (size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[hex.size() - 1 - i];
        // Digits sort below letters in ASCII, so one comparison tells them apart; letters must be
        // lower case. For "1f", f gives 15 at shift 0 and 1 gives 16 at shift 4, together 31.
        const uint32_t value = c <= '9' ? uint32_t(c - '0') : uint32_t(c - 'a' + 10);
        words[i / 8] |= value << (4 * (i % 8));
    }
    if (words.size() < count)
        words.resize(count, 0);
    return words;
}

// The tests' 1024-bit key pair (tests/updater/data/update_test_key.txt).
const char* const kModulus =
    "ef0a6a3e6b6915c235cf5908954d917a30a246eb4f6bc87c2404ba47ee28a0713d34875060238597952aae027f587f01c853eb5d21b0728e5e"
    "67be46f34e65b5c482a8b4743f0a19eafac87a7fd72adf2dd2ebb5bdabf7638aecc239d6a24b6de551f6e58e29a732b27ae463611d446d8ee0"
    "6fad1665fc4b822e0af8442b1af9";
const char* const kPrivate =
    "d346cc52f152c73589a403d88f46290febce728a66ff280b793668834d1fc1777516698704024180920a5014cb03a7f6265eee07b9d01fe06f"
    "d6981a53d07619b6031b5a0d0a6e68b0248fd5e932e842ee4cc4b957e0ad0a570b80b7c6b419fbcc14843670238b389d116786c661d8c9c269"
    "4f49902dc887b5d4c98466a35c35";
// The bytes 1, 2, ..., 127 (little-endian) to the private exponent, computed apart.
const char* const kSigned =
    "52a03c79fd5b55d5a9da63327b73e2cd8c854d076699e32314dc85106b705fb17e334f53f1f6933cb0e66c3d4a25150139daba26466f0055da"
    "15bde0edf76680b35d06d1fc5e6ffbb441a0398bd9a17613cb0e49d07fbf3fe69620715fb27fc628b85e53042a204d1b2f849c164c56403c8e"
    "9f3481cbdf4486159ca142b9c085";

std::vector<uint32_t> CountingBytes()
{
    std::vector<uint32_t> words(32, 0);
    // The first word becomes 0x04030201. Byte 128 stays zero, which keeps the number below the
    // 1024-bit modulus, as Power demands.
    for (int i = 0; i < 127; ++i)
        words[size_t(i / 4)] |= uint32_t(i + 1) << (8 * (i % 4));
    return words;
}

} // namespace

TEST(ModularPower, SmallNumbers)
{
    struct Case {
        uint32_t base, exponent, modulus, result;
    };
    // The first two cases undo each other: 65 becomes 2790 and comes back. In the last, the base
    // is the modulus less one, so its square is 1, with a modulus close to the limit of one word.
    const Case cases[] = {
        {65, 17, 3233, 2790}, {2790, 2753, 3233, 65}, {0, 5, 7, 0}, {3, 0, 7, 1}, {6, 1, 7, 6}, {4294967290u, 2, 4294967291u, 1},
    };
    for (const Case& c : cases) {
        ModularPower power;
        ASSERT_TRUE(power.SetKey({c.exponent}, {c.modulus}));
        // No case expects 99, so a result left unwritten shows up.
        uint32_t result = 99;
        ASSERT_TRUE(power.Power(&c.base, &result));
        EXPECT_EQ(c.result, result) << c.base << "^" << c.exponent << " mod " << c.modulus;
    }
}

TEST(ModularPower, PublicAndPrivateExponentsOfA1024BitKeyUndoEachOther)
{
    ModularPower publicPower;
    ASSERT_TRUE(publicPower.SetKey({65537}, Words(kModulus)));
    EXPECT_EQ(32, publicPower.GetWords());
    const std::vector<uint32_t> message = CountingBytes();
    std::vector<uint32_t> result(32, 0);
    ASSERT_TRUE(publicPower.Power(Words(kSigned).data(), result.data()));
    EXPECT_EQ(message, result);

    ModularPower privatePower;
    ASSERT_TRUE(privatePower.SetKey(Words(kPrivate), Words(kModulus)));
    ASSERT_TRUE(privatePower.Power(message.data(), result.data()));
    EXPECT_EQ(Words(kSigned), result);
}

TEST(ModularPower, RefusesUnusableKeysAndBasesNotBelowTheModulus)
{
    ModularPower power;
    EXPECT_FALSE(power.SetKey({3}, {}));
    EXPECT_FALSE(power.SetKey({3}, {0, 0}));
    // An even modulus is refused.
    EXPECT_FALSE(power.SetKey({3}, {3232}));
    // Each word is 1, so this modulus is odd and not zero: its length alone rules it out.
    EXPECT_FALSE(power.SetKey({3}, std::vector<uint32_t>(ModularPower::kMaxWords + 1, 1)));
    EXPECT_FALSE(power.IsUsable());
    uint32_t base = 5;
    uint32_t result = 7;
    EXPECT_FALSE(power.Power(&base, &result));

    // Leading zero words do not count.
    ASSERT_TRUE(power.SetKey({17, 0}, {3233, 0, 0}));
    EXPECT_EQ(1, power.GetWords());
    for (uint32_t tooLarge : {3233u, 3234u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(power.Power(&tooLarge, &result)) << tooLarge;
        // A refused base leaves the output at its earlier 7.
        EXPECT_EQ(7u, result);
    }
    const std::vector<uint32_t> modulus = Words(kModulus);
    ModularPower large;
    ASSERT_TRUE(large.SetKey({65537}, modulus));
    std::vector<uint32_t> out(32, 0);
    // A base equal to the modulus differs in no word, so the comparison has to run through all 32
    // to refuse it.
    EXPECT_FALSE(large.Power(modulus.data(), out.data()));
}

} // namespace ModularPowerTestLocal
