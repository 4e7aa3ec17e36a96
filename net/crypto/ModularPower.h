#pragma once
// Modular exponentiation x^e mod n on numbers of up to 4096 bits held as
// little-endian arrays of 32-bit words: the public-key step of the update
// server's signed files. Montgomery multiplication, so an odd modulus only
// (every RSA modulus is odd). Not constant-time: it only ever handles public
// values.
#include <cstdint>
#include <vector>

namespace Ro3 {

class ModularPower {
public:
    static constexpr int32_t kMaxWords = 128;

    // False (and unusable) for a zero, even or too long modulus, or an
    // exponent longer than kMaxWords. Leading zero words are dropped.
    bool SetKey(const std::vector<uint32_t>& exponent, const std::vector<uint32_t>& modulus);
    bool IsUsable() const { return !mModulus.empty(); }
    // Words of the modulus without leading zero words.
    int32_t GetWords() const { return static_cast<int32_t>(mModulus.size()); }

    // result := base^exponent mod modulus, GetWords() words each. False, result
    // untouched, when the key is unusable or base is not below the modulus.
    bool Power(const uint32_t* base, uint32_t* result) const;

    // Compares numbers of the same word count: -1, 0, 1.
    static int Compare(const uint32_t* a, const uint32_t* b, int32_t words);

private:
    // a * b * R^-1 mod n (R = 2^(32 words)); out may not alias a or b.
    void MontgomeryMultiply(const uint32_t* a, const uint32_t* b, uint32_t* out) const;

    std::vector<uint32_t> mExponent;
    std::vector<uint32_t> mModulus;
    // R^2 mod n, to enter the Montgomery form.
    std::vector<uint32_t> mRSquared;
    // -n^-1 mod 2^32.
    uint32_t mInverse = 0;
};

} // namespace Ro3
