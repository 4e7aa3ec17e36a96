// The renderer's fixed tables and texts: colour packing, error and
// frame-buffer texts, the range-checked state tables, the hardware level,
// effect support and the spot cut-off.
#include "core/system/LogCategories.h"
#include "render/LockableEffect.h"
#include "render/opengl/GlTestContext.h"
#include "render/opengl/OpenGLExtensions.h"
#include "render/opengl/OpenGLRenderer.h"
#include "render/opengl/OpenGLTables.h"
#include "render/shaders/ShaderProgramDef.h"
#include "render/textures/LTexture.h"
#include "support/LogCapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace OpenGLTablesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Checks the renderer's mappings from words and codes to OpenGL values and texts, mostly as rows
// of input and expected result run through one loop. The text lookups and the tables are static
// and need no context; the other checks open a GlTestContext and ask its renderer or OpenGL
// itself. The logged flags of OpenGLTables and the records of OpenGLExtensions are static and
// outlive a single check. A test that depends on them therefore resets them first, and one that
// replaces them loads the real ones again at its end.
TEST(OpenGLRendererTables, PackColorTruncatesEachChannelRedLowest)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    };
    // Each channel is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, and
    // 0.999 gives 254.7 and so 0xFE. Red lands in the lowest byte and alpha in the highest, so
    // 0.2, 0.4, 0.6, 0.8 become 0x33, 0x66, 0x99, 0xCC and pack to 0xCC996633.
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFF007FFFu},
        {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
        {0.2f, 0.4f, 0.6f, 0.8f, 0xCC996633u},
        {1.0f / 255.0f, 0.999f, 0.0f, 0.5f, 0x7F00FE01u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gl.renderer->PackColor(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g;
        const ColorRGBA back = gl.renderer->UnpackColor(c.packed);
        // Compared with the packed byte instead of the input, because the cut loses the fraction.
        // Of the unpacked channels only red is looked at.
        EXPECT_NEAR(back.r * 255.0f, static_cast<float>(c.packed & 0xFF), 0.01f);
    }
    // The packed order is already the one wanted here, so the conversion has to return its
    // argument unchanged.
    EXPECT_EQ(gl.renderer->ConvertColorOrder(0x12345678u), 0x12345678u);
}

TEST(OpenGLRendererTables, ErrorsAreLoggedWithTheirTextAndLabel)
{
    struct Case {
        uint32_t code;
        const char* text;
    };
    // The last row is a code outside the named ones and has to take the fallback text.
    const Case cases[] = {
        {0x0500, "GL_INVALID_ENUM"},         {0x0501, "GL_INVALID_VALUE"},
        {0x0502, "GL_INVALID_OPERATION"},    {0x0503, "GL_STACK_OVERFLOW"},
        {0x0504, "GL_STACK_UNDERFLOW"},      {0x0505, "GL_OUT_OF_MEMORY"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION_EXT"}, {0x0507, "unknown error"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(OpenGLRenderer::GetErrorText(c.code), c.text);

    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    LogCapture log;
    // With no error pending, the call returns false and logs nothing. It also makes sure that the
    // error found next comes from the glEnable below.
    EXPECT_FALSE(OpenGLRenderer::CheckGLError("Test::Nothing"));
    // Not a capability that glEnable knows, so OpenGL records GL_INVALID_ENUM and changes nothing
    // else.
    glEnable(0x7FFF);
    EXPECT_TRUE(OpenGLRenderer::CheckGLError("Test::Label"));
    EXPECT_TRUE(log.Contains("Test::Label, GL_INVALID_ENUM"));
    EXPECT_FALSE(log.Contains("Test::Nothing"));
}

TEST(OpenGLRendererTables, FrameBufferStatusesHaveTheirTexts)
{
    struct Case {
        uint32_t status;
        const char* text;
    };
    const Case cases[] = {
        {0x8CD6, "INCOMPLETE_ATTACHMENTS"},        {0x8CD7, "INCOMPLETE_MISSING_ATTACHMENT"},
        {0x8CD8, "INCOMPLETE_DUPLICATE_ATTACHMENT"}, {0x8CD9, "INCOMPLETE_DIMENSIONS"},
        {0x8CDA, "INCOMPLETE_FORMATS"},            {0x8CDB, "INCOMPLETE_DRAW_BUFFER"},
        {0x8CDC, "INCOMPLETE_READ_BUFFER"},        {0x8CDD, "UNSUPPORTED"},
        {0x8CDE, "STATUS_ERROR"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(OpenGLRenderer::GetFrameBufferStatusText(c.status), c.text);
    // 0x8CD5 is OpenGL's status for a complete frame buffer. It yields a null pointer instead of a
    // text, so code that prints the result has to check it first.
    EXPECT_EQ(OpenGLRenderer::GetFrameBufferStatusText(0x8CD5), nullptr);
}

// A word outside its table takes the table's default and is logged once per table.
TEST(OpenGLRendererTables, WordsOutsideTheirTablesTakeTheDefaultLoggedOnce)
{
    // The flags are kept per table beyond one test. Without the reset, an earlier miss in the same
    // process would make the first HasLogged check fail and suppress the line expected below.
    OpenGLTables::ResetLogged();
    LogCapture log(gLogRenderer);
    struct Case {
        int32_t table;
        int32_t inside;
        uint32_t value;
    };
    // The second number of each row is the last valid index of its table. It serves twice: for the
    // value found there and, plus one, for the table's size. A table that grows needs its row
    // changed.
    const Case cases[] = {
        {OpenGLTables::APPLY_MODE, 5, GL_COMBINE},       {OpenGLTables::COMPARE, 7, GL_ALWAYS},
        {OpenGLTables::SOURCE_BLEND, 12, GL_ONE_MINUS_CONSTANT_ALPHA},
        {OpenGLTables::DESTINATION_BLEND, 11, GL_ONE_MINUS_CONSTANT_ALPHA},
        {OpenGLTables::STENCIL_OPERATION, 5, GL_INVERT}, {OpenGLTables::WRAP, 3, GL_CLAMP_TO_EDGE},
        {OpenGLTables::MIN_FILTER, 6, GL_LINEAR_MIPMAP_LINEAR}, {OpenGLTables::PRIMITIVE, 4, GL_TRIANGLES},
        {OpenGLTables::COMBINE_SCALE, 2, 4},              {OpenGLTables::FOG_MODE, 2, GL_EXP2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenGLTables::Map(c.table, c.inside), c.value) << OpenGLTables::GetName(c.table);
        // Asked after a valid lookup and before the first miss, which shows that a word inside the
        // table sets no flag.
        EXPECT_FALSE(OpenGLTables::HasLogged(c.table));
        const int32_t size = OpenGLTables::GetSize(c.table);
        EXPECT_EQ(size, c.inside + 1);
        // The order of the three misses matters, since only the first is logged. For COMPARE the
        // size is 8, so the line names 8, and the later -1 and 1 << 30 take the default silently.
        EXPECT_EQ(OpenGLTables::Map(c.table, size), OpenGLTables::GetDefault(c.table));
        EXPECT_EQ(OpenGLTables::Map(c.table, -1), OpenGLTables::GetDefault(c.table));
        EXPECT_EQ(OpenGLTables::Map(c.table, 1 << 30), OpenGLTables::GetDefault(c.table));
        EXPECT_TRUE(OpenGLTables::HasLogged(c.table));
        const std::string line = std::string(OpenGLTables::GetName(c.table)) + " " + std::to_string(size) +
                                 " is outside its table";
        EXPECT_EQ(log.Count(line), 1) << line;
        // The -1 came second, after the table had been marked as logged, so it must not have a
        // line of its own.
        EXPECT_EQ(log.Count(std::string(OpenGLTables::GetName(c.table)) + " -1 is outside"), 0);
    }
    // An unknown format falls back to the entry of format 1.
    EXPECT_EQ(OpenGLTables::Format(99).pixelFormat, OpenGLTables::Format(1).pixelFormat);
    // The factor does not simply rise with the setting: 2 gives the full 1.0, while 3 gives 0.5.
    EXPECT_FLOAT_EQ(OpenGLTables::AnisotropyFactor(0), 0.2f);
    EXPECT_FLOAT_EQ(OpenGLTables::AnisotropyFactor(2), 1.0f);
    EXPECT_FLOAT_EQ(OpenGLTables::AnisotropyFactor(3), 0.5f);
}

TEST(OpenGLRendererTables, SpotCutOffIsTheHalfAngleInDegrees)
{
    // The angle is measured from the axis to the edge of the cone, as OpenGL's cut-off is, so
    // radians become degrees without halving or doubling.
    EXPECT_FLOAT_EQ(OpenGLRenderer::SpotCutoffDegrees(3.14159265f / 4.0f), 45.0f);
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<Light> spot(new Light(Light::LT_SPOT));
    spot->Angle = 3.14159265f / 4.0f;
    spot->Exponent = 2.0f;
    // The second argument chooses the OpenGL light, so 2 is read back from GL_LIGHT2.
    gl.renderer->EnableLight(7, 2, spot.Get());
    GLfloat cutoff = 0.0f;
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_NEAR(cutoff, 45.0f, 1e-3f);
    // OpenGL uses the cut-off 180 for a light without a cone. The variable still holds about 45
    // from the spot light, so a read that wrote nothing would be noticed.
    Ptr<Light> point(new Light(Light::LT_POINT));
    gl.renderer->EnableLight(7, 3, point.Get());
    glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 180.0f);
    gl.renderer->DisableLight(2, spot.Get());
    gl.renderer->DisableLight(3, point.Get());
}

// llvmpipe offers OpenGL 2.0 and more with enough texture units: advanced,
// and the version from the loaded records is 2.0.
TEST(OpenGLRendererTables, HardwareLevelAndVersionOnLlvmpipe)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    EXPECT_EQ(gl.renderer->GetHardwareLevel(), Renderer::LEVEL_ADVANCED);
    EXPECT_TRUE(gl.renderer->IsCombineAllowed());
    EXPECT_EQ(gl.renderer->GetVersionMajor(), 2);
    EXPECT_EQ(gl.renderer->GetVersionMinor(), 0);
    EXPECT_NE(gl.renderer->GetExtensionString().find("GL_ARB_multitexture"), std::string::npos);
    const Renderer::Capabilities& caps = gl.renderer->GetCapabilities();
    // The number of texture units depends on the driver, so it only has a lower bound; the number
    // of lights is expected to be exactly 8.
    EXPECT_GE(caps.textureUnits, 2);
    EXPECT_EQ(caps.maxLights, 8);
    EXPECT_TRUE(caps.renderTargets);
    EXPECT_TRUE(caps.occlusionQueries);
    EXPECT_EQ(Renderer::GetKind(), Renderer::KIND_OPENGL);
}

// The version and level follow the records that the driver's version text
// opens, whatever the context underneath offers.
TEST(OpenGLRendererTables, VersionAndHardwareLevelFollowTheLoadedRecords)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // Every case gets the same extensions, so a difference in level can only come from the version
    // text.
    const std::string all = "GL_ARB_multitexture GL_ARB_texture_env_add GL_ARB_vertex_program "
                            "GL_ARB_vertex_buffer_object GL_ARB_occlusion_query GL_EXT_framebuffer_object";
    // Any address that is not null makes an entry point look found. It is no function, so nothing
    // that would call a loaded entry point may run until the real records are back.
    static char storage[1];
    const OpenGLExtensions::Resolver fake = [](const char*) { return static_cast<void*>(storage); };
    struct Case {
        const char* version;
        int32_t major, minor, level;
        bool combine;
    };
    // Two thresholds show here: 2.0 is needed for the advanced level, and 1.3 for the basic level
    // and for combining. Version 1.5 stays basic even with all the extensions listed.
    const Case cases[] = {
        {"2.0", 2, 0, Renderer::LEVEL_ADVANCED, true},
        {"1.5", 1, 5, Renderer::LEVEL_BASIC, true},
        {"1.4", 1, 4, Renderer::LEVEL_BASIC, true},
        {"1.3", 1, 3, Renderer::LEVEL_BASIC, true},
        {"1.2", 1, 2, Renderer::LEVEL_PROBLEMATIC, false},
        {"1.1", 1, 1, Renderer::LEVEL_PROBLEMATIC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        OpenGLExtensions::LoadGLExtensions(c.version, all, fake);
        EXPECT_EQ(gl.renderer->GetVersionMajor(), c.major);
        EXPECT_EQ(gl.renderer->GetVersionMinor(), c.minor);
        // Asks for combining again in each round, so the answer does not depend on the round
        // before. For 1.2 and 1.1 it stays off although it was asked for.
        gl.renderer->SetCombineAllowed(true);
        EXPECT_EQ(gl.renderer->GetHardwareLevel(), c.level);
        EXPECT_EQ(gl.renderer->IsCombineAllowed(), c.combine);
    }
    // The context's own records again, for the rest of the run.
    OpenGLExtensions::LoadGLExtensions();
    // The last round ended with combining off, so it is requested again once the real records are
    // loaded.
    gl.renderer->SetCombineAllowed(true);
    EXPECT_EQ(gl.renderer->GetHardwareLevel(), Renderer::LEVEL_ADVANCED);
}

TEST(OpenGLRendererTables, EffectSupportRefusals)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // Taken from the driver, so that the two effects below lie exactly at the limit and one above
    // it.
    const int32_t units = gl.renderer->GetCapabilities().textureUnits;
    LogCapture log;
    Ptr<LockableEffect> disabled(new LockableEffect());
    // The effect has no textures or shader that could be refused, so the switch alone decides.
    disabled->SetEnabled(false);
    EXPECT_FALSE(gl.renderer->CheckEffectSupport(disabled.Get()));
    EXPECT_FALSE(gl.renderer->CheckEffectSupport(nullptr));

    Ptr<LockableEffect> fits(new LockableEffect());
    for (int32_t i = 0; i < units; ++i)
        fits->AppendTexture(new LTexture());
    EXPECT_TRUE(gl.renderer->CheckEffectSupport(fits.Get()));

    Ptr<LockableEffect> tooMany(new LockableEffect());
    tooMany->SetName("many");
    // The <= appends one texture more than there are units.
    for (int32_t i = 0; i <= units; ++i)
        tooMany->AppendTexture(new LTexture());
    EXPECT_FALSE(gl.renderer->CheckEffectSupport(tooMany.Get()));
    EXPECT_TRUE(log.Contains("OpenGLRenderer: lockable effect 'many' not supported (not enough texture units)"));

    // With shaders switched off an effect with a shader is refused silently.
    Ptr<LockableEffect> shaded(new LockableEffect(nullptr, new ShaderProgramDef()));
    // Accepted while shaders are on, which ties the later refusal to the switch and not to the
    // effect.
    EXPECT_TRUE(gl.renderer->CheckEffectSupport(shaded.Get()));
    gl.renderer->SetShadersEnabled(false);
    // Drops the line about the effect 'many'; otherwise the count of 0 below could not hold.
    log.Clear();
    EXPECT_FALSE(gl.renderer->CheckEffectSupport(shaded.Get()));
    EXPECT_EQ(log.LineCount(), 0u);
}

} // namespace OpenGLTablesTestLocal
