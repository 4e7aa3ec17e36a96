#pragma once
// How a texture is sampled: the correction hint, the wraps, the filters, how
// its coordinates are generated, the border colour, the level-of-detail bias
// and the anisotropy level. The hash is a quick key over all of them; equal
// blocks have equal hashes, but equal hashes do not make equal blocks, so
// comparisons go by the fields.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class TexParams {
public:
    enum CorrectionHints : int32_t { CH_FASTEST = 0, CH_NICEST = 1, CH_QUANTITY = 2 };
    enum WrapModes : int32_t {
        WM_CLAMP = 0,
        WM_REPEAT = 1,
        WM_CLAMP_TO_BORDER = 2,
        WM_CLAMP_TO_EDGE = 3,
        WM_QUANTITY = 4
    };
    enum MagFilters : int32_t { MG_NEAREST = 0, MG_LINEAR = 1, MG_QUANTITY = 2 };
    enum MinFilters : int32_t {
        MN_NEAREST = 0,
        MN_LINEAR = 1,
        MN_NEAREST_NEAREST = 2,
        MN_NEAREST_LINEAR = 3,
        MN_LINEAR_NEAREST = 4,
        MN_LINEAR_LINEAR = 5,
        MN_ANISOTROPIC = 6,
        MN_QUANTITY = 7
    };
    // 4 has no set-up of its own in the renderers.
    enum TexGenModes : int32_t {
        TG_NONE = 0,
        TG_SPHERE_MAP = 1,
        TG_PROJECTOR = 2,
        TG_GROUND_PLANE = 3,
        TG_RESERVED = 4,
        TG_OBJECT_PLANES = 5,
        TG_QUANTITY = 6
    };
    // The renderer uses 0.2, 0.5 or 1.0 of the card's maximum.
    enum AnisotropyLevels : int32_t { AN_LOW = 0, AN_MEDIUM = 1, AN_HIGH = 2, AN_QUANTITY = 3 };
    // GetDifferences: [0]..[5] correction hint, wrap s, wrap t, mag filter,
    // min filter, generation mode; [6] border colour; [7] bias; [8] anisotropy.
    static constexpr int32_t DIFFERENCE_QUANTITY = 9;
    static constexpr int32_t DIFF_CORRECTION_HINT = 0;
    static constexpr int32_t DIFF_WRAP_S = 1;
    static constexpr int32_t DIFF_WRAP_T = 2;
    static constexpr int32_t DIFF_MAG_FILTER = 3;
    static constexpr int32_t DIFF_MIN_FILTER = 4;
    static constexpr int32_t DIFF_TEX_GEN_MODE = 5;
    static constexpr int32_t DIFF_BORDER_COLOR = 6;
    static constexpr int32_t DIFF_LOD_BIAS = 7;
    static constexpr int32_t DIFF_ANISOTROPY = 8;
    // A border colour of -1 in every channel: the texture has none.
    static const ColorRGBA NO_BORDER_COLOR;

    // Nicest, clamp to edge both ways, linear magnification, trilinear
    // minification, the unit's own coordinates, a white border, no bias,
    // medium anisotropy; the hash computed.
    TexParams();

    // Low 32 bits: the wrapping sum of the words weighted by 1, 2, 3, 5, 7,
    // 11, 13 (the border colour packed red-lowest), 19 (anisotropy), minus
    // trunc(-17 * bias); high 32 bits 0. Stored in Hash and answered.
    int64_t ComputeHash();
    // One flag per difference to the previous block; all set without one.
    void GetDifferences(const TexParams* previous, bool flags[DIFFERENCE_QUANTITY]) const;
    // Every field equal.
    bool HasSameFields(const TexParams& other) const;
    bool HasBorderColor() const { return BorderColor != NO_BORDER_COLOR; }
    // Every word inside its table; otherwise false with what is wrong in
    // problem (a static text). withAnisotropy: the word is part of the block.
    bool IsValid(const char*& problem, bool withAnisotropy = true) const;

    int32_t CorrectionHint;
    int32_t WrapS;
    int32_t WrapT;
    int32_t MagFilter;
    int32_t MinFilter;
    int32_t TexGenMode;
    ColorRGBA BorderColor;
    float LodBias;
    int32_t Anisotropy;
    int64_t Hash;
};

} // namespace Ro3
