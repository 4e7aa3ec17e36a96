/*
 * Checks MwcRandom, a multiply-with-carry generator, against a second implementation and fixed
 * numbers. The state is five words: the last four outputs, newest first, then the carry. The
 * reference skips 19 draws to line up with a freshly seeded MwcRandom. Further tests run two
 * generators in step or rewind one through Seed or SetState.
 */
#include "core/math/MwcRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace MwcRandomTestLocal {

using Ro3::MwcRandom;

namespace {

// A straight transcription of the generator, kept apart from the class under test.
std::vector<uint32_t> ReferenceSequence(uint32_t seed, int skip, int count)
{
    uint32_t x[5];
    uint32_t s = seed;
    for (uint32_t& word : x) {
        // Seed 0 still gives a non-zero state: the first word wraps to 0xFFFFFFFF.
        s = s * 29943829u - 1u;
        word = s;
    }
    std::vector<uint32_t> out;
    for (int i = 0; i < skip + count; ++i) {
        // Cannot overflow 64 bits, as the four factors add up to less than 2^31.
        const uint64_t sum = uint64_t(2111111111) * x[3] + uint64_t(1492) * x[2] + uint64_t(1776) * x[1] +
                             uint64_t(5115) * x[0] + x[4];
        // Shifts the oldest first; otherwise the newest value would overwrite those not yet moved.
        x[3] = x[2];
        x[2] = x[1];
        x[1] = x[0];
        x[4] = static_cast<uint32_t>(sum >> 32);
        x[0] = static_cast<uint32_t>(sum);
        if (i >= skip)
            out.push_back(x[0]);
    }
    return out;
}

} // namespace

TEST(MwcRandom, SequencesForFixedSeeds)
{
    struct Case {
        uint32_t seed;
        uint32_t first[3];
    };
    // These literals check the reference as well, so it and the class cannot drift together
    // unnoticed.
    const Case cases[] = {
        {0, {0x562c640bu, 0x959407e5u, 0x56592fbau}},
        {1, {0xdae16382u, 0x7f073001u, 0x9619eeeau}},
        {35587, {0x4b8094a1u, 0x47211d51u, 0xf7872ad3u}},
        {0xFFFFFFFFu, {0xb1a15025u, 0x95403d79u, 0xaf91e519u}},
    };
    for (const Case& c : cases) {
        MwcRandom random(c.seed);
        const std::vector<uint32_t> expected = ReferenceSequence(c.seed, 19, 1000);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(expected[i], c.first[i]) << "reference, seed " << c.seed;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(random.Next(), expected[i]) << "seed " << c.seed << " draw " << i;
    }
}

TEST(MwcRandom, SeedRestartsTheSequence)
{
    MwcRandom random(99);
    const uint32_t a = random.Next();
    const uint32_t b = random.Next();
    random.Seed(99);
    EXPECT_EQ(random.Next(), a);
    EXPECT_EQ(random.Next(), b);
    random.Seed(100);
    EXPECT_NE(random.Next(), a);
}

TEST(MwcRandom, UnitAndFloatScaleTheNextValue)
{
    MwcRandom random(5);
    MwcRandom twin(5);
    // Both generators draw twice per round, which keeps them in step.
    for (int i = 0; i < 100; ++i) {
        const uint32_t value = twin.Next();
        ASSERT_EQ(random.NextUnit(), static_cast<double>(value) / 4294967295.0);
        const float f = twin.NextFloat();
        ASSERT_EQ(f, static_cast<float>(static_cast<double>(random.Next()) / 4294967296.0));
        ASSERT_GE(f, 0.0f);
        // The largest value divided by 2^32 is below 1 as a double but rounds up to 1 as a float.
        ASSERT_LE(f, 1.0f);
    }
}

TEST(MwcRandom, UnitReachesOneForTheLargestValue)
{
    // A state whose next sum is exactly 0xFFFFFFFF: all history zero, carry at the top.
    const uint32_t state[MwcRandom::kStateWords] = {0, 0, 0, 0, 0xFFFFFFFFu};
    MwcRandom random;
    // Replaces all five words, so the default seed plays no part.
    random.SetState(state);
    EXPECT_EQ(random.NextUnit(), 1.0);
}

TEST(MwcRandom, StateRoundTripRepeatsTheSequence)
{
    MwcRandom random(1234);
    // Moves past the seeded state, so the saved one lies within the sequence.
    random.Next();
    uint32_t saved[MwcRandom::kStateWords];
    random.GetState(saved);
    const uint32_t a = random.Next();
    const uint32_t b = random.Next();
    random.SetState(saved);
    EXPECT_EQ(random.Next(), a);
    EXPECT_EQ(random.Next(), b);
}

} // namespace MwcRandomTestLocal
