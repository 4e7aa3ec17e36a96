// The shader layer over the GLSL runtime on a real offscreen OpenGL context.
#include "render/shaders/CgContext.h"

#include "platform/gl/GlEntryPoints.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "platform/window/SdlWindow.h"
#include "render/RecordingRenderer.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/CgProgram.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace CgGlslTestLocal {

using namespace Ro3;
using Ro3Test::RecordingRenderer;

// Edge of the square target in pixels. Valid coordinates run from 0 to 15, and the middle of the
// clip space lies between columns 7 and 8.
constexpr int kSize = 16;

// The OpenGL 1.1 calls the draw needs.
struct DrawCalls {
    // The pointers are null until Load has run, so no drawing call may come before it.
    void (*ClearColor)(float, float, float, float) = nullptr;
    void (*Clear)(unsigned) = nullptr;
    void (*Viewport)(int, int, int, int) = nullptr;
    void (*Begin)(unsigned) = nullptr;
    void (*End)() = nullptr;
    void (*Vertex2f)(float, float) = nullptr;
    void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
    void (*Finish)() = nullptr;

    // Call this with the window's context current, as the entry points are looked up for it. Using
    // decltype ties each cast to its member, so changing a signature above needs no change here.
    void Load()
    {
        ClearColor = reinterpret_cast<decltype(ClearColor)>(SDL_GL_GetProcAddress("glClearColor"));
        Clear = reinterpret_cast<decltype(Clear)>(SDL_GL_GetProcAddress("glClear"));
        Viewport = reinterpret_cast<decltype(Viewport)>(SDL_GL_GetProcAddress("glViewport"));
        Begin = reinterpret_cast<decltype(Begin)>(SDL_GL_GetProcAddress("glBegin"));
        End = reinterpret_cast<decltype(End)>(SDL_GL_GetProcAddress("glEnd"));
        Vertex2f = reinterpret_cast<decltype(Vertex2f)>(SDL_GL_GetProcAddress("glVertex2f"));
        ReadPixels = reinterpret_cast<decltype(ReadPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
        Finish = reinterpret_cast<decltype(Finish)>(SDL_GL_GetProcAddress("glFinish"));
    }
};

// A file that cannot be opened gives an empty string and no error, so a caller that needs to tell
// the difference has to check for it. Binary mode keeps the line ends as they are.
std::string ReadContentFile(const std::string& name)
{
    std::ifstream file(std::string(RO3_SOURCE_DIR) + "/content/shaders/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Builds the chain from window to entry points to runtime to context anew for each test. Shader
// files come from a map in memory that the test fills itself.
class CgGlsl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads the driver name when its video starts, so this has to come before StartVideo.
        // The offscreen driver needs no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // A failed assertion here leaves SetUp and skips the test body, but TearDown still runs.
        // It copes with that because resetting an empty pointer does nothing.
        ASSERT_TRUE(SdlWindow::StartVideo());
        window = std::make_unique<SdlWindow>();
        ASSERT_TRUE(window->Create("cg", kSize, kSize, false, true));
        // The table is filled from the current context, so the window must exist first, and the
        // runtime gets the table only once it is filled.
        ASSERT_TRUE(table.LoadFromCurrentContext());
        runtime = std::make_unique<GlslShaderRuntime>(&table);
        renderer = std::make_unique<RecordingRenderer>();
        renderer->Caps().samplers = 8;
        context = std::make_unique<CgContext>(renderer.get(), runtime.get());
        // The map is searched at the time of the call, so tests can add files after SetUp. An
        // unknown name returns false and leaves the text untouched.
        context->SetShaderLoader([this](const char* name, std::string& text) {
            auto found = files.find(name);
            if (found == files.end())
                return false;
            text = found->second;
            return true;
        });
        draw.Load();
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: the context points to the renderer and the runtime,
        // and the runtime's OpenGL objects need the window's context. Effects and programs are
        // locals of the test body and are gone by now.
        context.reset();
        renderer.reset();
        runtime.reset();
        window.reset();
    }

    // Red, green, blue, alpha of the pixel.
    std::vector<int> Pixel(int x, int y)
    {
        unsigned char rgba[4] = {};
        // OpenGL counts y from the bottom row. One pixel of four bytes fits the default row
        // alignment, so no pixel store setting is needed.
        draw.ReadPixels(x, y, 1, 1, 0x1908 /* RGBA */, 0x1401 /* unsigned byte */, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    GlEntryPoints table;
    std::map<std::string, std::string> files;
    DrawCalls draw;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<GlslShaderRuntime> runtime;
    std::unique_ptr<RecordingRenderer> renderer;
    std::unique_ptr<CgContext> context;
};

TEST_F(CgGlsl, ACompileErrorIsLoggedWithTheCompilerListing)
{
    LogCapture log(gLogRenderer2);
    EXPECT_EQ(context->CreateProgram(0, 0, "void main() { gl_FragColor = vec4(undeclaredThing); }"), nullptr);
    EXPECT_TRUE(log.Contains("CgContext::CreateProgram:, CG error The fragment program did not compile."));
    EXPECT_TRUE(log.Contains("listing: 0:1("));
    EXPECT_TRUE(log.Contains("undeclaredThing"));
    EXPECT_EQ(context->GetProgramCount(), 0);
}

TEST_F(CgGlsl, AnIncludeCycleIsRefusedAndLogged)
{
    files["a.glsl"] = "#include \"b.glsl\"";
    files["b.glsl"] = "#include \"a.glsl\"";
    LogCapture log(gLogRenderer2);
    // The program text opens a, a opens b, and b asks for a again while it is still open. The
    // message lists the names from the first include on, without the unnamed program text.
    EXPECT_EQ(context->CreateProgram(0, 1, "#include \"a.glsl\"\nvoid main() { gl_Position = gl_Vertex; }"), nullptr);
    EXPECT_TRUE(
        log.Contains("CgContext::CreateProgram:, CG error include cycle: 'a.glsl' -> 'b.glsl' -> 'a.glsl'"));
}

TEST_F(CgGlsl, APassWithAUniformColourAndMatrixFillsTheTarget)
{
    files["fill.vert"] = "uniform mat4 transform;\nvoid main() { gl_Position = transform * gl_Vertex; }";
    files["fill.frag"] = "uniform vec4 colour;\nvoid main() { gl_FragColor = colour; }";
    // Only "transform" is given a semantic, so it becomes the one automatic parameter. "colour" is
    // declared nowhere but in the fragment source and is reached by name.
    const char* text = R"(<effect>
      <parameter uniform="transform" semantic="WORLD"/>
      <technique name="fill"><pass vertex="fill.vert" fragment="fill.frag"/></technique>
    </effect>)";
    Ptr<CgEffect> effect(context->CreateEffect(text));
    ASSERT_TRUE(effect);
    effect->SetName(String("fill"));
    effect->LoadResources();
    ASSERT_TRUE(effect->IsValid());
    ASSERT_EQ(effect->GetAutoParameterCount(), 1);
    // The name is that of the uniform, not its semantic WORLD.
    EXPECT_EQ(std::string(effect->GetAutoParameter(0)->GetName().GetText()), "transform");

    CgParameter* colour = effect->GetParameter("colour");
    CgParameter* transform = effect->GetParameter("transform");
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(colour->GetParameterType(), CG_PARAM_FLOAT4);
    EXPECT_EQ(transform->GetParameterType(), CG_PARAM_FLOAT4X4);
    // The values are set before NextPass makes the program current, so they have to last until the
    // pass is drawn.
    EXPECT_TRUE(colour->SetVector4(1.0f, 0.0f, 1.0f, 1.0f));
    // Row after row: half the width, moved right by half the target, so the
    // quad covers the right half only. Taken column after column it would
    // cover another part.
    Matrix4f matrix;
    // The identity leaves y, z and w alone. With the two entries below, x becomes 0.5 * x + 0.5,
    // so -1 goes to 0 and 1 stays 1, which covers columns 8 to 15.
    matrix.MakeIdentity();
    matrix(0, 0) = 0.5f;
    matrix(0, 3) = 0.5f;
    EXPECT_TRUE(transform->SetMatrix4(matrix));

    draw.Viewport(0, 0, kSize, kSize);
    draw.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    draw.Clear(0x4000 /* colour buffer */);
    int passes = 0;
    // The quad is drawn inside the loop, while the state of the pass is set. The call that ends
    // the loop resets it, which is why no program is current afterwards.
    while (context->NextPass(effect.Get())) {
        ++passes;
        // The corners span the whole clip space, so any part left uncovered is the work of the
        // matrix. Vertex2f fills in z as 0 and w as 1, and the move to the right needs that w.
        draw.Begin(0x0007 /* quads */);
        draw.Vertex2f(-1.0f, -1.0f);
        draw.Vertex2f(1.0f, -1.0f);
        draw.Vertex2f(1.0f, 1.0f);
        draw.Vertex2f(-1.0f, 1.0f);
        draw.End();
    }
    draw.Finish();
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(runtime->GetCurrentGlProgram(), 0u);
    std::string error;
    std::string listing;
    EXPECT_FALSE(runtime->TakeError(error, listing)) << error;
    const std::vector<int> background = {0, 0, 0, 255};
    const std::vector<int> filled = {255, 0, 255, 255};
    // The rows lie near the bottom, in the middle and near the top. Columns 2 and 6 are left of
    // the edge at 8, columns 9 and 14 right of it, and none touches the edge itself.
    for (int y : {1, 8, 14}) {
        EXPECT_EQ(Pixel(2, y), background) << y;
        EXPECT_EQ(Pixel(6, y), background) << y;
        EXPECT_EQ(Pixel(9, y), filled) << y;
        EXPECT_EQ(Pixel(14, y), filled) << y;
    }
}

TEST_F(CgGlsl, TheDemoEffectCompilesReflectsAndTakesParameters)
{
    for (const char* name : {"demo.vert", "demo.frag", "tint.glsl"})
        files[name] = ReadContentFile(name);
    const std::string text = ReadContentFile("demo.xml");
    // An empty text means the file was not found, so the test stops here and does not report a
    // misleading compile error.
    ASSERT_FALSE(text.empty());
    LogCapture log(gLogRenderer2, LOG_DEBUG);
    Ptr<CgEffect> effect(context->CreateEffect(text.c_str()));
    ASSERT_TRUE(effect);
    effect->SetName(String("demo"));
    effect->LoadResources();
    EXPECT_TRUE(log.Contains("CgEffect::SelectTechnique: using technique textured"));
    EXPECT_TRUE(effect->IsValid());
    EXPECT_TRUE(log.Contains("found texture parameter 'diffuseTexture', semantic ''"));
    EXPECT_TRUE(log.Contains("found sampler param 'diffuseSampler'"));
    EXPECT_TRUE(log.Contains("found auto param 'worldViewProjection', semantic 'WORLDVIEWPROJECTION'"));
    ASSERT_EQ(effect->GetSamplerCount(), 1);
    ASSERT_EQ(effect->GetAutoParameterCount(), 1);
    // The index tells the automatic semantics apart: 5 here for WORLDVIEWPROJECTION, where WORLD
    // has 0 in the effect tests.
    EXPECT_EQ(effect->GetAutoParameter(0)->GetSemanticIndex(), 5);
    EXPECT_TRUE(effect->GetAutoParameter(0)->SetMatrix4(Matrix4f()));

    Ptr<CgParamSet> parameters(new CgParamSet);
    parameters->ParseFrom(String(ReadContentFile("demo.params").c_str()));
    ASSERT_EQ(parameters->GetEntryCount(), 1);
    // True means that each entry of the file found its parameter in the effect. A single missing
    // name would make it false.
    EXPECT_TRUE(parameters->Setup(effect.Get()));
    EXPECT_TRUE(parameters->Apply());
    // The effect has one pass. The first call makes its program current, and the second finds no
    // further pass, resets the state and returns false.
    EXPECT_TRUE(context->NextPass(effect.Get()));
    EXPECT_NE(runtime->GetCurrentGlProgram(), 0u);
    EXPECT_FALSE(context->NextPass(effect.Get()));
    std::string error;
    std::string listing;
    EXPECT_FALSE(runtime->TakeError(error, listing)) << error << listing;
}

TEST_F(CgGlsl, TheDemoProgramPairCompilesReflectsAndTakesParameters)
{
    // Only the included file goes into the map. The two main texts are handed to CreateProgram
    // directly.
    files["tint.glsl"] = ReadContentFile("tint.glsl");
    const std::string vertexText = ReadContentFile("lit.vert");
    const std::string fragmentText = ReadContentFile("lit.frag");
    Ptr<CgProgram> vertex(context->CreateProgram(0, 1, vertexText.c_str()));
    Ptr<CgProgram> fragment(context->CreateProgram(0, 0, fragmentText.c_str()));
    ASSERT_TRUE(vertex);
    ASSERT_TRUE(fragment);
    vertex->LoadResources();
    fragment->LoadResources();
    EXPECT_TRUE(vertex->IsLoaded());
    EXPECT_TRUE(fragment->IsLoaded());

    std::vector<std::string> automatic;
    for (CgProgram* program : {vertex.Get(), fragment.Get()})
        for (int32_t i = 0; i < program->GetAutoParameterCount(); ++i)
            automatic.push_back(program->GetAutoParameter(i)->GetName().GetText());
    // Names from both programs are put together and sorted, so the result depends neither on the
    // order in which the driver lists uniforms nor on the stage that holds them.
    std::sort(automatic.begin(), automatic.end());
    EXPECT_EQ(automatic, (std::vector<std::string>{"LIGHTDIR0", "MaterialDiffuse", "WORLD", "WORLDVIEWPROJECTION"}));
    EXPECT_EQ(vertex->GetSamplerCount(), 0);
    ASSERT_EQ(fragment->GetSamplerCount(), 1);
    EXPECT_EQ(std::string(fragment->GetSampler(0)->GetName().GetText()), "diffuseSampler");
    EXPECT_EQ(fragment->GetSampler(0)->GetParameterType(), CG_PARAM_SAMPLER2D);

    for (int32_t i = 0; i < vertex->GetAutoParameterCount(); ++i) {
        CgParameter* parameter = vertex->GetAutoParameter(i);
        // Whatever is not a 4 by 4 matrix is set as a vector of four, so a new automatic parameter
        // of another type in the vertex shader needs its own branch.
        if (parameter->GetParameterType() == CG_PARAM_FLOAT4X4) {
            EXPECT_TRUE(parameter->SetMatrix4(Matrix4f()));
        } else {
            EXPECT_TRUE(parameter->SetVector4(0.0f, -1.0f, 0.0f, 0.0f));
        }
    }
    runtime->EnableStage(ShaderStage::Vertex);
    runtime->EnableStage(ShaderStage::Fragment);
    // Each program covers one stage only. The check for a current OpenGL program comes after both
    // are bound, since it is the pair that draws.
    runtime->BindProgram(vertex->GetHandle());
    runtime->BindProgram(fragment->GetHandle());
    EXPECT_NE(runtime->GetCurrentGlProgram(), 0u);
    // CheckError returns true when an error is waiting, so false shows that enabling and binding
    // went through.
    EXPECT_FALSE(context->CheckError("test:"));
    runtime->DisableStage(ShaderStage::Vertex);
    runtime->DisableStage(ShaderStage::Fragment);
}

} // namespace CgGlslTestLocal
