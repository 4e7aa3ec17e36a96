#pragma once
// The stencil test with compare function, reference and mask, the three stencil
// operations, and stencil writes all or nothing.
#include "render/states/GlobalState.h"

#include <cstdint>

namespace Ro3 {

class StencilBufferState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 26;

    enum : int32_t { OT_KEEP = 0, OT_ZERO = 1, OT_REPLACE = 2, OT_INCREMENT = 3, OT_DECREMENT = 4, OT_INVERT = 5 };

    // The defaults, which the type's default state has too.
    StencilBufferState();
    StencilBufferState(bool enabled, bool writable, int32_t compare, uint32_t reference, uint32_t mask, int32_t onFail,
                       int32_t onZFail, int32_t onZPass);
    ~StencilBufferState() override;

    int32_t GetStateType() const override { return STENCILBUFFER; }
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
    // The write mask is all bits or none.
    bool Writable;
    int32_t Compare;
    uint32_t Reference;
    uint32_t Mask;
    // Operation when the stencil test fails.
    int32_t OnFail;
    // Operation when the depth test fails.
    int32_t OnZFail;
    // Operation when both pass.
    int32_t OnZPass;
};

} // namespace Ro3
