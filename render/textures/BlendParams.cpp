/*
 * Builds, hashes, compares and checks the blend settings of one texture. ApplyMode and the combine
 * words feed both the hash and HasSameCombination, while BlendColor is left out of these two and
 * is compared only in GetDifferences. The fields are public, so a direct write leaves Hash behind
 * until ComputeHash runs again.
 */
#include "render/textures/BlendParams.h"

namespace Ro3 {

namespace {
// The weight of the mode, then of each combine word, in the hash.
const uint32_t kWeights[BlendParams::COMBINE_QUANTITY + 1] = {1,  2,  3,  5,  7,  11, 13, 17, 19,
                                                               23, 29, 31, 37, 41, 43, 47, 53};
} // namespace

BlendParams::BlendParams() : ApplyMode(AM_REPLACE), BlendColor(0.0f, 0.0f, 0.0f, 1.0f), Hash(0)
{
    for (int32_t& word : Combine)
        word = 0;
    for (int32_t i = 0; i < 3; ++i)
        Combine[CW_ALPHA_OPERAND0 + i] = CO_SRC_ALPHA;
    // Mode 0 adds nothing and the three alpha operands of 2 weigh 37, 41 and 43, so a default
    // block hashes to 2 * 121 = 242.
    ComputeHash();
}

int64_t BlendParams::ComputeHash()
{
    // Unsigned arithmetic wraps without undefined behaviour.
    uint32_t sum = kWeights[0] * static_cast<uint32_t>(ApplyMode);
    for (int32_t i = 0; i < COMBINE_QUANTITY; ++i)
        sum += kWeights[i + 1] * static_cast<uint32_t>(Combine[i]);
    // The step through int32_t turns a sum of 0x80000000 or more negative before it is widened.
    Hash = static_cast<int64_t>(static_cast<int32_t>(sum));
    return Hash;
}

void BlendParams::GetDifferences(const BlendParams* previous, bool flags[DIFFERENCE_QUANTITY]) const
{
    if (previous == nullptr) {
        for (int32_t i = 0; i < DIFFERENCE_QUANTITY; ++i)
            flags[i] = true;
        return;
    }
    flags[DIFF_APPLY_MODE] = ApplyMode != previous->ApplyMode;
    flags[DIFF_BLEND_COLOR] = BlendColor != previous->BlendColor;
    bool anyCombine = false;
    for (int32_t i = 0; i < COMBINE_QUANTITY; ++i) {
        // A change in word 5 alone sets flags 7 and 18.
        flags[DIFF_COMBINE0 + i] = Combine[i] != previous->Combine[i];
        anyCombine = anyCombine || flags[DIFF_COMBINE0 + i];
    }
    flags[DIFF_ANY_COMBINE] = anyCombine;
}

bool BlendParams::HasSameCombination(const BlendParams& other) const
{
    if (ApplyMode != other.ApplyMode)
        return false;
    for (int32_t i = 0; i < COMBINE_QUANTITY; ++i) {
        if (Combine[i] != other.Combine[i])
            return false;
    }
    return true;
}

bool BlendParams::IsValid(const char*& problem) const
{
    problem = nullptr;
    if (ApplyMode < 0 || ApplyMode >= AM_QUANTITY) {
        problem = "apply mode";
        return false;
    }
    for (int32_t i = 0; i < COMBINE_QUANTITY; ++i) {
        int32_t limit = CS_QUANTITY;
        // Scales are tested before operands because words 14 and 15 satisfy both conditions: a 3
        // in word 14 is rejected as a scale, though it would pass as an operand.
        if (i < CW_RGB_SOURCE0)
            limit = CF_QUANTITY;
        else if (i >= CW_RGB_SCALE)
            limit = CSC_QUANTITY;
        else if (i >= CW_RGB_OPERAND0)
            limit = CO_QUANTITY;
        if (Combine[i] < 0 || Combine[i] >= limit) {
            problem = i < CW_RGB_SOURCE0 ? "combine function"
                      : i >= CW_RGB_SCALE ? "combine scale"
                      : i >= CW_RGB_OPERAND0 ? "combine operand"
                                             : "combine source";
            return false;
        }
    }
    return true;
}

} // namespace Ro3
