#pragma once
// Material colours and shininess for lighting.
#include "render/states/GlobalState.h"

#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class MaterialState : public GlobalState {
    RO3_DECLARE_RTTI
public:
    // Bytes of the record after the scene-object part.
    static constexpr int32_t RECORD_BYTES = 68;

    // The four colours and the shininess, for code that builds a material.
    struct Description {
        ColorRGBA emissive;
        ColorRGBA ambient;
        ColorRGBA diffuse;
        ColorRGBA specular;
        float shininess;
    };

    // The defaults, which the type's default state has too.
    MaterialState();
    explicit MaterialState(const Description& description);
    ~MaterialState() override;

    int32_t GetStateType() const override { return MATERIAL; }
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

    ColorRGBA Emissive;
    ColorRGBA Ambient;
    ColorRGBA Diffuse;
    ColorRGBA Specular;
    float Shininess;
};

} // namespace Ro3
