#pragma once
// How a texture's colour is combined with the incoming colour on its texture
// unit: the apply mode, the constant blend colour and, for the combine mode,
// sixteen words choosing the functions, sources, operands and scales. The
// hash is a quick key over the mode and the combine words; equal blocks have
// equal hashes, but equal hashes do not make equal blocks, so comparisons go
// by the fields.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class BlendParams {
public:
    enum ApplyModes : int32_t {
        AM_REPLACE = 0,
        AM_DECAL = 1,
        AM_MODULATE = 2,
        AM_BLEND = 3,
        AM_ADD = 4,
        AM_COMBINE = 5,
        AM_QUANTITY = 6
    };
    // The combine words in their stored order.
    enum CombineWords : int32_t {
        CW_RGB_FUNCTION = 0,
        CW_ALPHA_FUNCTION = 1,
        CW_RGB_SOURCE0 = 2,
        CW_ALPHA_SOURCE0 = 5,
        CW_RGB_OPERAND0 = 8,
        CW_ALPHA_OPERAND0 = 11,
        CW_RGB_SCALE = 14,
        CW_ALPHA_SCALE = 15,
        COMBINE_QUANTITY = 16
    };
    enum CombineFunctions : int32_t {
        CF_REPLACE = 0,
        CF_MODULATE = 1,
        CF_ADD = 2,
        CF_ADD_SIGNED = 3,
        CF_SUBTRACT = 4,
        CF_INTERPOLATE = 5,
        CF_DOT3_RGB = 6,
        CF_DOT3_RGBA = 7,
        CF_QUANTITY = 8
    };
    enum CombineSources : int32_t { CS_TEXTURE = 0, CS_PRIMARY_COLOR = 1, CS_CONSTANT = 2, CS_PREVIOUS = 3, CS_QUANTITY = 4 };
    enum CombineOperands : int32_t {
        CO_SRC_COLOR = 0,
        CO_ONE_MINUS_SRC_COLOR = 1,
        CO_SRC_ALPHA = 2,
        CO_ONE_MINUS_SRC_ALPHA = 3,
        CO_QUANTITY = 4
    };
    enum CombineScales : int32_t { CSC_ONE = 0, CSC_TWO = 1, CSC_FOUR = 2, CSC_QUANTITY = 3 };
    // GetDifferences: [0] apply mode, [1] blend colour, [2]..[17] combine
    // word 0..15, [18] any combine word.
    static constexpr int32_t DIFFERENCE_QUANTITY = 19;
    static constexpr int32_t DIFF_APPLY_MODE = 0;
    static constexpr int32_t DIFF_BLEND_COLOR = 1;
    static constexpr int32_t DIFF_COMBINE0 = 2;
    static constexpr int32_t DIFF_ANY_COMBINE = 18;
    // The stored record: apply mode, four colour floats, sixteen words.
    static constexpr int32_t RECORD_BYTES = 4 + 16 + 4 * COMBINE_QUANTITY;

    // Replace mode, colour (0, 0, 0, 1), every combine word 0 but the three
    // alpha operands, which are source alpha; the hash computed.
    BlendParams();

    // The wrapping sum of the mode and the combine words weighted by the
    // primes 2 to 53, sign-extended; stored in Hash and answered.
    int64_t ComputeHash();
    // One flag per difference to the previous block; all set without one.
    void GetDifferences(const BlendParams* previous, bool flags[DIFFERENCE_QUANTITY]) const;
    // The mode and the combine words equal (the fields the hash covers).
    bool HasSameCombination(const BlendParams& other) const;
    // Every word inside its table; otherwise false with what is wrong in
    // problem (a static text).
    bool IsValid(const char*& problem) const;

    int32_t ApplyMode;
    ColorRGBA BlendColor;
    int32_t Combine[COMBINE_QUANTITY];
    int64_t Hash;
};

} // namespace Ro3
