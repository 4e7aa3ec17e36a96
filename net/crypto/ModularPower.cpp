/*
 * Computes a modular power by repeated squaring in Montgomery form, where reducing a product needs
 * shifts and multiplications but no division. SetKey must succeed first: it trims the key and
 * derives the two constants, mInverse and mRSquared, that the multiplication depends on. Power
 * then converts the base, walks the exponent from its top bit and converts the result back. Word 0
 * is the lowest word throughout.
 */
#include "net/crypto/ModularPower.h"

#include <cstring>

namespace Ro3 {

namespace {

void TrimZeros(std::vector<uint32_t>& words)
{
    while (!words.empty() && words.back() == 0)
        words.pop_back();
}

// a -= b over the words; the borrow out.
uint32_t Subtract(uint32_t* a, const uint32_t* b, int32_t words)
{
    uint64_t borrow = 0;
    for (int32_t i = 0; i < words; ++i) {
        // A negative difference wraps around 64 bits and sets bit 32: 0 - 1 stores 0xFFFFFFFF and
        // borrows 1 from the next word.
        const uint64_t difference = uint64_t(a[i]) - b[i] - borrow;
        a[i] = static_cast<uint32_t>(difference);
        borrow = (difference >> 32) & 1;
    }
    return static_cast<uint32_t>(borrow);
}

} // namespace

int ModularPower::Compare(const uint32_t* a, const uint32_t* b, int32_t words)
{
    // Starts at the highest word, since the first difference found there decides.
    for (int32_t i = words - 1; i >= 0; --i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

bool ModularPower::SetKey(const std::vector<uint32_t>& exponentWords, const std::vector<uint32_t>& modulusWords)
{
    // Cleared first, so a rejected key leaves IsUsable false even if an earlier key was set.
    mModulus.clear();
    std::vector<uint32_t> modulus = modulusWords;
    std::vector<uint32_t> exponent = exponentWords;
    TrimZeros(modulus);
    TrimZeros(exponent);
    if (modulus.empty() || (modulus[0] & 1) == 0 || modulus.size() > size_t(kMaxWords) ||
        exponent.size() > size_t(kMaxWords))
        return false;
    const int32_t words = static_cast<int32_t>(modulus.size());

    // Newton's iteration doubles the correct low bits of n^-1 each step.
    uint32_t inverse = 1;
    // An odd modulus makes the start value 1 right in its lowest bit, and five steps raise that to
    // 2, 4, 8, 16 and 32 bits.
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - modulus[0] * inverse;
    mInverse = 0u - inverse;

    // R^2 mod n by doubling 1 modulo n, 64 * words times.
    std::vector<uint32_t> value(static_cast<size_t>(words), 0);
    value[0] = 1;
    // Modulo 1 the only residue is 0, and the doubling below needs a value under the modulus.
    if (words == 1 && modulus[0] == 1)
        value[0] = 0;
    for (int32_t step = 0; step < 64 * words; ++step) {
        uint32_t carry = 0;
        for (int32_t i = 0; i < words; ++i) {
            const uint32_t next = value[size_t(i)] >> 31;
            value[size_t(i)] = value[size_t(i)] << 1 | carry;
            carry = next;
        }
        // The value was below n, so its double is below 2n and one subtraction is enough. When a
        // bit was shifted out, the borrow of the subtraction cancels it.
        if (carry != 0 || Compare(value.data(), modulus.data(), words) >= 0)
            Subtract(value.data(), modulus.data(), words);
    }
    mExponent = exponent;
    mModulus = modulus;
    mRSquared = value;
    return true;
}

void ModularPower::MontgomeryMultiply(const uint32_t* a, const uint32_t* b, uint32_t* out) const
{
    const int32_t words = GetWords();
    const uint32_t* n = mModulus.data();
    // words + 2 words of running total (coarsely integrated operand scanning).
    uint32_t total[kMaxWords + 2] = {};
    for (int32_t i = 0; i < words; ++i) {
        uint64_t carry = 0;
        for (int32_t j = 0; j < words; ++j) {
            // The sum cannot overflow: the largest product plus two largest words is exactly 2^64
            // - 1.
            const uint64_t sum = uint64_t(total[j]) + uint64_t(a[j]) * b[i] + carry;
            total[j] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        uint64_t sum = uint64_t(total[words]) + carry;
        total[words] = static_cast<uint32_t>(sum);
        total[words + 1] = static_cast<uint32_t>(sum >> 32);

        // Chosen so that total + factor * n has a zero lowest word. That word is dropped by
        // storing each sum one place lower, which divides by 2^32 in every round.
        const uint32_t factor = total[0] * mInverse;
        sum = uint64_t(total[0]) + uint64_t(factor) * n[0];
        carry = sum >> 32;
        for (int32_t j = 1; j < words; ++j) {
            sum = uint64_t(total[j]) + uint64_t(factor) * n[j] + carry;
            total[j - 1] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        sum = uint64_t(total[words]) + carry;
        total[words - 1] = static_cast<uint32_t>(sum);
        total[words] = total[words + 1] + static_cast<uint32_t>(sum >> 32);
    }
    // The total is below 2n here, so a single subtraction brings it under n.
    if (total[words] != 0 || Compare(total, n, words) >= 0)
        Subtract(total, n, words);
    std::memcpy(out, total, sizeof(uint32_t) * size_t(words));
}

bool ModularPower::Power(const uint32_t* base, uint32_t* result) const
{
    if (!IsUsable() || Compare(base, mModulus.data(), GetWords()) >= 0)
        return false;
    const int32_t words = GetWords();
    uint32_t one[kMaxWords] = {};
    one[0] = 1;
    uint32_t x[kMaxWords];
    uint32_t accumulator[kMaxWords];
    uint32_t scratch[kMaxWords];
    MontgomeryMultiply(base, mRSquared.data(), x);
    MontgomeryMultiply(one, mRSquared.data(), accumulator);
    // Each bit squares, and a set bit also multiplies by x: exponent 5, binary 101, goes through
    // x, x^2, x^4 and x^5. Leading zero bits only square one. An empty exponent skips the loop and
    // gives 1 mod n.
    for (int32_t word = static_cast<int32_t>(mExponent.size()) - 1; word >= 0; --word) {
        for (int bit = 31; bit >= 0; --bit) {
            MontgomeryMultiply(accumulator, accumulator, scratch);
            if ((mExponent[size_t(word)] >> bit) & 1)
                MontgomeryMultiply(scratch, x, accumulator);
            else
                std::memcpy(accumulator, scratch, sizeof(uint32_t) * size_t(words));
        }
    }
    // Multiplying by plain 1 removes the factor R and leaves the ordinary number.
    MontgomeryMultiply(accumulator, one, result);
    return true;
}

} // namespace Ro3
