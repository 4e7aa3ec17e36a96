#include "render/ShaderEffect.h"

#include "core/objects/Stream.h"
#include "render/shaders/Shader.h"
#include "support/ObjectFileBytes.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <vector>

namespace ShaderEffectTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(ShaderEffect, StartsWithoutShadersAndClonesThemCounted)
{
    Ptr<ShaderEffect> effect(new ShaderEffect());
    EXPECT_EQ(effect->GetVertexShader(), nullptr);
    EXPECT_EQ(effect->GetPixelShader(), nullptr);

    Ptr<VertexShader> vertex(new VertexShader());
    Ptr<PixelShader> pixel(new PixelShader());
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);
    Ptr<Effect> clone = effect->Clone();
    ASSERT_TRUE(clone);
    ASSERT_TRUE(clone->IsExactly(ShaderEffect::TYPE));
    auto* shaderClone = static_cast<ShaderEffect*>(clone.Get());
    EXPECT_EQ(shaderClone->GetVertexShader(), vertex.Get());
    EXPECT_EQ(shaderClone->GetPixelShader(), pixel.Get());
    // Held by the effect and its clone, and by this test.
    EXPECT_EQ(vertex->GetReferenceCount(), 3);
}

// A shader effect whose shader references name the given records, and one
// record of another class.
std::vector<uint8_t> EffectFile(uint32_t vertexId, uint32_t pixelId)
{
    ObjectFileBytes bytes;
    bytes.Header(1, 10);
    bytes.I32(0); // no size fields
    bytes.I32(0); // no external references
    bytes.I32(0); // no class definitions
    bytes.Str("Top Level");
    bytes.Str("Ro3.ShaderEffect");
    bytes.U32(10);
    bytes.Str("shaded");
    bytes.I32(0); // no controllers
    bytes.U32(0); // RGB colours
    bytes.U32(0); // RGBA colours
    bytes.I32(0); // no textures
    bytes.I32(0); // no coordinate arrays
    bytes.U32(vertexId);
    bytes.U32(pixelId);
    bytes.I32(0);
    bytes.Str("Ro3.SceneObject");
    bytes.U32(20);
    bytes.Str("plain");
    bytes.I32(0);
    bytes.I32(0);
    bytes.Str("Ro3.PixelShader");
    bytes.U32(30);
    bytes.Str("pixel");
    bytes.I32(0);
    bytes.I32(1); // pixel kind
    bytes.I32(0); // no constants
    bytes.I32(0);
    return bytes.data;
}

TEST(ShaderEffect, ObjectsOfNoShaderClassAreRefusedWhenLinked)
{
    struct Case {
        const char* label;
        uint32_t vertexId;
        uint32_t pixelId;
        bool refused;
        bool pixelLinked;
    };
    const Case cases[] = {{"a plain scene object", 0, 20, true, false},
                          {"a pixel shader", 0, 30, false, true},
                          {"a pixel shader in the vertex slot", 30, 20, true, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        LogCapture log;
        Ptr<Object> loaded = LoadOne(EffectFile(test.vertexId, test.pixelId));
        ShaderEffect* copy = As<ShaderEffect>(loaded);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetPixelShader() != nullptr, test.pixelLinked);
        EXPECT_EQ(log.Contains("ShaderEffect::Link: object 'plain' is a Ro3.SceneObject, not a shader"),
                  test.refused);
        if (test.vertexId != 0) {
            // Any shader kind fits either slot: the record does not say which.
            ASSERT_NE(copy->GetVertexShader(), nullptr);
            EXPECT_EQ(copy->GetVertexShader()->GetShaderKind(), Shader::KIND_PIXEL);
        }
    }
}

} // namespace ShaderEffectTestLocal
