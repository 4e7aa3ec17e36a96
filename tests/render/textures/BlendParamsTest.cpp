/*
 * Tests the block of texture blending settings: its defaults, its hash, its comparison with an
 * earlier block and its range check. ComputeHash both returns the hash and stores it in Hash, so a
 * changed block has to be hashed again before the stored value is used. Different blocks can share
 * a hash, which is why the tests build such a pair and require the field comparisons to tell them
 * apart.
 */
#include "render/textures/BlendParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace BlendParamsTestLocal {

using namespace Ro3;

TEST(BlendParams, DefaultsAndTheirHash)
{
    BlendParams blending;
    EXPECT_EQ(blending.ApplyMode, BlendParams::AM_REPLACE);
    EXPECT_EQ(blending.BlendColor, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    for (int32_t i = 0; i < BlendParams::COMBINE_QUANTITY; ++i) {
        // The alpha operand words are the only ones that do not start at 0. They hold 2, and they
        // alone make up the default hash.
        const bool alphaOperand = i >= BlendParams::CW_ALPHA_OPERAND0 && i < BlendParams::CW_RGB_SCALE;
        EXPECT_EQ(blending.Combine[i], alphaOperand ? BlendParams::CO_SRC_ALPHA : 0) << i;
    }
    // 2 * 37 + 2 * 41 + 2 * 43
    EXPECT_EQ(blending.Hash, 242);
}

TEST(BlendParams, HashWeighsTheModeAndEachWordButNotTheColour)
{
    struct Case {
        int32_t word; // -1: the apply mode
        int32_t value;
        int64_t hash;
    };
    // The mode counts once and each word is multiplied by its own prime: word 0 by 2, word 1 by 3,
    // word 7 by 19. Clearing word 13, which starts at 2, takes away 2 * 43 and leaves 156.
    const Case cases[] = {
        {-1, 5, 242 + 5},          {0, 7, 242 + 2 * 7},        {1, 1, 242 + 3},
        {7, 3, 242 + 19 * 3},      {13, 0, 242 - 2 * 43},      {15, 2, 242 + 53 * 2},
        // The sum wraps in 32 bits and is sign-extended.
        {0, 0x40000000, static_cast<int64_t>(static_cast<int32_t>(0x80000000u + 242u))},
    };
    for (const Case& c : cases) {
        BlendParams blending;
        if (c.word < 0)
            blending.ApplyMode = c.value;
        else
            blending.Combine[c.word] = c.value;
        blending.BlendColor = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(blending.ComputeHash(), c.hash) << c.word;
        EXPECT_EQ(blending.Hash, c.hash);
    }
}

TEST(BlendParams, DifferencesWithoutAPreviousBlockAreAllSet)
{
    BlendParams blending;
    bool flags[BlendParams::DIFFERENCE_QUANTITY];
    // With nothing to compare against, everything counts as changed. Compared with itself, a block
    // has no differences.
    blending.GetDifferences(nullptr, flags);
    for (bool flag : flags)
        EXPECT_TRUE(flag);
    blending.GetDifferences(&blending, flags);
    for (bool flag : flags)
        EXPECT_FALSE(flag);
}

TEST(BlendParams, DifferencesFollowTheFieldsEvenWhenTheHashesAgree)
{
    struct Case {
        const char* what;
        void (*change)(BlendParams&);
        std::vector<int32_t> set;
    };
    // Flag 0 is the mode, flag 1 the colour, and word n has flag n + 2, so word 15 sets flag 17.
    // Flag 18 is set as well whenever a combine word differs.
    const Case cases[] = {
        {"mode", [](BlendParams& b) { b.ApplyMode = BlendParams::AM_ADD; }, {0}},
        {"colour", [](BlendParams& b) { b.BlendColor.g = 1.0f; }, {1}},
        {"scale", [](BlendParams& b) { b.Combine[15] = 1; }, {17, 18}},
        // Mode 2 against an RGB function of 1: one hash, two differences.
        {"mode for function",
         [](BlendParams& b) {
             b.ApplyMode = BlendParams::AM_MODULATE;
             b.Combine[0] = 0;
         },
         {0, 2, 18}},
    };
    BlendParams previous;
    previous.Combine[0] = BlendParams::CF_MODULATE;
    // The mode is 0 and word 0 is 1, so the hash is 242 + 2 = 244. Mode 2 with word 0 at 0 gives
    // 244 too.
    previous.ComputeHash();
    for (const Case& c : cases) {
        BlendParams current = previous;
        c.change(current);
        current.ComputeHash();
        bool flags[BlendParams::DIFFERENCE_QUANTITY];
        current.GetDifferences(&previous, flags);
        for (int32_t i = 0; i < BlendParams::DIFFERENCE_QUANTITY; ++i) {
            const bool expected = std::find(c.set.begin(), c.set.end(), i) != c.set.end();
            EXPECT_EQ(flags[i], expected) << c.what << " flag " << i;
        }
    }
    BlendParams modulate;
    modulate.ApplyMode = BlendParams::AM_MODULATE;
    EXPECT_EQ(modulate.ComputeHash(), previous.Hash);
    EXPECT_FALSE(modulate.HasSameCombination(previous));
}

TEST(BlendParams, EveryWordHasItsTable)
{
    struct Case {
        int32_t word; // -1: the apply mode
        int32_t highest;
    };
    // Both ends of each range are tried together with the value just outside, so for the mode -1
    // and 6 must fail while 0 and 5 pass.
    const Case cases[] = {{-1, 5}, {0, 7}, {1, 7}, {2, 3}, {7, 3}, {8, 3}, {13, 3}, {14, 2}, {15, 2}};
    for (const Case& c : cases) {
        for (int32_t value : {-1, 0, c.highest, c.highest + 1}) {
            BlendParams blending;
            if (c.word < 0)
                blending.ApplyMode = value;
            else
                blending.Combine[c.word] = value;
            const char* problem = nullptr;
            const bool inside = value >= 0 && value <= c.highest;
            EXPECT_EQ(blending.IsValid(problem), inside) << c.word << " = " << value;
            // The problem text is set exactly when the check fails, so a caller can rely on
            // either.
            EXPECT_EQ(problem == nullptr, inside);
        }
    }
}

} // namespace BlendParamsTestLocal
