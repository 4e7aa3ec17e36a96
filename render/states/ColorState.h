#pragma once
// A constant colour that, when enabled, lights the geometry as its ambient and
// diffuse material colour.
#include "render/states/GlobalState.h"

#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class ColorState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 17;

    // The defaults, which the type's default state has too.
    ColorState();
    ColorState(const ColorRGBA& color, bool enabled);
    ~ColorState() override;

    int32_t GetStateType() const override { return COLOR; }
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

    ColorRGBA Color;
    bool Enabled;
};

} // namespace Ro3
