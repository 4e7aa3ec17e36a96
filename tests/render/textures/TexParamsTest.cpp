/*
 * Pins down how a TexParams starts out, how its fields add up to a hash, how two sets are compared
 * and which values a word accepts. The expected hashes build on one another: the defaults give 62,
 * and later cases state how far a single change moves that sum. Fields are written directly, so a
 * test calls ComputeHash itself where it needs a current Hash.
 */
#include "render/textures/TexParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace TexParamsTestLocal {

using namespace Ro3;

TEST(TexParams, DefaultsAndTheirHash)
{
    TexParams sampling;
    EXPECT_EQ(sampling.CorrectionHint, TexParams::CH_NICEST);
    EXPECT_EQ(sampling.WrapS, TexParams::WM_CLAMP_TO_EDGE);
    EXPECT_EQ(sampling.WrapT, TexParams::WM_CLAMP_TO_EDGE);
    EXPECT_EQ(sampling.MagFilter, TexParams::MG_LINEAR);
    EXPECT_EQ(sampling.MinFilter, TexParams::MN_LINEAR_LINEAR);
    EXPECT_EQ(sampling.TexGenMode, TexParams::TG_NONE);
    EXPECT_EQ(sampling.BorderColor, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sampling.LodBias, 0.0f);
    EXPECT_EQ(sampling.Anisotropy, TexParams::AN_MEDIUM);
    EXPECT_TRUE(sampling.HasBorderColor());
    // 1 + 6 + 9 + 5 + 35 + 0 - 13 + 19: white packs to -1.
    EXPECT_EQ(sampling.Hash, 62);
}

TEST(TexParams, HashTerms)
{
    struct Case {
        const char* what;
        void (*change)(TexParams&);
        int64_t hash;
    };
    // Each expected hash is 62 plus the change in one term. The bias term is 17 times the bias,
    // cut to an integer: 0.5 gives 8.5, which becomes 8. The border term is 13 times the packed
    // colour, so 0 instead of -1 adds 13, and pure red packs to 255. With a hint of -100 in place
    // of 1 the sum is -39, kept as the unsigned 32-bit value 4294967257.
    const Case cases[] = {
        {"bias 1", [](TexParams& t) { t.LodBias = 1.0f; }, 62 + 17},
        {"bias 0.5 truncates", [](TexParams& t) { t.LodBias = 0.5f; }, 62 + 8},
        {"bias -1", [](TexParams& t) { t.LodBias = -1.0f; }, 62 - 17},
        {"black border", [](TexParams& t) { t.BorderColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f); }, 62 + 13},
        {"red border", [](TexParams& t) { t.BorderColor = ColorRGBA(1.0f, 0.0f, 0.0f, 0.0f); }, 62 + 13 + 13 * 255},
        {"generation mode", [](TexParams& t) { t.TexGenMode = TexParams::TG_GROUND_PLANE; }, 62 + 33},
        {"anisotropy", [](TexParams& t) { t.Anisotropy = TexParams::AN_HIGH; }, 62 + 19},
        {"not a number", [](TexParams& t) { t.LodBias = std::nanf(""); }, 62},
        // The high half stays 0: the low word is not sign-extended.
        {"negative low word", [](TexParams& t) { t.CorrectionHint = -100; }, int64_t(0xFFFFFFFFu) - 100 + 62},
    };
    for (const Case& c : cases) {
        TexParams sampling;
        c.change(sampling);
        EXPECT_EQ(sampling.ComputeHash(), c.hash) << c.what;
    }
}

TEST(TexParams, DifferencesFollowTheFieldsEvenWhenTheHashesAgree)
{
    // The wrap words weigh 2 for S and 3 for T, with clamp to edge as 3, clamp as 0 and clamp to
    // border as 2. So 2 * 3 + 3 * 0 and 2 * 0 + 3 * 2 both give 6, and both sets hash to 53.
    TexParams clampS;
    clampS.WrapS = TexParams::WM_CLAMP_TO_EDGE;
    clampS.WrapT = TexParams::WM_CLAMP;
    clampS.ComputeHash();
    TexParams borderT;
    borderT.WrapS = TexParams::WM_CLAMP;
    borderT.WrapT = TexParams::WM_CLAMP_TO_BORDER;
    borderT.ComputeHash();
    ASSERT_EQ(clampS.Hash, borderT.Hash);
    bool flags[TexParams::DIFFERENCE_QUANTITY];
    clampS.GetDifferences(&borderT, flags);
    for (int32_t i = 0; i < TexParams::DIFFERENCE_QUANTITY; ++i)
        EXPECT_EQ(flags[i], i == TexParams::DIFF_WRAP_S || i == TexParams::DIFF_WRAP_T) << i;
    EXPECT_FALSE(clampS.HasSameFields(borderT));

    struct Case {
        void (*change)(TexParams&);
        int32_t flag;
    };
    // One field differs from the defaults in each case. A bias of 0.01 adds 0.17, cut to 0, so the
    // hash stays 62 and the flag has to come from the field itself.
    const Case cases[] = {
        {[](TexParams& t) { t.CorrectionHint = 0; }, TexParams::DIFF_CORRECTION_HINT},
        {[](TexParams& t) { t.MagFilter = 0; }, TexParams::DIFF_MAG_FILTER},
        {[](TexParams& t) { t.MinFilter = 6; }, TexParams::DIFF_MIN_FILTER},
        {[](TexParams& t) { t.TexGenMode = 1; }, TexParams::DIFF_TEX_GEN_MODE},
        {[](TexParams& t) { t.BorderColor.a = 0.5f; }, TexParams::DIFF_BORDER_COLOR},
        {[](TexParams& t) { t.LodBias = 0.01f; }, TexParams::DIFF_LOD_BIAS},
        {[](TexParams& t) { t.Anisotropy = 0; }, TexParams::DIFF_ANISOTROPY},
    };
    const TexParams previous;
    for (const Case& c : cases) {
        TexParams current;
        c.change(current);
        current.GetDifferences(&previous, flags);
        for (int32_t i = 0; i < TexParams::DIFFERENCE_QUANTITY; ++i)
            EXPECT_EQ(flags[i], i == c.flag) << "change of flag " << c.flag << ", flag " << i;
    }
    // Without a previous state each flag is raised. The array is reused, so comparing equal sets
    // must also clear the flags again.
    TexParams any;
    any.GetDifferences(nullptr, flags);
    EXPECT_EQ(std::count(flags, flags + TexParams::DIFFERENCE_QUANTITY, true), TexParams::DIFFERENCE_QUANTITY);
    any.GetDifferences(&previous, flags);
    EXPECT_EQ(std::count(flags, flags + TexParams::DIFFERENCE_QUANTITY, true), 0);
}

TEST(TexParams, EveryWordHasItsTable)
{
    struct Case {
        int32_t TexParams::*word;
        int32_t highest;
    };
    const Case cases[] = {{&TexParams::CorrectionHint, 1}, {&TexParams::WrapS, 3},     {&TexParams::WrapT, 3},
                          {&TexParams::MagFilter, 1},      {&TexParams::MinFilter, 6}, {&TexParams::TexGenMode, 5},
                          {&TexParams::Anisotropy, 2}};
    for (const Case& c : cases) {
        // Both ends of the range and the values just outside it. IsValid leaves problem null on
        // success and sets it on failure.
        for (int32_t value : {-1, 0, c.highest, c.highest + 1}) {
            TexParams sampling;
            sampling.*c.word = value;
            const char* problem = nullptr;
            const bool inside = value >= 0 && value <= c.highest;
            EXPECT_EQ(sampling.IsValid(problem), inside) << c.highest << " = " << value;
            EXPECT_EQ(problem == nullptr, inside);
        }
    }
    // Passing false leaves anisotropy out of the check, so 7 passes although its highest value is
    // 2.
    TexParams noAnisotropy;
    noAnisotropy.Anisotropy = 7;
    const char* problem = nullptr;
    EXPECT_TRUE(noAnisotropy.IsValid(problem, false));
}

} // namespace TexParamsTestLocal
