/*
 * Saves shader constants, shaders and shader effects to bytes, loads them back and compares the
 * copies with what was set. SaveOne and LoadOne do the round trip, and As turns the loaded base
 * pointer into the expected type, giving null on a mismatch, so it is asserted before use. One
 * test instead damages the saved bytes, using FindWord to locate the field to overwrite. The
 * skinning shader is also checked against the renderer kind current at run time, so its expected
 * values differ between platforms.
 */
#include "render/shaders/Shader.h"

#include "core/objects/Stream.h"
#include "render/Renderer.h"
#include "render/ShaderEffect.h"
#include "render/shaders/ShaderConstant.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ShaderTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// The position of the first four bytes equal to value, or npos.
size_t FindWord(const std::vector<uint8_t>& bytes, uint32_t value)
{
    // Adding 4 to i, rather than subtracting 4 from the size, keeps the unsigned arithmetic from
    // wrapping when fewer than four bytes are given; the loop then does not run at all.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &value, 4) == 0)
            return i;
    return std::string::npos;
}

TEST(ShaderConstant, StoresFourFloatsPerRegister)
{
    Ptr<ShaderConstant> constant(new ShaderConstant());
    EXPECT_EQ(constant->GetConstantType(), 23);
    EXPECT_EQ(constant->GetRegister(), -1);
    EXPECT_EQ(constant->GetThirdWord(), 0);
    EXPECT_EQ(constant->GetRegisterCount(), 0);

    constant->SetName("c");
    constant->SetRegister(4);
    constant->SetThirdWord(9);
    constant->SetRegisterCount(3);
    // Three registers of four floats make 12 values. Each is a multiple of one half, which a float
    // holds exactly, so the copy can be compared without a tolerance.
    for (int i = 0; i < 12; ++i)
        constant->GetData()[i] = static_cast<float>(i) + 0.5f;
    Stream stream;
    // Subtracting the base class size leaves the constant's own record: four 4-byte words, then 3
    // registers * 4 floats * 4 bytes = 48.
    EXPECT_EQ(constant->GetDiskUsed(stream) - constant->SceneObject::GetDiskUsed(stream), 16 + 48);

    Ptr<Object> loaded = LoadOne(SaveOne(constant.Get()));
    auto* copy = As<ShaderConstant>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetConstantType(), 23);
    EXPECT_EQ(copy->GetRegister(), 4);
    EXPECT_EQ(copy->GetThirdWord(), 9);
    ASSERT_EQ(copy->GetRegisterCount(), 3);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(copy->GetData()[i], static_cast<float>(i) + 0.5f) << i;
}

TEST(ShaderConstant, ARegisterCountBeyondTheRecordFailsTheLoad)
{
    Ptr<ShaderConstant> constant(new ShaderConstant());
    // The constant type doubles as a marker: a value unlikely to turn up elsewhere in the bytes,
    // so that the search lands on the start of the record.
    constant->SetConstantType(0x5EADC0DE);
    constant->SetRegisterCount(1);
    std::vector<uint8_t> bytes = SaveOne(constant.Get());
    const size_t type = FindWord(bytes, 0x5EADC0DE);
    ASSERT_NE(type, std::string::npos);
    // At 16 bytes per register this count asks for 0x100000000 bytes, which is 0 in 32 bits. A
    // size check done in 32-bit arithmetic would let it through.
    const uint32_t huge = 0x10000000;
    // The register count is the fourth word of the record, 12 bytes after the type.
    std::memcpy(bytes.data() + type + 12, &huge, 4);
    LogCapture log;
    Ptr<Object> loaded = LoadOne(bytes);
    EXPECT_TRUE(log.Contains("ShaderConstant register count 268435456 does not fit"));
    auto* copy = As<ShaderConstant>(loaded);
    // Either outcome is accepted: no object at all, or a constant left without registers.
    EXPECT_TRUE(copy == nullptr || copy->GetRegisterCount() == 0);
}

TEST(Shader, LegacyShaderRecordsRoundTripWithTheirLinks)
{
    Ptr<VertexShader> vertex(new VertexShader());
    vertex->SetName("vertex");
    Ptr<ShaderConstant> constant(new ShaderConstant());
    constant->SetName("constant");
    constant->SetRegisterCount(1);
    constant->GetData()[2] = 7.0f;
    vertex->AddConstant(constant.Get());
    Ptr<SceneObject> first(new SceneObject());
    first->SetName("first");
    Ptr<SceneObject> third(new SceneObject());
    third->SetName("third");
    // Slot 0 gets one link, slot 1 none and slot 2 two, so the counts and the order within a slot
    // are both visible after the load. The object "first" is linked from two slots on purpose.
    vertex->AddLink(0, first.Get());
    vertex->AddLink(2, third.Get());
    vertex->AddLink(2, first.Get());

    Ptr<Object> loaded = LoadOne(SaveOne(vertex.Get()));
    auto* copy = As<VertexShader>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetShaderKind(), Shader::KIND_VERTEX);
    ASSERT_EQ(copy->GetConstantCount(), 1);
    ASSERT_NE(copy->GetConstant(0), nullptr);
    EXPECT_EQ(copy->GetConstant(0)->GetData()[2], 7.0f);
    EXPECT_EQ(copy->GetLinkCount(0), 1);
    EXPECT_EQ(copy->GetLinkCount(1), 0);
    ASSERT_EQ(copy->GetLinkCount(2), 2);
    EXPECT_EQ(copy->GetLink(2, 0)->GetName(), String("third"));
    // Pointer equality shows that an object linked twice is loaded once and shared, not duplicated
    // for each link.
    EXPECT_EQ(copy->GetLink(2, 1), copy->GetLink(0, 0));
    EXPECT_EQ(copy->GetLink(3, 0), nullptr);

    Ptr<PixelShader> pixel(new PixelShader());
    Ptr<Object> loadedPixel = LoadOne(SaveOne(pixel.Get()));
    ASSERT_NE(As<PixelShader>(loadedPixel), nullptr);
    EXPECT_EQ(As<PixelShader>(loadedPixel)->GetShaderKind(), Shader::KIND_PIXEL);

    Ptr<SkinningShader> skinning(new SkinningShader());
    skinning->SetLinkedObject(first.Get());
    skinning->AddConstant(constant.Get());
    Ptr<Object> loadedSkinning = LoadOne(SaveOne(skinning.Get()));
    auto* skinningCopy = As<SkinningShader>(loadedSkinning);
    ASSERT_NE(skinningCopy, nullptr);
    ASSERT_NE(skinningCopy->GetLinkedObject(), nullptr);
    EXPECT_EQ(skinningCopy->GetLinkedObject()->GetName(), String("first"));
    EXPECT_EQ(skinningCopy->GetConstantCount(), 1);
}

TEST(SkinningShader, TakesTheWordsOfTheRendererKindAndTheOpenGlProgramHasItsInterface)
{
    Ptr<SkinningShader> skinning(new SkinningShader());
    const int32_t kind = Renderer::GetKind();
    // Before any renderer, the null renderer's words.
    const bool openGl = kind == Renderer::KIND_OPENGL;
    const bool direct3d = kind == Renderer::KIND_DX9;
    // The first five entries are the numbered words and the sixth is the further word.
    const std::vector<int32_t> expected = openGl     ? std::vector<int32_t>{3, 255, 57, 1, 10, 4}
                                          : direct3d ? std::vector<int32_t>{9, 255, 83, 1, 10, 4}
                                                     : std::vector<int32_t>{0, 0, 0, 0, 0, 0};
    // GetWord counts from 1 while the vector counts from 0, hence the shift by one.
    for (int32_t i = 1; i <= 5; ++i)
        EXPECT_EQ(skinning->GetWord(i), expected[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(skinning->GetFurtherWord(), expected[5]);
    // The program text is expected under OpenGL alone; with any other renderer kind, or none, it
    // is null.
    EXPECT_EQ(skinning->GetProgramText(), openGl ? SkinningShader::GetOpenGlProgram() : nullptr);

    const std::string program = SkinningShader::GetOpenGlProgram();
    for (const char* name : {"uniform mat4 mvp;", "uniform mat4 m;", "uniform vec4 bones[210];", "uniform vec3 ldir;",
                             "uniform vec4 mdiff;", "uniform vec4 ldiff;", "uniform vec4 to_eye;",
                             "uniform float mshin;", "uniform vec4 mspec;", "uniform vec4 lspec;",
                             "attribute vec4 blendWeight;"})
        EXPECT_NE(program.find(name), std::string::npos) << name;
}

TEST(ShaderEffect, LinksLegacyShadersOfEitherKind)
{
    Ptr<ShaderEffect> effect(new ShaderEffect());
    Ptr<VertexShader> vertex(new VertexShader());
    vertex->SetName("v");
    Ptr<PixelShader> pixel(new PixelShader());
    pixel->SetName("p");
    effect->SetVertexShader(vertex.Get());
    effect->SetPixelShader(pixel.Get());
    LogCapture log;
    Ptr<Object> loaded = LoadOne(SaveOne(effect.Get()));
    auto* copy = As<ShaderEffect>(loaded);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetVertexShader(), nullptr);
    ASSERT_NE(copy->GetPixelShader(), nullptr);
    // IsExactly rejects a base or sibling type, so each link must come back as the very class that
    // was saved.
    EXPECT_TRUE(copy->GetVertexShader()->IsExactly(VertexShader::TYPE));
    EXPECT_TRUE(copy->GetPixelShader()->IsExactly(PixelShader::TYPE));
    EXPECT_EQ(copy->GetPixelShader()->GetName(), String("p"));
    EXPECT_FALSE(log.Contains("not a shader"));
}

} // namespace ShaderTestLocal
