#pragma once
// Depth bias: a constant bias and a slope factor.
#include "render/states/GlobalState.h"

#include <cstdint>

namespace Ro3 {

class ZBiasState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 8;

    // The defaults, which the type's default state has too.
    ZBiasState();
    ~ZBiasState() override;

    int32_t GetStateType() const override { return ZBIAS; }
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

    float Bias;
    float SlopeFactor;
};

} // namespace Ro3
