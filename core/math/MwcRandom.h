#pragma once
// The engine's pseudo-random generator: the Mother-of-All multiply-with-carry
// generator (four 32-bit history words and a carry). Its sequence depends on the
// seed alone, so scrambled files and seeded game randomness are reproducible.
#include <cstdint>

namespace Ro3 {

class MwcRandom {
public:
    // The number of 32-bit words GetState and SetState copy.
    static constexpr int kStateWords = 5;

    explicit MwcRandom(uint32_t seed = 0);

    // s = s * 29943829 - 1 five times gives x0, x1, x2, x3 and the carry; the first
    // 19 outputs are then thrown away.
    void Seed(uint32_t seed);

    // sum = 2111111111 x3 + 1492 x2 + 1776 x1 + 5115 x0 + carry (64-bit); the
    // history shifts, x0 takes the low half, the carry the high half; returns x0.
    uint32_t Next();
    // Next / 4294967295.0, so 1.0 is possible.
    double NextUnit();
    // Next * 2^-32 rounded to single precision (large values round up to 1.0f).
    float NextFloat();

    // x0, x1, x2, x3, carry: for callers that save and restore the generator with
    // their own history (rewinding).
    void GetState(uint32_t words[kStateWords]) const;
    void SetState(const uint32_t words[kStateWords]);

private:
    uint32_t mHistory[4]; // x0 (newest) .. x3 (oldest)
    uint32_t mCarry;
};

} // namespace Ro3
