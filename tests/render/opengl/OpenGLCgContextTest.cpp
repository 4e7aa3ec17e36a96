// The OpenGL shader context and the renderer's shader paths: effects and
// program pairs drawn by the GLSL runtime on llvmpipe under SDL's offscreen
// driver, and the context's sampler binding over the recording runtime.
#include "render/opengl/OpenGLCgContext.h"

#include "core/system/LogCategories.h"
#include "platform/shaders/FakeShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/opengl/OpenGLTexData.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderManagerHost.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/shaders/ShaderProgramDef.h"
#include "render/states/ColorState.h"
#include "render/states/MaterialState.h"
#include "scene/Light.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/VertexInterface.h"
#include "support/TestPaths.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace OpenGLCgContextTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Files held in memory, else the shipped shaders of content/shaders.
class FileHost : public ShaderManagerHost {
public:
    // Answers the byte count, or -1 when neither the map nor the shader directory has the name.
    // The whole text is read to get it, so an empty file gives 0 and stays distinct from a missing
    // one.
    int64_t GetFileSize(const String& name) override
    {
        std::string text;
        return Find(name.GetText(), text) ? static_cast<int64_t>(text.size()) : -1;
    }
    // Leaves content as it was when the name is not found, so a caller has to go by the returned
    // bool.
    bool LoadFile(const String& name, String& content) override
    {
        std::string text;
        if (!Find(name.GetText(), text))
            return false;
        // The length is passed along with the data, so the text is taken by count and not up to a
        // terminator.
        content = String(static_cast<int32_t>(text.size()), text.data());
        return true;
    }
    // Null together with false: this host offers no replacements, and the caller's pointer is
    // still set.
    bool GetShaderReplacements(TiXmlElement*& element) override
    {
        element = nullptr;
        return false;
    }
    String GetProperty(const String&) override { return String(); }

    // Looked up before the disk, so a test can add shaders of its own or put a text in place of a
    // shipped file of the same name. The key must be exactly the name the manager asks for,
    // without a directory.
    std::map<std::string, std::string> files;

private:
    // The one lookup behind both GetFileSize and LoadFile, so the size and the content of a name
    // come from the same source. It returns false without touching text when the name is in
    // neither place.
    bool Find(const std::string& name, std::string& text) const
    {
        auto found = files.find(name);
        if (found != files.end()) {
            text = found->second;
            return true;
        }
        // Binary mode keeps the bytes as they are on disk, so the size reported is that of the
        // file on platforms that would otherwise translate line ends.
        std::ifstream file(std::string(RO3_SOURCE_DIR) + "/content/shaders/" + name, std::ios::binary);
        if (!file)
            return false;
        // Streaming an empty file sets the fail bit of read, which is not looked at: the result is
        // then an empty text and true, not a missing file.
        std::ostringstream read;
        read << file.rdbuf();
        text = read.str();
        return true;
    }
};

// A program pair of our own: the texture scaled by (0.5, 1, 1), placed by
// the automatic world-view-projection matrix.
const char kPairVertex[] = "#version 110\n"
                           "uniform mat4 WORLDVIEWPROJECTION;\n"
                           "void main()\n"
                           "{\n"
                           "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                           "    gl_Position = WORLDVIEWPROJECTION * gl_Vertex;\n"
                           "}\n";
// The sampler's name matters: the tests below name their textures "diffuseSampler" or something
// else to decide whether this program is given one.
const char kPairFragment[] = "#version 110\n"
                             "uniform sampler2D diffuseSampler;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_FragColor = texture2D(diffuseSampler, gl_TexCoord[0].xy) * vec4(0.5, 1.0, 1.0, 1.0);\n"
                             "}\n";

// Builds a 4 by 4 RGB image with every pixel the same, so a test may sample it anywhere and expect
// one value.
Ptr<Image> Picture(uint8_t r, uint8_t g, uint8_t b)
{
    Ptr<Image> image(new Image(Image::RGB8, 4, 4, 1, 1, 1, nullptr, false));
    const int32_t bytes = image->GetLevelSize(0);
    uint8_t* data = new uint8_t[bytes];
    // The bound i + 2 < bytes writes whole triples only. With 48 bytes, i runs up to 45 and the
    // last write goes to byte 47; a size that is no multiple of three would leave its tail
    // unwritten and not overrun.
    for (int32_t i = 0; i + 2 < bytes; i += 3) {
        data[i] = r;
        data[i + 1] = g;
        data[i + 2] = b;
    }
    image->SetLevelData(0, 0, data);
    return image;
}

// A texture of one colour made on the renderer, named as given.
Ptr<LTexture> MakeTexture(GlTestContext& gl, const char* name, uint8_t r, uint8_t g, uint8_t b)
{
    Ptr<LTexture> texture(new LTexture());
    texture->SetName(name);
    // Modulate makes the fixed path multiply the texel by the vertex colour, which the comparison
    // with the demo effect's tint depends on.
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = BlendParams::AM_MODULATE;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    // Picture fills level 0 alone, so the filter is one that needs no further levels.
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    texture->ReleaseTexParamsLock();
    Ptr<Image> image = Picture(r, g, b);
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns one. A failed creation is reported here, and the texture is returned
    // all the same.
    EXPECT_TRUE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false));
    return texture;
}

// The GL name the renderer gave the texture, or 0, which GL uses for no texture, when there is no
// renderer data yet. The recording tests compare it with what the context put into a sampler.
uint32_t NameOf(LTexture* texture)
{
    OpenGLTexData* data = OpenGLTexData::Of(texture->GetTextureData());
    return data != nullptr ? data->GetTextureName() : 0;
}

// A quad at x from x0 to x0 + 0.8 carrying one effect with the textures and
// definition, bound (so the renderer decided whether it supports the effect).
Ptr<LMesh> EffectQuad(GlTestContext& gl, float x0, std::initializer_list<LTexture*> textures, ShaderDef* definition)
{
    // The order of the textures becomes their index in the effect, which the sampler table refers
    // to. The effect is complete before Bind, since the bind decides on support and the tests read
    // GetActiveEffect right after it. A null definition gives a textured quad on the fixed path.
    Ptr<LMesh> mesh = GlTestContext::Quad(x0, -0.4f, x0 + 0.8f, 0.4f, 0.0f, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    for (LTexture* texture : textures)
        effect->AppendTexture(texture);
    effect->SetShaderDef(definition);
    mesh->AttachEffect(effect);
    mesh->Bind(gl.renderer, nullptr);
    return mesh;
}

Ptr<Node> Root(std::initializer_list<Spatial*> children)
{
    Ptr<Node> root(new Node());
    for (Spatial* child : children)
        root->AttachChild(child);
    return root;
}

// Reaches the primitive type, which only geometry kinds set.
struct PrimitiveSetter : LMesh {
    static void Set(LMesh* mesh, int32_t type)
    {
        // The member is named through PrimitiveSetter, which satisfies the access check, yet the
        // pointer has type LockableGeometry::*, the class that declares it. It can therefore be
        // applied to a plain LMesh, with no cast to a type the object does not have.
        void (LockableGeometry::*set)(int32_t) = &PrimitiveSetter::SetPrimitiveType;
        (mesh->*set)(type);
    }
};

// Compares channel by channel with the limit included: against 144 with tolerance 2, 142 passes
// and 141 fails. Tolerance 0 asks for an exact match.
bool Near(const Rgb& got, const Rgb& expected, int tolerance)
{
    return std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
           std::abs(got.b - expected.b) <= tolerance;
}

// A context whose renderer has a shader manager reading the host's files.
class ShadersOn : public ::testing::Test {
protected:
    // The 64 by 64 frame fixes the pixel numbers used in the tests. The centre of pixel p lies at
    // (p + 0.5) / 32 - 1 on screen, so 32 is about 0.02, 16 about -0.48 and 50 about 0.58. Another
    // size would move every probe.
    ShadersOn() : gl(64, 64, Renderer::FrameBufferDescription(), new ShaderManagerImpl(&host)) {}

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use gl.renderer
        // without checking it again.
        ASSERT_TRUE(gl.IsReady());
        host.files["pair.vert"] = kPairVertex;
        host.files["pair.frag"] = kPairFragment;
    }

    // Name slot 0 stands for the first texture of the effect. The name is matched with the
    // effect's sampler names, so "diffuseSampler" connects the texture, and any other name leaves
    // the sampler without one.
    Ptr<ShaderEffectDef> DemoEffect(const char* textureName)
    {
        Ptr<ShaderEffectDef> definition(new ShaderEffectDef("demo.xml", "demo.params", false, "demo"));
        definition->SetTextureName(0, textureName);
        return definition;
    }

    // Declared first: the manager the renderer owns reads through it.
    FileHost host;
    GlTestContext gl;
};

TEST_F(ShadersOn, TheRendererMakesAGlslContextThatIsCurrent)
{
    // The cast gives null for a context of another kind, so the assertion checks both that there
    // is a context and that it is the GL one.
    auto* context = dynamic_cast<OpenGLCgContext*>(gl.renderer->GetCgContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CgContext::GetCurrent(), context);
    EXPECT_STREQ(OpenGLCgContext::GetProfileName(context->GetVertexProfile()), "glslv");
    EXPECT_STREQ(OpenGLCgContext::GetProfileName(context->GetFragmentProfile()), "glslf");
    EXPECT_TRUE(context->GetRuntime()->IsAvailable());
}

TEST_F(ShadersOn, TheDemoEffectMatchesTheFixedPathWithinTolerance)
{
    Ptr<LTexture> texture = MakeTexture(gl, "diffuseSampler", 200, 160, 100);
    Ptr<ShaderEffectDef> definition = DemoEffect("diffuseSampler");
    Ptr<LMesh> shaded = EffectQuad(gl, -0.4f, {texture.Get()}, definition.Get());
    ASSERT_NE(shaded->GetActiveEffect(), nullptr);
    // Without an accepted shader effect the frame drawn next would say nothing about the effect
    // path.
    ASSERT_TRUE(shaded->GetActiveEffect()->HasShaderEffect());
    gl.DrawFrame(Root({shaded}));
    // A copy, because the next DrawFrame replaces the contents of gl.frame.
    const std::vector<uint8_t> withShader = gl.frame;

    // The fixed path: the texture modulated by the demo parameter file's tint.
    Ptr<LMesh> fixed = EffectQuad(gl, -0.4f, {texture.Get()}, nullptr);
    // The tint multiplies the texture: 200 * 1.0 = 200, 160 * 0.9 = 144 and 100 * 0.8 = 80, the
    // colour expected at the centre from both paths.
    fixed->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(1.0f, 0.9f, 0.8f, 1.0f), true)));
    gl.DrawFrame(Root({fixed}));

    EXPECT_TRUE(Near(gl.Pixel(32, 32), {200, 144, 80}, 2));
    // Counts single channels, not pixels, that differ by more than 2. A frame of 64 * 64 * 3 =
    // 12288 bytes allows 12288 / 200 = 61 of them, so a few edge pixels may differ but a wrong
    // quad may not.
    int differing = 0;
    for (size_t i = 0; i < withShader.size(); ++i)
        differing += std::abs(static_cast<int>(withShader[i]) - static_cast<int>(gl.frame[i])) > 2 ? 1 : 0;
    EXPECT_LE(differing, static_cast<int>(withShader.size() / 200)) << "channels off by more than 2";
    // And the shader really drew: the quad is not the background.
    const Rgb centre{withShader[(32 * 64 + 32) * 3], withShader[(32 * 64 + 32) * 3 + 1],
                     withShader[(32 * 64 + 32) * 3 + 2]};
    EXPECT_TRUE(Near(centre, {200, 144, 80}, 2)) << centre.r << " " << centre.g << " " << centre.b;
}

TEST_F(ShadersOn, AProgramPairDrawsWithTheTextureNamedLikeItsSampler)
{
    // Each wrong choice would show: the first texture would come out as half red, the last one as
    // blue. The matching one, 200, 200, 100, gives 100, 200, 100 once the program halves its red.
    Ptr<LTexture> other = MakeTexture(gl, "other", 255, 0, 0);
    Ptr<LTexture> matched = MakeTexture(gl, "diffuseSampler", 200, 200, 100);
    Ptr<LTexture> second = MakeTexture(gl, "diffuseSampler", 0, 0, 255);
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("pair.vert", "pair.frag", "", false, "pair"));
    Ptr<LMesh> mesh = EffectQuad(gl, -0.4f, {other.Get(), matched.Get(), second.Get()}, definition.Get());
    ASSERT_TRUE(mesh->GetActiveEffect() != nullptr && mesh->GetActiveEffect()->HasValidShader());
    gl.DrawFrame(Root({mesh}));
    // The first texture of the sampler's name, halved in red by the program.
    EXPECT_TRUE(Near(gl.Pixel(32, 32), {100, 200, 100}, 2))
        << gl.Pixel(32, 32).r << " " << gl.Pixel(32, 32).g << " " << gl.Pixel(32, 32).b;
    // Pixel 2 lies at about -0.92, outside the quad that ends at -0.4, so the program has coloured
    // nothing but its own geometry.
    EXPECT_TRUE(Near(gl.Pixel(2, 2), {0, 0, 0}, 0));
    // The program is let go after the draw: a plain quad drawn next is fixed-function.
    Ptr<LMesh> plain = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    plain->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), true)));
    // The shaded mesh is in the same frame, attached ahead of the plain quad. A program still
    // bound after it would colour the plain quad by a texture lookup and not by its green colour
    // state.
    gl.DrawFrame(Root({mesh, plain}));
    EXPECT_TRUE(Near(gl.Pixel(32, 32), {0, 255, 0}, 1));
}

TEST_F(ShadersOn, TheLitDemoProgramsDrawTheQuadWhereTheMovedCameraSeesIt)
{
    Ptr<LTexture> texture = MakeTexture(gl, "diffuseSampler", 200, 200, 200);
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("lit.vert", "lit.frag", "", false, "lit"));
    // World x 0.1 to 0.9, seen by a camera moved 0.5 to the right: on screen
    // from -0.4 to 0.4, around the centre.
    Ptr<LMesh> mesh = GlTestContext::Quad(0.1f, -0.4f, 0.9f, 0.4f, 0.0f, true, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(texture.Get());
    effect->SetShaderDef(definition.Get());
    mesh->AttachEffect(effect);
    mesh->Bind(gl.renderer, nullptr);
    ASSERT_TRUE(mesh->GetActiveEffect() != nullptr && mesh->GetActiveEffect()->HasValidShader());
    Ptr<MaterialState> material(new MaterialState());
    material->Diffuse = ColorRGBA(1, 1, 1, 1);
    mesh->SetGlobalState(material);
    Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
    // The light points the same way as the camera looks, straight at the quad. With light and
    // material both white, the lighting factor is 1 and the texel 200 comes through unchanged.
    light->SetDirection(Vector3f(0.0f, 0.0f, -1.0f));
    light->Diffuse = ColorRGBA(1, 1, 1, 1);
    light->On = true;
    Ptr<Node> root = Root({mesh});
    root->AttachLight(light);
    // World x 0.1 becomes 0.1 - 0.5 = -0.4 and 0.9 becomes 0.4. The new frame and the UpdateGS
    // call after it both come before the draw.
    gl.camera->SetFrame(Vector3f(0.5f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                        Vector3f(0.0f, 0.0f, -1.0f));
    gl.camera->UpdateGS(0.0);
    gl.DrawFrame(root);
    // Lit head-on: the texture itself.
    EXPECT_TRUE(Near(gl.Pixel(32, 32), {200, 200, 200}, 3))
        << gl.Pixel(32, 32).r << " " << gl.Pixel(32, 32).g << " " << gl.Pixel(32, 32).b;
    // Pixel 22 lies at about -0.3. With the camera's move ignored, the quad would cover 0.1 to 0.9
    // on screen: this pixel would be black, and pixel 50 below would be covered.
    EXPECT_TRUE(Near(gl.Pixel(22, 32), {200, 200, 200}, 3));
    // Past the quad's right edge on screen (x 0.5): background.
    EXPECT_TRUE(Near(gl.Pixel(50, 32), {0, 0, 0}, 0))
        << gl.Pixel(50, 32).r << " " << gl.Pixel(50, 32).g << " " << gl.Pixel(50, 32).b;
}

TEST_F(ShadersOn, AProgramSamplerMatchingNoTextureDoesNotTakeAnother)
{
    Ptr<LTexture> matched = MakeTexture(gl, "diffuseSampler", 0, 200, 0);
    Ptr<LTexture> unmatched = MakeTexture(gl, "other", 255, 0, 0);
    // One definition serves both quads, so the difference between them comes from their textures'
    // names alone.
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("pair.vert", "pair.frag", "", false, "pair"));
    Ptr<LMesh> left = EffectQuad(gl, -0.9f, {matched.Get()}, definition.Get());
    Ptr<LMesh> right = EffectQuad(gl, 0.1f, {unmatched.Get()}, definition.Get());
    gl.DrawFrame(Root({left, right}));
    // Pixel 16 lies at about -0.48, inside the left quad's -0.9 to -0.1. Green is not scaled by
    // the program, so 200 stays 200.
    EXPECT_TRUE(Near(gl.Pixel(16, 32), {0, 200, 0}, 2));
    // The right quad's sampler was given nothing: its own red texture is not used.
    const Rgb right_ = gl.Pixel(48, 32);
    // The red texture would give about 128 after the halving, so a red below 50 rules it out. The
    // other channels are left open.
    EXPECT_LT(right_.r, 50) << right_.r << " " << right_.g << " " << right_.b;
}

TEST_F(ShadersOn, AnEffectSamplerWhoseTableEntryIsMinusOneIsNotTouched)
{
    Ptr<LTexture> red = MakeTexture(gl, "paint", 255, 0, 0);
    // The definition names no texture like the effect's one sampler.
    Ptr<ShaderEffectDef> definition = DemoEffect("paint");
    // Opened before the quad is made, so the message is caught whether the bind or the draw writes
    // it.
    LogCapture log;
    Ptr<LMesh> mesh = EffectQuad(gl, -0.4f, {red.Get()}, definition.Get());
    // A sampler without a texture does not make the effect unsupported: it stays active and is
    // drawn.
    ASSERT_TRUE(mesh->GetActiveEffect() != nullptr && mesh->GetActiveEffect()->HasShaderEffect());
    gl.DrawFrame(Root({mesh}));
    ASSERT_EQ(definition->GetSamplerTexture(0), -1);
    EXPECT_TRUE(log.Contains("Sampler 0 'diffuseSampler' could not be assigned to a texture unit (no match)"));
    // Drawn by the effect (the tint leaves black black), but not with the red texture.
    const Rgb centre = gl.Pixel(32, 32);
    // The tint's red factor is 1.0, so the red texture would show as 255 here; the limit of 50
    // leaves no doubt.
    EXPECT_LT(centre.r, 50) << centre.r << " " << centre.g << " " << centre.b;
}

TEST_F(ShadersOn, EffectSupportLooksAtTheTechniquesAndTheShadersOption)
{
    // The fragment shader uses an undeclared name and cannot compile, while the vertex shader
    // named beside it is the shipped one. The effect's only technique is therefore unusable,
    // though its XML is well formed.
    host.files["broken.frag"] = "#version 110\nvoid main() { gl_FragColor = oops; }\n";
    host.files["broken.xml"] = "<effect><technique name=\"bad\"><pass vertex=\"demo.vert\" fragment=\"broken.frag\"/>"
                               "</technique></effect>";
    Ptr<ShaderEffectDef> broken(new ShaderEffectDef("broken.xml", "", false, "broken"));
    Ptr<LockableEffect> brokenEffect(new LockableEffect());
    brokenEffect->SetShaderDef(broken.Get());
    {
        LogCapture log;
        EXPECT_FALSE(gl.renderer->CheckEffectSupport(brokenEffect.Get()));
        // The text is compared as written, including the renderer name it starts with; changing
        // the message means changing this line.
        EXPECT_TRUE(log.Contains("Dx9Renderer: shader not supported, falling back."));
        // The effect loaded for the check is not left in the definition after a refusal.
        EXPECT_EQ(broken->GetEffect(), nullptr);
    }

    // Loaded only to answer: let go again, and loaded for real by the bind.
    Ptr<ShaderEffectDef> demo = DemoEffect("diffuseSampler");
    Ptr<LockableEffect> demoEffect(new LockableEffect());
    demoEffect->SetShaderDef(demo.Get());
    EXPECT_TRUE(gl.renderer->CheckEffectSupport(demoEffect.Get()));
    EXPECT_EQ(demo->GetEffect(), nullptr);
    demoEffect->Bind(gl.renderer);
    ASSERT_NE(demo->GetEffect(), nullptr);
    // Kept to compare addresses: the second check has to leave this very object in place, not load
    // an equal one.
    const CgEffect* loaded = demo->GetEffect();
    // Already loaded and valid: accepted and kept.
    EXPECT_TRUE(gl.renderer->CheckEffectSupport(demoEffect.Get()));
    EXPECT_EQ(demo->GetEffect(), loaded);

    // "shaders" 0: every shader definition is refused without a word.
    gl.renderer->SetShadersEnabled(false);
    LogCapture quiet;
    EXPECT_FALSE(gl.renderer->CheckEffectSupport(demoEffect.Get()));
    EXPECT_FALSE(quiet.Contains("falling back"));
}

TEST_F(ShadersOn, AnEffectOnALineGeometryIsDrawnAsTriangles)
{
    Ptr<LTexture> texture = MakeTexture(gl, "diffuseSampler", 255, 255, 255);
    Ptr<ShaderEffectDef> definition = DemoEffect("diffuseSampler");
    Ptr<LMesh> mesh = EffectQuad(gl, -0.4f, {texture.Get()}, definition.Get());
    PrimitiveSetter::Set(mesh.Get(), LockableGeometry::PRIMITIVE_LINES);
    ASSERT_EQ(mesh->GetPrimitiveType(), 1);
    // White times the tint: 255 * 0.9 = 229.5, expected as 230, and 255 * 0.8 = 204.
    gl.DrawFrame(Root({mesh}));
    // Filled, not outlined: the centre is covered with the tinted white.
    EXPECT_TRUE(Near(gl.Pixel(32, 32), {255, 230, 204}, 2));
}

TEST_F(ShadersOn, AProgramReadsTheSecondaryColourByItsAttributeName)
{
    // The vertex shader hands the attribute straight on, so the pixel shows what the mesh's
    // secondary colour stream delivered. Texture and lighting play no part.
    host.files["second.vert"] = "#version 110\n"
                                "uniform mat4 WORLDVIEWPROJECTION;\n"
                                "attribute vec4 secondaryColor;\n"
                                "varying vec4 colour;\n"
                                "void main()\n"
                                "{\n"
                                "    colour = secondaryColor;\n"
                                "    gl_Position = WORLDVIEWPROJECTION * gl_Vertex;\n"
                                "}\n";
    host.files["second.frag"] = "#version 110\nvarying vec4 colour;\nvoid main() { gl_FragColor = colour; }\n";
    using VD = VertexDeclaration;
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, 4);
    declaration->AddElement(VD::USAGE_SECONDARY_COLOR, VD::TYPE_FLOAT4, 0, 4);
    // The buffers are sized here for four vertices and six indices; the loops below fill exactly
    // that many.
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, 6), new VertexInterface(declaration, 4)));
    const float corners[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const float colour[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    VertexInterface* vertices = mesh->GetVertices();
    VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    ASSERT_NE(positions, nullptr);
    // GetElement gives the address of each vertex's element, so the copies of three floats do not
    // depend on how the declaration lays the streams out. Each access is released before the next
    // one is asked for.
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(positions->GetElement(i), corners[i], sizeof corners[i]);
    vertices->ReleaseVertexAccess(positions);
    VertexAccess* colours = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_SECONDARY_COLOR, 0, false);
    ASSERT_NE(colours, nullptr);
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(colours->GetElement(i), colour, sizeof colour);
    vertices->ReleaseVertexAccess(colours);
    IndexInterface* indices = mesh->GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false);
    ASSERT_NE(access, nullptr);
    // Two triangles that share the diagonal from corner 0 to corner 2, both wound
    // counter-clockwise.
    const int32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t i = 0; i < 6; ++i)
        *access->Get<int32_t>(i) = order[i];
    indices->ReleaseIndexAccess(access);
    mesh->UpdateMS(false);
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("second.vert", "second.frag", "", false, "second"));
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->SetShaderDef(definition.Get());
    mesh->AttachEffect(effect);
    mesh->Bind(gl.renderer, nullptr);
    // The bind has to pick this effect; otherwise the colour below would not come from the
    // program.
    ASSERT_EQ(mesh->GetActiveEffect(), effect.Get());
    gl.DrawFrame(Root({mesh}));
    // The colour given to all four corners scaled to bytes: 0.2 * 255 = 51, 0.6 * 255 = 153 and
    // 1.0 * 255 = 255.
    EXPECT_TRUE(Near(gl.Pixel(32, 32), {51, 153, 255}, 2))
        << gl.Pixel(32, 32).r << " " << gl.Pixel(32, 32).g << " " << gl.Pixel(32, 32).b;
}

// ---- The context's binding, watched through the recording runtime

class RecordedContext : public ::testing::Test {
protected:
    // The context under test gets the real renderer, so textures have real GL names, but the
    // recording runtime, so its shader calls can be read back. It is separate from the context the
    // renderer may own.
    void SetUp() override
    {
        ASSERT_TRUE(gl.IsReady());
        context = std::make_unique<OpenGLCgContext>(gl.renderer, &runtime);
    }
    // The context holds pointers to the renderer and the runtime, so it goes first, while both are
    // alive. Programs and effects made in a test body are locals and are gone before this.
    void TearDown() override { context.reset(); }

    GlTestContext gl;
    FakeShaderRuntime runtime;
    std::unique_ptr<OpenGLCgContext> context;
};

TEST_F(RecordedContext, EnableProgramSetsOnlyTheFirstTextureOfTheSamplersName)
{
    const ShaderRuntime::Handle handle = runtime.AddProgram("vertex");
    const ShaderRuntime::Handle sampler = runtime.AddProgramParameter(handle, "diffuse", ShaderValueType::Sampler2D);
    const ShaderRuntime::Handle lonely = runtime.AddProgramParameter(handle, "detail", ShaderValueType::Sampler2D);
    Ptr<CgProgram> program(context->CreateProgram(0, 1, "vertex"));
    ASSERT_NE(program.Get(), nullptr);
    Ptr<LTexture> first = MakeTexture(gl, "diffuse", 1, 2, 3);
    // Same name as the first but another GL texture, so comparing names by NameOf tells which of
    // the two was set.
    Ptr<LTexture> same = MakeTexture(gl, "diffuse", 4, 5, 6);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(first.Get());
    effect->AppendTexture(same.Get());
    // A value no call here would write, so an untouched sampler can be told from one that was
    // reset to 0.
    runtime.Edit(lonely)->texture = 777;

    context->EnableProgram(program.Get(), effect.Get());
    EXPECT_EQ(runtime.Find(sampler)->texture, NameOf(first.Get()));
    EXPECT_TRUE(runtime.Find(sampler)->textureEnabled);
    // No texture is named like it: it keeps the texture it had.
    EXPECT_EQ(runtime.Find(lonely)->texture, 777u);
    EXPECT_FALSE(runtime.Find(lonely)->textureEnabled);
    // Nothing loaded the program beforehand, so enabling does it first, then enables the stage and
    // binds last. The comparison is with the whole record: creating the program and setting its
    // sampler leave no entry in it.
    const std::vector<std::string> expected = {"LoadProgram " + std::to_string(handle), "EnableStage 1",
                                               "BindProgram " + std::to_string(handle)};
    EXPECT_EQ(runtime.GetCalls(), expected);

    runtime.ClearCalls();
    context->DisableProgram(program.Get(), effect.Get());
    // Disabling switches the stage off and the sampler's texture unit with it, but neither unloads
    // the program nor clears the texture stored in the sampler.
    EXPECT_EQ(runtime.GetCalls(), std::vector<std::string>{"DisableStage 1"});
    EXPECT_FALSE(runtime.Find(sampler)->textureEnabled);
    EXPECT_EQ(runtime.Find(sampler)->texture, NameOf(first.Get()));
}

TEST_F(RecordedContext, EnableEffectFollowsTheSamplerTableAndDisableLeavesTexturesSet)
{
    const ShaderRuntime::Handle handle = runtime.AddEffect("effect");
    // One technique with one pass, so that the effect has something to draw with and can pass the
    // IsValid check below.
    runtime.AddPass(runtime.AddTechnique(handle, "main"));
    const ShaderRuntime::Handle base = runtime.AddEffectParameter(handle, "base", ShaderValueType::Sampler2D);
    const ShaderRuntime::Handle unused = runtime.AddEffectParameter(handle, "unused", ShaderValueType::Sampler2D);
    const ShaderRuntime::Handle tint = runtime.AddEffectParameter(handle, "tint", ShaderValueType::Float4);
    Ptr<CgEffect> effect(context->CreateEffect("effect"));
    ASSERT_NE(effect.Get(), nullptr);
    effect->LoadResources();
    ASSERT_TRUE(effect->IsValid());

    Ptr<ShaderEffectDef> definition(new ShaderEffectDef("effect.xml", "", false, "effect"));
    // The names are in another order than the samplers on purpose: sampler 0 is "base", found in
    // slot 1, so its table entry is 1. "unused" is found in no slot and gets -1.
    definition->SetTextureName(0, "decal");
    definition->SetTextureName(1, "base");
    Ptr<CgParamSet> values(new CgParamSet());
    values->ParseFrom("float4 tint = 1, 0.5, 0.25, 1;");
    // The parsed values are tied to the effect's parameters before the definition receives the
    // set; EnableEffect then has to write them, as the check of tint shows.
    values->Setup(effect.Get());
    definition->SetParamSet(values.Get());
    Ptr<LTexture> decal = MakeTexture(gl, "decal", 1, 1, 1);
    Ptr<LTexture> picture = MakeTexture(gl, "base", 2, 2, 2);
    Ptr<LockableEffect> lockable(new LockableEffect());
    lockable->AppendTexture(decal.Get());
    lockable->AppendTexture(picture.Get());
    lockable->SetShaderDef(definition.Get());
    runtime.Edit(unused)->texture = 555;

    LogCapture log;
    EXPECT_TRUE(context->EnableEffect(effect.Get(), lockable.Get()));
    EXPECT_EQ(definition->GetSamplerTexture(0), 1);
    EXPECT_EQ(definition->GetSamplerTexture(1), -1);
    EXPECT_EQ(runtime.Find(base)->texture, NameOf(picture.Get()));
    EXPECT_TRUE(picture->IsUsedThisFrame());
    // Entry -1: not touched.
    EXPECT_EQ(runtime.Find(unused)->texture, 555u);
    EXPECT_EQ(runtime.Find(tint)->floats, (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));

    context->DisableEffect(effect.Get(), lockable.Get());
    EXPECT_EQ(runtime.Find(base)->texture, NameOf(picture.Get()));

    // A texture whose data lock is held elsewhere is skipped with a line.
    runtime.Edit(base)->texture = 0;
    // The test holds the lock itself across the call and releases it right after, so the context's
    // own attempt has to fail.
    ASSERT_NE(picture->AcquireLTextureDataLock(), nullptr);
    context->EnableEffect(effect.Get(), lockable.Get());
    picture->ReleaseLTextureDataLock();
    EXPECT_EQ(runtime.Find(base)->texture, 0u);
    EXPECT_TRUE(log.Contains("OpenGLCgContext::EnableEffect: could not get texture 'base' data lock"));
}

TEST_F(RecordedContext, NullArgumentsAreLoggedAndIgnored)
{
    LogCapture log;
    Ptr<LockableEffect> lockable(new LockableEffect());
    context->EnableProgram(nullptr, lockable.Get());
    context->DisableProgram(nullptr, lockable.Get());
    context->LoadProgram(nullptr);
    context->UnloadProgram(nullptr);
    EXPECT_FALSE(context->EnableEffect(nullptr, lockable.Get()));
    context->DisableEffect(nullptr, lockable.Get());
    context->LoadEffect(nullptr);
    context->UnloadEffect(nullptr);
    // Each of the eight calls above has its own line. LoadEffect and UnloadEffect say "effect is
    // null", the other six "pointer is null".
    for (const char* line :
         {"OpenGLCgContext::EnableProgram: pointer is null", "OpenGLCgContext::DisableProgram: pointer is null",
          "OpenGLCgContext::LoadProgram: pointer is null", "OpenGLCgContext::UnloadProgram: pointer is null",
          "OpenGLCgContext::EnableEffect: pointer is null", "OpenGLCgContext::DisableEffect: pointer is null",
          "OpenGLCgContext::LoadEffect: effect is null", "OpenGLCgContext::UnloadEffect: effect is null"}) {
        // Puts the expected line into the failure message, since the assertion by itself would
        // show only the variable's name.
        SCOPED_TRACE(line);
        EXPECT_TRUE(log.Contains(line));
    }
    // The null checks come before any use of the runtime, so nothing at all is recorded.
    EXPECT_TRUE(runtime.GetCalls().empty());
}

} // namespace OpenGLCgContextTestLocal
