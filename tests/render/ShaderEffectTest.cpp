#include "render/ShaderEffect.h"

#include "core/objects/Stream.h"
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

    Ptr<SceneObject> vertex(new SceneObject());
    Ptr<SceneObject> pixel(new SceneObject());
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

TEST(ShaderEffect, ObjectsOfNoShaderClassAreRefusedWhenLinked)
{
    Ptr<ShaderEffect> effect(new ShaderEffect());
    effect->SetName("shaded");
    Ptr<SceneObject> notAShader(new SceneObject());
    notAShader->SetName("plain");
    effect->SetPixelShader(notAShader);
    Stream saving;
    const std::vector<uint8_t> bytes = SaveObjects({effect.Get()}, saving);
    // The referenced object is saved with the effect.
    EXPECT_EQ(saving.GetOrderedQuantity(), 2);

    LogCapture log;
    Ptr<Object> loaded = LoadOne(bytes);
    ShaderEffect* copy = As<ShaderEffect>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVertexShader(), nullptr);
    EXPECT_EQ(copy->GetPixelShader(), nullptr);
    EXPECT_TRUE(log.Contains("ShaderEffect::Link: object 'plain' is a Ro3.SceneObject, not a shader"));
}

} // namespace ShaderEffectTestLocal
