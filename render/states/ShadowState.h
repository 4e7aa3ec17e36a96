#pragma once
// Two shadow flags, stored and compared; no renderer applies them.
#include "render/states/GlobalState.h"

#include <cstdint>

namespace Ro3 {

class ShadowState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 2;

    // The defaults, which the type's default state has too.
    ShadowState();
    ~ShadowState() override;

    int32_t GetStateType() const override { return SHADOW; }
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

    bool FirstFlag;
    bool SecondFlag;
};

} // namespace Ro3
