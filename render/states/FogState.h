#pragma once
// Fog: range, density, colour, density function and whether it is applied per
// vertex or per pixel.
#include "render/states/GlobalState.h"

#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class FogState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 37;

    enum : int32_t { DF_LINEAR = 0, DF_EXP = 1, DF_EXPSQR = 2 };
    // Per vertex is the fastest, per pixel the nicest.
    enum : int32_t { AF_PER_VERTEX = 0, AF_PER_PIXEL = 1 };

    // The seven fields in their order, for code that builds a fog.
    struct Description {
        bool enabled;
        float start;
        float end;
        float density;
        ColorRGBA color;
        int32_t densityFunction;
        int32_t applyFunction;
    };

    // The defaults, which the type's default state has too.
    FogState();
    explicit FogState(const Description& description);
    ~FogState() override;

    int32_t GetStateType() const override { return FOG; }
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

    bool Enabled;
    float Start;
    float End;
    float Density;
    ColorRGBA Color;
    int32_t DensityFunction;
    int32_t ApplyFunction;
};

} // namespace Ro3
