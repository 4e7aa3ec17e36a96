/*
 * Fills a sampling block with its defaults, folds it into one 32-bit key, and compares or
 * range-checks it word by word. HasSameFields goes through GetDifferences, so both agree on what
 * counts as equal. The fields are public and only ComputeHash refreshes Hash, so whoever writes a
 * field must call it again before relying on the key.
 */
#include "render/textures/TexParams.h"

#include <cmath>

namespace Ro3 {

const ColorRGBA TexParams::NO_BORDER_COLOR(-1.0f, -1.0f, -1.0f, -1.0f);

namespace {
// trunc(value) as a 32-bit word; NaN gives 0 and values past the range
// saturate, so a stored float never reaches an undefined conversion.
uint32_t TruncatedWord(float value)
{
    if (std::isnan(value))
        return 0;
    // As a float, 2147483647 rounds up to 2^31, so this catches the first value that no longer
    // fits an int32_t.
    if (value >= 2147483647.0f)
        return 0x7FFFFFFFu;
    if (value <= -2147483648.0f)
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

uint32_t PackedBorder(const ColorRGBA& color)
{
    // The mask keeps the low byte and does not clamp: a channel of 1.0 gives 255, 2.0 gives 510
    // and so 254, and -1.0 gives -255, whose low byte is 1. NO_BORDER_COLOR thus packs to
    // 0x01010101.
    return (TruncatedWord(255.0f * color.r) & 0xFFu) | ((TruncatedWord(255.0f * color.g) & 0xFFu) << 8) |
           ((TruncatedWord(255.0f * color.b) & 0xFFu) << 16) | ((TruncatedWord(255.0f * color.a) & 0xFFu) << 24);
}

// Bit-equal floats, so that a NaN field still equals itself.
bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameColor(const ColorRGBA& a, const ColorRGBA& b)
{
    return SameFloat(a.r, b.r) && SameFloat(a.g, b.g) && SameFloat(a.b, b.b) && SameFloat(a.a, b.a);
}
} // namespace

TexParams::TexParams()
    : CorrectionHint(CH_NICEST), WrapS(WM_CLAMP_TO_EDGE), WrapT(WM_CLAMP_TO_EDGE), MagFilter(MG_LINEAR),
      MinFilter(MN_LINEAR_LINEAR), TexGenMode(TG_NONE), BorderColor(1.0f, 1.0f, 1.0f, 1.0f), LodBias(0.0f),
      Anisotropy(AN_MEDIUM), Hash(0)
{
    ComputeHash();
}

int64_t TexParams::ComputeHash()
{
    // Unsigned arithmetic wraps without undefined behaviour.
    const uint32_t sum = static_cast<uint32_t>(CorrectionHint) + 2u * static_cast<uint32_t>(WrapS) +
                         3u * static_cast<uint32_t>(WrapT) + 5u * static_cast<uint32_t>(MagFilter) +
                         7u * static_cast<uint32_t>(MinFilter) + 11u * static_cast<uint32_t>(TexGenMode) +
                         13u * PackedBorder(BorderColor) + 19u * static_cast<uint32_t>(Anisotropy) -
                         TruncatedWord(-17.0f * LodBias);
    // With the defaults the first six words add up to 56, the white border packs to 0xFFFFFFFF and
    // so takes off 13, and the anisotropy adds 19: the hash is 62. A bias of 0.05 would truncate
    // to 0 and leave it at 62.
    Hash = static_cast<int64_t>(sum);
    return Hash;
}

void TexParams::GetDifferences(const TexParams* previous, bool flags[DIFFERENCE_QUANTITY]) const
{
    if (previous == nullptr) {
        for (int32_t i = 0; i < DIFFERENCE_QUANTITY; ++i)
            flags[i] = true;
        return;
    }
    flags[DIFF_CORRECTION_HINT] = CorrectionHint != previous->CorrectionHint;
    flags[DIFF_WRAP_S] = WrapS != previous->WrapS;
    flags[DIFF_WRAP_T] = WrapT != previous->WrapT;
    flags[DIFF_MAG_FILTER] = MagFilter != previous->MagFilter;
    flags[DIFF_MIN_FILTER] = MinFilter != previous->MinFilter;
    flags[DIFF_TEX_GEN_MODE] = TexGenMode != previous->TexGenMode;
    flags[DIFF_BORDER_COLOR] = !SameColor(BorderColor, previous->BorderColor);
    flags[DIFF_LOD_BIAS] = !SameFloat(LodBias, previous->LodBias);
    flags[DIFF_ANISOTROPY] = Anisotropy != previous->Anisotropy;
}

bool TexParams::HasSameFields(const TexParams& other) const
{
    bool flags[DIFFERENCE_QUANTITY];
    GetDifferences(&other, flags);
    for (bool differs : flags) {
        if (differs)
            return false;
    }
    return true;
}

bool TexParams::IsValid(const char*& problem, bool withAnisotropy) const
{
    // Only the first word found outside its table is named, and problem stays null when all pass,
    // so print it only after a false answer. The border colour and the bias are not checked.
    problem = nullptr;
    if (CorrectionHint < 0 || CorrectionHint >= CH_QUANTITY)
        problem = "correction hint";
    else if (WrapS < 0 || WrapS >= WM_QUANTITY || WrapT < 0 || WrapT >= WM_QUANTITY)
        problem = "wrap mode";
    else if (MagFilter < 0 || MagFilter >= MG_QUANTITY)
        problem = "magnification filter";
    else if (MinFilter < 0 || MinFilter >= MN_QUANTITY)
        problem = "minification filter";
    else if (TexGenMode < 0 || TexGenMode >= TG_QUANTITY)
        problem = "texture coordinate generation mode";
    else if (withAnisotropy && (Anisotropy < 0 || Anisotropy >= AN_QUANTITY))
        problem = "anisotropy";
    return problem == nullptr;
}

} // namespace Ro3
