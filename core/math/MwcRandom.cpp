/*
 * Turns a seed into a repeatable stream of numbers. Integer, double and float draws all go through
 * Next and share one five-word state, so each call of any kind uses up exactly one step.
 */
#include "core/math/MwcRandom.h"

namespace Ro3 {

MwcRandom::MwcRandom(uint32_t seed) : mHistory{0, 0, 0, 0}, mCarry(0)
{
    Seed(seed);
}

void MwcRandom::Seed(uint32_t seed)
{
    uint32_t s = seed;
    for (uint32_t& word : mHistory) {
        s = s * 29943829u - 1u;
        word = s;
    }
    s = s * 29943829u - 1u;
    mCarry = s;
    for (int i = 0; i < 19; ++i)
        Next();
}

uint32_t MwcRandom::Next()
{
    // The multipliers add up to 2111119494, so even with every word at its maximum the sum stays
    // below 2^64 and no carry is lost.
    const uint64_t sum = 2111111111ull * mHistory[3] + 1492ull * mHistory[2] + 1776ull * mHistory[1] +
                         5115ull * mHistory[0] + mCarry;
    // Shifting from the oldest end copies each word before it is overwritten.
    mHistory[3] = mHistory[2];
    mHistory[2] = mHistory[1];
    mHistory[1] = mHistory[0];
    mHistory[0] = static_cast<uint32_t>(sum);
    mCarry = static_cast<uint32_t>(sum >> 32);
    return mHistory[0];
}

double MwcRandom::NextUnit()
{
    return static_cast<double>(Next()) / 4294967295.0;
}

float MwcRandom::NextFloat()
{
    return static_cast<float>(static_cast<double>(Next()) * (1.0 / 4294967296.0));
}

void MwcRandom::GetState(uint32_t words[kStateWords]) const
{
    for (int i = 0; i < 4; ++i)
        words[i] = mHistory[i];
    words[4] = mCarry;
}

void MwcRandom::SetState(const uint32_t words[kStateWords])
{
    for (int i = 0; i < 4; ++i)
        mHistory[i] = words[i];
    mCarry = words[4];
}

} // namespace Ro3
