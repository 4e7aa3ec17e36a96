#pragma once
// Back-face culling: which face is the front (by winding) and which face is
// culled.
#include "render/states/GlobalState.h"

#include <cstdint>

namespace Ro3 {

class CullState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 9;

    enum : int32_t { FT_CCW = 0, FT_CW = 1 };
    enum : int32_t { CT_FRONT = 0, CT_BACK = 1 };

    // The defaults, which the type's default state has too.
    CullState();
    CullState(bool enabled, int32_t frontFace, int32_t cullFace);
    ~CullState() override;

    int32_t GetStateType() const override { return CULL; }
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
    // Winding of the front face.
    int32_t FrontFace;
    // Face that is culled.
    int32_t CullFace;
};

} // namespace Ro3
