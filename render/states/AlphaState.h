#pragma once
// Alpha blending with a source and a destination factor, and the alpha test
// against a reference value.
#include "render/states/GlobalState.h"

#include <cstdint>

namespace Ro3 {

class AlphaState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 18;

    // Source-blend factors.
    enum : int32_t {
        SBF_ZERO = 0,
        SBF_ONE = 1,
        SBF_DST_COLOR = 2,
        SBF_ONE_MINUS_DST_COLOR = 3,
        SBF_SRC_ALPHA = 4,
        SBF_ONE_MINUS_SRC_ALPHA = 5,
        SBF_DST_ALPHA = 6,
        SBF_ONE_MINUS_DST_ALPHA = 7,
        SBF_SRC_ALPHA_SATURATE = 8,
        SBF_CONSTANT_COLOR = 9,
        SBF_ONE_MINUS_CONSTANT_COLOR = 10,
        SBF_CONSTANT_ALPHA = 11,
        SBF_ONE_MINUS_CONSTANT_ALPHA = 12
    };
    // Destination-blend factors.
    enum : int32_t {
        DBF_ZERO = 0,
        DBF_ONE = 1,
        DBF_SRC_COLOR = 2,
        DBF_ONE_MINUS_SRC_COLOR = 3,
        DBF_SRC_ALPHA = 4,
        DBF_ONE_MINUS_SRC_ALPHA = 5,
        DBF_DST_ALPHA = 6,
        DBF_ONE_MINUS_DST_ALPHA = 7,
        DBF_CONSTANT_COLOR = 8,
        DBF_ONE_MINUS_CONSTANT_COLOR = 9,
        DBF_CONSTANT_ALPHA = 10,
        DBF_ONE_MINUS_CONSTANT_ALPHA = 11
    };

    // The defaults, which the type's default state has too.
    AlphaState();
    AlphaState(bool blendEnabled, int32_t srcBlend, int32_t dstBlend, bool testEnabled, int32_t test, float reference);
    ~AlphaState() override;

    int32_t GetStateType() const override { return ALPHA; }
    bool IsEqual(const GlobalState* other) const override;

    // Record after the scene-object part: the fields in their order (bools one
    // byte, numbers four, colours four floats).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    // The start-up initialiser and exit-time terminator of the type's default state.
    static void InitializeDefault();
    static void TerminateDefault();

    bool BlendEnabled;
    // Source-blend factor.
    int32_t SrcBlend;
    // Destination-blend factor.
    int32_t DstBlend;
    bool TestEnabled;
    // Compare function of the alpha test.
    int32_t Test;
    // Alpha test reference.
    float Reference;
};

} // namespace Ro3
