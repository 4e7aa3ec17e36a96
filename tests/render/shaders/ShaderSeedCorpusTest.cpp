// Shader records join the object-file fuzz target's seeds: a scene-file
// effect with every older shader kind and its constants, and lockable effects
// carrying an effect-file and a program-pair definition, all as our writer
// makes them. The committed seed must still be what the writer makes;
// RO3_WRITE_FUZZ_SEEDS rewrites it.
#include "render/LockableEffect.h"
#include "render/ShaderEffect.h"
#include "render/shaders/Shader.h"
#include "render/shaders/ShaderConstant.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderProgramDef.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace ShaderSeedCorpusTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Builds the objects in a fixed order with fixed values, because the result is compared with a
// committed file. The definitions are never bound here, so the shader files they name need not
// exist.
std::vector<uint8_t> ShaderSeed()
{
    Ptr<ShaderConstant> constant(new ShaderConstant());
    constant->SetName("tint");
    constant->SetRegister(4);
    constant->SetRegisterCount(2);
    // Two registers of four floats make eight values, from 0 to 0.875. Multiples of 0.125 are
    // exact in binary, so no rounding enters the saved bytes.
    for (int32_t i = 0; i < 8; ++i)
        constant->GetData()[i] = 0.125f * static_cast<float>(i);

    Ptr<VertexShader> vertex(new VertexShader());
    vertex->SetName("vertex");
    vertex->AddConstant(constant);
    vertex->AddLink(0, constant);
    // Index 1 is skipped and link 2 has no constant, so the seed also covers a gap and a null
    // reference.
    vertex->AddLink(2, nullptr);
    Ptr<PixelShader> pixel(new PixelShader());
    pixel->SetName("pixel");
    Ptr<SkinningShader> skinning(new SkinningShader());
    skinning->SetName("skinning");
    // The pixel shader is used again by the scene effect below, which puts a shared object into
    // the seed.
    skinning->SetLinkedObject(pixel);

    Ptr<ShaderEffect> sceneEffect(new ShaderEffect());
    sceneEffect->SetName("shaded");
    sceneEffect->SetVertexShader(vertex);
    sceneEffect->SetPixelShader(pixel);

    Ptr<ShaderEffectDef> effectDefinition(new ShaderEffectDef("water.fx", "water.txt", true, "water"));
    effectDefinition->SetName("water");
    effectDefinition->SetTextureName(0, "base");
    effectDefinition->SetTextureName(1, "bump");
    Ptr<LockableEffect> watery(new LockableEffect(nullptr, effectDefinition));
    watery->SetName("watery");
    Ptr<ShaderProgramDef> programDefinition(new ShaderProgramDef("skin.vp", "skin.fp", "skin.txt", false, "skin"));
    Ptr<LockableEffect> skinned(new LockableEffect(nullptr, programDefinition));
    skinned->SetName("skinned");
    // The test picks objects by this order: index 0 is the scene effect and index 2 the effect
    // named "watery".
    return SaveObjects({sceneEffect.Get(), skinning.Get(), watery.Get(), skinned.Get()});
}

TEST(ShaderSeedCorpus, TheShaderSeedIsWhatTheWriterMakesAndLoadsBack)
{
    const std::vector<uint8_t> bytes = ShaderSeed();
    ExpectSeedLoadsAndLinks("shaders.wmof", bytes);
    LoadedObjects loaded = LoadObjects(bytes);
    ASSERT_TRUE(loaded.linked);
    ASSERT_EQ(loaded.topLevel.size(), 4u);
    ShaderEffect* sceneEffect = As<ShaderEffect>(loaded.topLevel[0]);
    ASSERT_NE(sceneEffect, nullptr);
    ASSERT_NE(sceneEffect->GetVertexShader(), nullptr);
    ASSERT_EQ(sceneEffect->GetVertexShader()->GetConstantCount(), 1);
    EXPECT_EQ(sceneEffect->GetVertexShader()->GetConstant(0)->GetRegisterCount(), 2);
    LockableEffect* watery = As<LockableEffect>(loaded.topLevel[2]);
    ASSERT_NE(watery, nullptr);
    ASSERT_NE(watery->GetShaderDef(), nullptr);
    EXPECT_TRUE(watery->GetShaderDef()->IsExactly(ShaderEffectDef::TYPE));
    // Kept last on purpose of order: a failed ASSERT above returns from the test, so bytes that
    // break those checks do not reach the step that may rewrite the seed.
    CompareOrRewriteSeed("objectfile_fuzz", "shaders.wmof", bytes);
}

} // namespace ShaderSeedCorpusTestLocal
