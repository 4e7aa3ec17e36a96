// The Direct3D 9 renderer's shader context: effects and program pairs drawn
// through the layer by the GLSL runtime, compared with the OpenGL renderer's
// pictures; the device handed over after a re-creation; the matrices given
// to programs against those the device loads for the fixed pipeline.
#include "render/dx9/Dx9CgContext.h"

#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DPixelShader9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/d3d9/IDirect3DVertexShader9.h"
#include "platform/shaders/FakeShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/dx9/Dx9TestContext.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderManagerHost.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/shaders/ShaderProgramDef.h"
#include "render/states/ColorState.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/VertexInterface.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "scene/CameraProjections.h"
#include "support/TestPaths.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace Dx9CgContextTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Files held in memory, else the shipped shaders of content/shaders.
class FileHost : public ShaderManagerHost {
public:
    // Reads the whole file to find its size. -1 means that the name is neither in the map nor on
    // disk, so an empty file, with 0, stays distinct from a missing one.
    int64_t GetFileSize(const String& name) override
    {
        std::string text;
        return Find(name.GetText(), text) ? static_cast<int64_t>(text.size()) : -1;
    }
    // Looks the name up as GetFileSize does, so both work from the same source. content is written
    // just on success, and is given an explicit length rather than relying on a closing zero.
    bool LoadFile(const String& name, String& content) override
    {
        std::string text;
        if (!Find(name.GetText(), text))
            return false;
        content = String(static_cast<int32_t>(text.size()), text.data());
        return true;
    }
    bool GetShaderReplacements(TiXmlElement*& element) override
    {
        element = nullptr;
        return false;
    }
    String GetProperty(const String&) override { return String(); }

    // Tests add shaders here under the name a definition uses. The map is asked before the disk,
    // so an entry hides a shipped shader of the same name.
    std::map<std::string, std::string> files;

private:
    bool Find(const std::string& name, std::string& text) const
    {
        auto found = files.find(name);
        if (found != files.end()) {
            text = found->second;
            return true;
        }
        // Binary mode keeps line endings as they are on disk, so the size reported is that of the
        // stored bytes. The file is opened anew at each call; nothing is kept.
        std::ifstream file(std::string(RO3_SOURCE_DIR) + "/content/shaders/" + name, std::ios::binary);
        if (!file)
            return false;
        std::ostringstream read;
        read << file.rdbuf();
        text = read.str();
        return true;
    }
};

// The texture halved in red, placed by the automatic matrix.
const char kPairVertex[] = "#version 110\n"
                           "uniform mat4 WORLDVIEWPROJECTION;\n"
                           "void main()\n"
                           "{\n"
                           "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                           "    gl_Position = WORLDVIEWPROJECTION * gl_Vertex;\n"
                           "}\n";
const char kPairFragment[] = "#version 110\n"
                             "uniform sampler2D diffuseSampler;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_FragColor = texture2D(diffuseSampler, gl_TexCoord[0].xy) * vec4(0.5, 1.0, 1.0, 1.0);\n"
                             "}\n";

// Looks into a cube texture along (3u', 3v', 1) for u', v' from -1 to 1
// across the quad: the +Z face in the middle, the side faces at the edges.
const char kCubeFragment[] = "#version 110\n"
                             "uniform samplerCube skySampler;\n"
                             "void main()\n"
                             "{\n"
                             "    vec2 t = gl_TexCoord[0].xy * 2.0 - 1.0;\n"
                             "    gl_FragColor = textureCube(skySampler, vec3(3.0 * t.x, 3.0 * t.y, 1.0));\n"
                             "}\n";

// The colour of each cube face, in the order of the faces.
const uint8_t kFaceColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

// A cube texture of 4 × 4 faces, each of its own colour.
template <class Context> Ptr<LTexture> MakeCube(Context& context)
{
    // The texture carries the name of the sampler in kCubeFragment, by which the program finds it.
    // Nearest filtering keeps the texels' colours unmixed, which lets the pixel checks on the
    // faces ask for an exact match.
    Ptr<LTexture> texture(new LTexture());
    texture->SetName("skySampler");
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    texture->ReleaseTexParamsLock();
    Ptr<Image> image(new Image(Image::RGB8, 4, 4, 1, 6, 1, nullptr, false));
    for (int32_t face = 0; face < 6; ++face) {
        // One face of 16 RGB texels, 48 bytes. The array is handed to the image and not freed
        // here.
        uint8_t* data = new uint8_t[4 * 4 * 3];
        for (int32_t i = 0; i < 16; ++i)
            std::memcpy(data + i * 3, kFaceColours[face], 3);
        image->SetLevelData(0, face, data);
    }
    EXPECT_TRUE(context.renderer->CreateTexture(texture.Get(), image.Get(), false));
    EXPECT_EQ(texture->GetTextureType(), LTexture::TT_CUBE);
    return texture;
}

// A 4 × 4 texture of one colour made on the context's renderer.
template <class Context> Ptr<LTexture> MakeTexture(Context& context, const char* name, uint8_t r, uint8_t g, uint8_t b)
{
    // The name is what shader samplers are matched by, so callers choose it to make a texture
    // match or miss. With a single colour in all texels the result does not depend on where the
    // quad is sampled.
    Ptr<LTexture> texture(new LTexture());
    texture->SetName(name);
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = BlendParams::AM_MODULATE;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    texture->ReleaseTexParamsLock();
    Ptr<Image> image(new Image(Image::RGB8, 4, 4, 1, 1, 1, nullptr, false));
    const int32_t bytes = image->GetLevelSize(0);
    uint8_t* data = new uint8_t[bytes];
    for (int32_t i = 0; i + 2 < bytes; i += 3) {
        data[i] = r;
        data[i + 1] = g;
        data[i + 2] = b;
    }
    image->SetLevelData(0, 0, data);
    EXPECT_TRUE(context.renderer->CreateTexture(texture.Get(), image.Get(), false));
    return texture;
}

// A quad from x0 to x0 + 0.8 with one effect of the textures and definition,
// bound, so the renderer decided whether it supports the effect.
Ptr<LMesh> EffectQuad(Renderer* renderer, float x0, std::initializer_list<LTexture*> textures, ShaderDef* definition)
{
    // The textures are appended in the order of the list, which matters when several carry the
    // sampler's name. Bind runs after the effect is attached: the callers ask for GetActiveEffect
    // right after this, and it tells whether the renderer took the effect.
    Ptr<LMesh> mesh = GlTestContext::Quad(x0, -0.4f, x0 + 0.8f, 0.4f, 0.0f, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    for (LTexture* texture : textures)
        effect->AppendTexture(texture);
    effect->SetShaderDef(definition);
    mesh->AttachEffect(effect);
    mesh->Bind(renderer, nullptr);
    return mesh;
}

Ptr<Node> Root(std::initializer_list<Spatial*> children)
{
    // Attaches in list order, which matters where a later quad has to cover an earlier one.
    Ptr<Node> root(new Node());
    for (Spatial* child : children)
        root->AttachChild(child);
    return root;
}

bool Near(const Rgb& got, const Rgb& expected, int tolerance)
{
    return std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
           std::abs(got.b - expected.b) <= tolerance;
}

::testing::AssertionResult IsColour(const Rgb& got, const Rgb& expected, int tolerance)
{
    if (Near(got, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.r << " " << got.g << " " << got.b;
}

// demo.xml and demo.params are not in the fixture's map, so FileHost reads them from
// content/shaders. The name given for texture 0 is the one the caller's texture has to carry for
// the effect to find it.
Ptr<ShaderEffectDef> DemoEffect()
{
    Ptr<ShaderEffectDef> definition(new ShaderEffectDef("demo.xml", "demo.params", false, "demo"));
    definition->SetTextureName(0, "diffuseSampler");
    return definition;
}

// The demo effect (texture × the parameter file's tint) on a quad.
template <class Context> std::vector<uint8_t> DrawDemoEffect(Context& context)
{
    // The tint takes (200, 160, 100) to the (200, 144, 80) expected on screen: factors of 1, 0.9
    // and 0.8. Changing the colour here or the tint in the parameter file means changing the pixel
    // checks of the tests that draw this.
    Ptr<LTexture> texture = MakeTexture(context, "diffuseSampler", 200, 160, 100);
    Ptr<ShaderEffectDef> definition = DemoEffect();
    Ptr<LMesh> shaded = EffectQuad(context.renderer, -0.4f, {texture.Get()}, definition.Get());
    EXPECT_TRUE(shaded->GetActiveEffect() != nullptr && shaded->GetActiveEffect()->HasShaderEffect());
    context.DrawFrame(Root({shaded}));
    // Returned by value, so the picture outlives the context that drew it.
    return context.frame;
}

class Dx9Shaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.files["pair.vert"] = kPairVertex;
        host.files["pair.frag"] = kPairFragment;
        host.files["cube.frag"] = kCubeFragment;
    }

    // Declared first: the managers the renderers own read through it.
    FileHost host;
};

} // namespace

TEST_F(Dx9Shaders, TheRendererMakesAContextOnTheLayersDevice)
{
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    auto* context = dynamic_cast<Dx9CgContext*>(dx.renderer->GetCgContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CgContext::GetCurrent(), context);
    EXPECT_EQ(context->GetDevice(), dx.renderer->GetDevice());
    // These are the names of GLSL profiles: programs on this layer are written in GLSL, which is
    // why the same shader texts can serve both renderers.
    EXPECT_STREQ(Dx9CgContext::GetProfileName(context->GetVertexProfile()), "glslv");
    EXPECT_STREQ(Dx9CgContext::GetProfileName(context->GetFragmentProfile()), "glslf");
    EXPECT_TRUE(dx.renderer->GetCapabilities().shaders);
}

TEST_F(Dx9Shaders, TheDemoEffectAgreesWithTheOpenGlRenderer)
{
    // Filled inside a block so that the OpenGL context is gone before the Direct3D 9 one is
    // opened; the two are not alive together.
    std::vector<uint8_t> reference;
    {
        GlTestContext gl(64, 64, Renderer::FrameBufferDescription(), new ShaderManagerImpl(&host));
        ASSERT_TRUE(gl.IsReady());
        reference = DrawDemoEffect(gl);
    }
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    const std::vector<uint8_t> picture = DrawDemoEffect(dx);
    ASSERT_EQ(picture.size(), reference.size());
    // The tinted texture in the middle, the background outside.
    EXPECT_TRUE(IsColour(dx.Pixel(32, 32), {200, 144, 80}, 2));
    EXPECT_TRUE(IsColour(dx.Pixel(4, 4), {0, 0, 0}, 0));
    // Counts pixels, not bytes: i steps over RGB triples and the break leaves after the first
    // channel that is off by more than 2. The limit 64 * 64 / 200 is 20 of 4096 pixels, which
    // leaves room for small differences such as those along the quad's edges.
    int differing = 0;
    for (size_t i = 0; i < picture.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(picture[i + c]) - static_cast<int>(reference[i + c])) > 2) {
                ++differing;
                break;
            }
    EXPECT_LE(differing, 64 * 64 / 200);
    // The device is back on the fixed pipeline after the draw.
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // A shader still set would come back with a reference added; null is expected, so there is
    // nothing to release.
    dx.renderer->GetDevice()->GetVertexShader(&vertexShader);
    dx.renderer->GetDevice()->GetPixelShader(&pixelShader);
    EXPECT_EQ(vertexShader, nullptr);
    EXPECT_EQ(pixelShader, nullptr);
}

TEST_F(Dx9Shaders, AProgramPairDrawsWithTheFirstTextureOfItsSamplersNameAndLetsGoAfterwards)
{
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    // Each texture would leave its own mark through pair.frag, which halves red: other gives about
    // (127, 0, 0), second (0, 0, 255) and matched (100, 200, 100). The last is the colour
    // expected, so the match goes by name first and then by order in the effect.
    Ptr<LTexture> other = MakeTexture(dx, "other", 255, 0, 0);
    Ptr<LTexture> matched = MakeTexture(dx, "diffuseSampler", 200, 200, 100);
    Ptr<LTexture> second = MakeTexture(dx, "diffuseSampler", 0, 0, 255);
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("pair.vert", "pair.frag", "", false, "pair"));
    Ptr<LMesh> mesh = EffectQuad(dx.renderer, -0.4f, {other.Get(), matched.Get(), second.Get()}, definition.Get());
    ASSERT_TRUE(mesh->GetActiveEffect() != nullptr && mesh->GetActiveEffect()->HasValidShader());
    dx.DrawFrame(Root({mesh}));
    EXPECT_TRUE(IsColour(dx.Pixel(32, 32), {100, 200, 100}, 2));
    EXPECT_TRUE(IsColour(dx.Pixel(2, 2), {0, 0, 0}, 0));
    // A plain quad drawn after it goes through the fixed pipeline again.
    Ptr<LMesh> plain = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    // Drawn after the program's quad, over the same place and at the same depth. Green at the
    // centre shows that neither the program nor its texture is still in force.
    plain->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), true)));
    dx.DrawFrame(Root({mesh, plain}));
    EXPECT_TRUE(IsColour(dx.Pixel(32, 32), {0, 255, 0}, 1));
}

namespace {

template <class Context> std::vector<uint8_t> DrawCube(Context& context)
{
    Ptr<LTexture> cube = MakeCube(context);
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("pair.vert", "cube.frag", "", false, "cube"));
    Ptr<LMesh> mesh = GlTestContext::Quad(-0.8f, -0.8f, 0.8f, 0.8f, 0.0f, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(cube.Get());
    effect->SetShaderDef(definition.Get());
    mesh->AttachEffect(effect);
    mesh->Bind(context.renderer, nullptr);
    EXPECT_TRUE(mesh->GetActiveEffect() != nullptr && mesh->GetActiveEffect()->HasValidShader());
    context.DrawFrame(Root({mesh}));
    return context.frame;
}

} // namespace

TEST_F(Dx9Shaders, ACubeTextureSampledByAProgramAgreesWithTheOpenGlRenderer)
{
    std::vector<uint8_t> reference;
    {
        GlTestContext gl(64, 64, Renderer::FrameBufferDescription(), new ShaderManagerImpl(&host));
        ASSERT_TRUE(gl.IsReady());
        reference = DrawCube(gl);
    }
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    const std::vector<uint8_t> picture = DrawCube(dx);
    ASSERT_EQ(picture.size(), reference.size());
    // +Z in the middle; -X at the left edge, +X at the right; -Y below, +Y above.
    const auto face = [](int index) { return Rgb{kFaceColours[index][0], kFaceColours[index][1], kFaceColours[index][2]}; };
    // The face is chosen by the largest component of the direction. In the middle (0, 0, 1) picks
    // +Z; at u' = -0.9 the direction is (-2.7, 0, 1) and picks -X. +Z fills the middle third,
    // where 3u' and 3v' are below 1 in size, so the pixels are taken away from the borders between
    // faces.
    EXPECT_TRUE(IsColour(dx.Pixel(32, 32), face(4), 0));
    EXPECT_TRUE(IsColour(dx.Pixel(9, 32), face(1), 0));
    EXPECT_TRUE(IsColour(dx.Pixel(54, 32), face(0), 0));
    EXPECT_TRUE(IsColour(dx.Pixel(32, 9), face(3), 0));
    EXPECT_TRUE(IsColour(dx.Pixel(32, 54), face(2), 0));
    int differing = 0;
    for (size_t i = 0; i < picture.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(picture[i + c]) - static_cast<int>(reference[i + c])) > 2) {
                ++differing;
                break;
            }
    EXPECT_LE(differing, 64 * 64 / 200);
}

namespace {

// The quad's coordinates spread from -0.5 to 1.5, so the texture is read
// past its edges on every side.
const char kWideVertex[] = "#version 110\n"
                           "uniform mat4 WORLDVIEWPROJECTION;\n"
                           "void main()\n"
                           "{\n"
                           "    gl_TexCoord[0] = gl_MultiTexCoord0 * 2.0 - 0.5;\n"
                           "    gl_Position = WORLDVIEWPROJECTION * gl_Vertex;\n"
                           "}\n";

// A 2 x 1 texture, red then blue, filtered and addressed as given, drawn
// by the program pair over a quad.
template <class Context>
std::vector<uint8_t> DrawSampled(Context& context, int32_t magnifying, int32_t minifying, int32_t wrap,
                                 ShaderDef* effectDefinition = nullptr)
{
    // No anisotropy in use: with it every shader texture minifies
    // anisotropically, which a context may apply when it magnifies too.
    context.renderer->SetAnisotropy(0.0f);
    Ptr<LTexture> texture(new LTexture());
    texture->SetName("diffuseSampler");
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MagFilter = magnifying;
    sampling->MinFilter = minifying;
    sampling->WrapS = wrap;
    sampling->WrapT = wrap;
    texture->ReleaseTexParamsLock();
    Ptr<Image> image(new Image(Image::RGB8, 2, 1, 1, 1, 1, nullptr, false));
    // Red at the left, blue at the right. At the coordinate -0.25 repeating reads the same place
    // as 0.75, which is blue, while clamping to the edge reads red. Nearest gives one texel's
    // colour, linear a blend near the border of the two, so both filter and wrap mode can be seen
    // in the picture.
    image->SetLevelData(0, 0, new uint8_t[6]{255, 0, 0, 0, 0, 255});
    EXPECT_TRUE(context.renderer->CreateTexture(texture.Get(), image.Get(), false));
    // Shares the definition passed in or holds the one made below. The default pair needs
    // wide.vert in the host's map, so a caller that passes no definition has to put it there
    // first.
    Ptr<ShaderDef> definition = effectDefinition;
    if (definition.Get() == nullptr)
        definition = new ShaderProgramDef("wide.vert", "pair.frag", "", false, "wide");
    Ptr<LMesh> mesh = EffectQuad(context.renderer, -0.8f, {texture.Get()}, definition.Get());
    // A program pair answers through HasValidShader and an effect through HasShaderEffect; both
    // kinds pass through here, so either answer will do.
    EXPECT_TRUE(mesh->GetActiveEffect() != nullptr &&
                (mesh->GetActiveEffect()->HasValidShader() || mesh->GetActiveEffect()->HasShaderEffect()));
    context.DrawFrame(Root({mesh}));
    return context.frame;
}

// Counts the pixels in which some channel differs by more than the tolerance, each pixel once. It
// stops at the end of the shorter picture, so a difference in size is not reported here; the
// comparisons between the two renderers check the sizes beforehand.
int CountDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    int differing = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c])) > tolerance) {
                ++differing;
                break;
            }
    return differing;
}

} // namespace

TEST_F(Dx9Shaders, AProgramSamplesItsTextureWithTheTexturesFilterAndAddressingAsOnOpenGl)
{
    host.files["wide.vert"] = kWideVertex;
    struct Case {
        const char* what;
        int32_t magnifying;
        int32_t minifying;
        int32_t wrap;
    };
    const Case cases[] = {
        {"nearest, repeated", TexParams::MG_NEAREST, TexParams::MN_NEAREST, TexParams::WM_REPEAT},
        {"linear, clamped to the edge", TexParams::MG_LINEAR, TexParams::MN_LINEAR, TexParams::WM_CLAMP_TO_EDGE},
        {"linear, repeated", TexParams::MG_LINEAR, TexParams::MN_LINEAR, TexParams::WM_REPEAT},
        {"nearest, clamped to the edge", TexParams::MG_NEAREST, TexParams::MN_NEAREST, TexParams::WM_CLAMP_TO_EDGE},
    };
    // references[i] belongs to cases[i]. The four pictures are compared pairwise first: had two
    // cases looked alike on OpenGL, the match on Direct3D 9 would not tell whether filter and
    // addressing were followed.
    std::vector<std::vector<uint8_t>> references;
    {
        GlTestContext gl(64, 64, Renderer::FrameBufferDescription(), new ShaderManagerImpl(&host));
        ASSERT_TRUE(gl.IsReady());
        for (const Case& c : cases)
            references.push_back(DrawSampled(gl, c.magnifying, c.minifying, c.wrap));
    }
    // Each way of sampling gives a picture of its own.
    for (size_t i = 0; i < references.size(); ++i)
        for (size_t j = i + 1; j < references.size(); ++j)
            EXPECT_GT(CountDiffering(references[i], references[j], 8), 64) << cases[i].what << " / " << cases[j].what;
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    for (size_t i = 0; i < references.size(); ++i) {
        // The cases follow one another on one context, so a filter or wrap mode kept from the case
        // before would show up as a difference.
        const std::vector<uint8_t> picture = DrawSampled(dx, cases[i].magnifying, cases[i].minifying, cases[i].wrap);
        ASSERT_EQ(picture.size(), references[i].size());
        EXPECT_LE(CountDiffering(picture, references[i], 3), 64 * 64 / 200) << cases[i].what;
    }
}

TEST_F(Dx9Shaders, AnEffectSamplesItsTextureWithTheTexturesFilterAsOnOpenGl)
{
    // The demo effect's sampler over the texture's two texels: nearest shows
    // two halves, linear a blend between them.
    const int32_t filters[2][2] = {{TexParams::MG_NEAREST, TexParams::MN_NEAREST},
                                   {TexParams::MG_LINEAR, TexParams::MN_LINEAR}};
    std::vector<std::vector<uint8_t>> references;
    {
        GlTestContext gl(64, 64, Renderer::FrameBufferDescription(), new ShaderManagerImpl(&host));
        ASSERT_TRUE(gl.IsReady());
        for (const auto& filter : filters)
            references.push_back(DrawSampled(gl, filter[0], filter[1], TexParams::WM_CLAMP_TO_EDGE, DemoEffect().Get()));
    }
    // Had the effect's sampler ignored the texture's filter, the two references would be alike and
    // the comparison below would prove little; more than 64 pixels must differ by more than 8.
    EXPECT_GT(CountDiffering(references[0], references[1], 8), 64);
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    for (size_t i = 0; i < references.size(); ++i) {
        // DemoEffect returns a Ptr that lives until the end of the full expression, so the raw
        // pointer from Get stays good for the whole call.
        const std::vector<uint8_t> picture =
            DrawSampled(dx, filters[i][0], filters[i][1], TexParams::WM_CLAMP_TO_EDGE, DemoEffect().Get());
        ASSERT_EQ(picture.size(), references[i].size());
        EXPECT_LE(CountDiffering(picture, references[i], 3), 64 * 64 / 200) << "filter " << filters[i][0];
    }
}

namespace {

// Passes the second colour alone to the fragment program, so a red pixel would mean that the first
// colour was taken in its place.
const char kSecondVertex[] = "#version 110\n"
                             "uniform mat4 WORLDVIEWPROJECTION;\n"
                             "attribute vec4 secondaryColor;\n"
                             "varying vec4 colour;\n"
                             "void main()\n"
                             "{\n"
                             "    colour = secondaryColor;\n"
                             "    gl_Position = WORLDVIEWPROJECTION * gl_Vertex;\n"
                             "}\n";
const char kSecondFragment[] = "#version 110\nvarying vec4 colour;\nvoid main() { gl_FragColor = colour; }\n";

// A quad whose vertices carry a first colour (red, packed) and a second one
// (light blue, in floats), drawn with the definition given or none.
template <class Context> std::vector<uint8_t> DrawTwoColours(Context& context, ShaderDef* definition)
{
    using VD = VertexDeclaration;
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, 4);
    declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_FLOAT4, 0, 4);
    declaration->AddElement(VD::USAGE_SECONDARY_COLOR, VD::TYPE_FLOAT4, 0, 4);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, 6), new VertexInterface(declaration, 4)));
    const float corners[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const float first[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float second[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    VertexInterface* vertices = mesh->GetVertices();
    // The null pointer marks the positions, which take a different corner for each vertex, 3
    // floats or 12 bytes. The colours put the same 4 floats, 16 bytes, in all four vertices.
    const std::pair<int32_t, const float*> fills[3] = {
        {VD::USAGE_POSITION, nullptr}, {VD::USAGE_COLOR, first}, {VD::USAGE_SECONDARY_COLOR, second}};
    for (const auto& fill : fills) {
        VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, fill.first, 0, false);
        // The fatal ASSERT macros of the test library return without a value and cannot be used in
        // a function with a result, so a failed access is reported by EXPECT and answered with an
        // empty picture.
        EXPECT_NE(access, nullptr);
        if (access == nullptr)
            return {};
        for (int32_t i = 0; i < 4; ++i)
            std::memcpy(access->GetElement(i), fill.second != nullptr ? fill.second : corners[i],
                        fill.second != nullptr ? 4 * sizeof(float) : sizeof corners[i]);
        vertices->ReleaseVertexAccess(access);
    }
    IndexInterface* indices = mesh->GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false);
    EXPECT_NE(access, nullptr);
    if (access == nullptr)
        return {};
    // Two triangles sharing the diagonal from corner 0 to corner 2, both counter-clockwise.
    const int32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t i = 0; i < 6; ++i)
        *access->Get<int32_t>(i) = order[i];
    indices->ReleaseIndexAccess(access);
    mesh->UpdateMS(false);
    // Without a definition no effect is attached, and the mesh goes through the fixed pipeline,
    // which is to show the first colour. With one, the effect being active after Bind tells that
    // the renderer accepted it.
    if (definition != nullptr) {
        Ptr<LockableEffect> effect(new LockableEffect());
        effect->SetShaderDef(definition);
        mesh->AttachEffect(effect);
        mesh->Bind(context.renderer, nullptr);
        EXPECT_EQ(mesh->GetActiveEffect(), effect.Get());
    }
    context.DrawFrame(Root({mesh}));
    return context.frame;
}

} // namespace

TEST_F(Dx9Shaders, TheSecondVertexColourReachesProgramsAndLeavesTheFirstToTheFixedPath)
{
    host.files["second.vert"] = kSecondVertex;
    host.files["second.frag"] = kSecondFragment;
    std::vector<uint8_t> references[2];
    {
        GlTestContext gl(64, 64, Renderer::FrameBufferDescription(), new ShaderManagerImpl(&host));
        ASSERT_TRUE(gl.IsReady());
        Ptr<ShaderProgramDef> definition(new ShaderProgramDef("second.vert", "second.frag", "", false, "second"));
        references[0] = DrawTwoColours(gl, nullptr);
        references[1] = DrawTwoColours(gl, definition.Get());
    }
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("second.vert", "second.frag", "", false, "second"));
    const std::vector<uint8_t> fixed = DrawTwoColours(dx, nullptr);
    // Pixel reads the frame drawn last, so each check stands before the next draw. The second
    // colour is 0.2, 0.6 and 1.0 of 255, that is 51, 153 and 255.
    EXPECT_TRUE(IsColour(dx.Pixel(32, 32), {255, 0, 0}, 1));
    const std::vector<uint8_t> programmed = DrawTwoColours(dx, definition.Get());
    EXPECT_TRUE(IsColour(dx.Pixel(32, 32), {51, 153, 255}, 2));
    EXPECT_EQ(fixed.size(), references[0].size());
    EXPECT_EQ(programmed.size(), references[1].size());
    for (size_t i = 0; i < fixed.size() && i < references[0].size(); ++i)
        EXPECT_NEAR(fixed[i], references[0][i], 2) << "fixed, byte " << i;
    for (size_t i = 0; i < programmed.size() && i < references[1].size(); ++i)
        EXPECT_NEAR(programmed[i], references[1][i], 2) << "program, byte " << i;
}

TEST_F(Dx9Shaders, AnEffectsOwnVerticesAreCheckedByTheirLargestCoordinateSet)
{
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    using VD = VertexDeclaration;
    Ptr<ShaderProgramDef> definition(new ShaderProgramDef("pair.vert", "pair.frag", "", false, "pair"));
    // Sets count from 0, so sets - 1 is the last index allowed and sets the first refused: with 8
    // sets, 7 passes and 8 does not. The number is asked of the renderer rather than fixed here,
    // so the cases follow its capabilities.
    const int32_t sets = dx.renderer->GetCapabilities().textureCoordinateSets;
    struct Case {
        const char* name;
        int32_t usage;
        int32_t usageIndex;
        bool supported;
    };
    // Vertices of its own with colours only need no coordinate set at all.
    const Case cases[] = {
        {"colours only", VD::USAGE_COLOR, 0, true},
        {"the last set there is", VD::USAGE_TEXCOORD, sets - 1, true},
        {"one set past the last", VD::USAGE_TEXCOORD, sets, false},
    };
    for (const Case& c : cases) {
        Ptr<VD> declaration(new VD());
        declaration->AddElement(c.usage, VD::TYPE_FLOAT4, c.usageIndex, 4);
        Ptr<LockableEffect> effect(new LockableEffect());
        // The vertices belong to the effect rather than to a mesh, and CheckEffectSupport is asked
        // directly, with nothing bound or drawn. The program pair is the same in each case, so the
        // answer turns on the declaration.
        effect->SetVertexData(new VertexInterface(declaration, 4));
        effect->SetShaderDef(definition.Get());
        EXPECT_EQ(dx.renderer->CheckEffectSupport(effect.Get()), c.supported) << c.name;
    }
}

TEST_F(Dx9Shaders, ADeviceMadeAnewAfterARefusedResetIsHandedToTheContext)
{
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&host));
    ASSERT_TRUE(dx.IsReady());
    auto* context = dynamic_cast<Dx9CgContext*>(dx.renderer->GetCgContext());
    ASSERT_NE(context, nullptr);
    // Held here so that the old device's address cannot come back for the new one.
    IDirect3DDevice9* old = dx.renderer->GetDevice();
    old->AddRef();
    // A render target of the default pool makes the reset refuse.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(old->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    // While the device is lost, the scene is refused. Once it can be reset, the next BeginScene
    // tries that, fails on the texture still alive and replaces the device; that scene is refused
    // too. The texture must therefore live until after the second call.
    old->ForceLostForTesting(true);
    EXPECT_FALSE(dx.renderer->BeginScene(dx.camera.Get()));
    old->ForceLostForTesting(false);
    EXPECT_FALSE(dx.renderer->BeginScene(dx.camera.Get()));
    target->Release();
    ASSERT_NE(dx.renderer->GetDevice(), old);
    ASSERT_NE(dx.renderer->GetDevice(), nullptr);
    EXPECT_EQ(context->GetDevice(), dx.renderer->GetDevice());
    old->Release();
    // The next scene resets the new device.
    EXPECT_TRUE(dx.renderer->BeginScene(dx.camera.Get()));
    dx.renderer->EndScene();
    EXPECT_FALSE(dx.renderer->IsDeviceLost());

    // The effect draws on the new device, which is on the fixed pipeline after it.
    DrawDemoEffect(dx);
    EXPECT_TRUE(IsColour(dx.Pixel(32, 32), {200, 144, 80}, 2));
    IDirect3DPixelShader9* pixelShader = nullptr;
    dx.renderer->GetDevice()->GetPixelShader(&pixelShader);
    EXPECT_EQ(pixelShader, nullptr);
}

namespace {

// Reads the matrices the device loaded for a draw and the three parameters.
class ProbeRenderer : public Dx9Renderer {
public:
    ProbeRenderer(SdlWindow* window, TextureManager* textures)
        : Dx9Renderer(window, FrameBufferDescription(), 64, 64, textures, nullptr)
    {
    }
    void DrawElements2() override
    {
        // The base class draws first, so the matrices read back are those loaded for this draw.
        // The parameters are answered straight after, while the mesh's transform is still the
        // current one. The layer runs on OpenGL, so glGetFloatv sees what the device loaded.
        Dx9Renderer::DrawElements2();
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        for (CgParameter* parameter : parameters)
            answered.push_back(SetAutoParameter(parameter));
    }
    float modelView[16] = {};
    float projection[16] = {};
    // Not owned; the test keeps the parameters alive in held. Each draw adds one entry to answered
    // for each of them.
    std::vector<CgParameter*> parameters;
    std::vector<bool> answered;
};

// OpenGL returns matrices column by column: row 0, column 3 is element 12. The values given to
// shader parameters are read below as row * 4 + column instead, where the same element is 3.
float At(const float* columns, int row, int column) { return columns[column * 4 + row]; }

} // namespace

TEST(Dx9RendererAutoParameters, MatricesMatchWhatTheDeviceLoadsForTheFixedPipeline)
{
    // Set before StartVideo, because SDL reads the driver's name when video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(SdlWindow::StartVideo());
    SdlWindow window;
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(Renderer::FrameBufferDescription());
    ASSERT_TRUE(window.Create("probe", 64, 64, false, &attributes));
    // The renderer draws through this window's OpenGL context, so the context is made current
    // before the renderer is built.
    ASSERT_TRUE(window.MakeCurrent());
    auto* renderer = new ProbeRenderer(&window, new CountingTextureManager());
    ASSERT_TRUE(renderer->IsDeviceCreated());

    FakeShaderRuntime runtime;
    // Parameters on the fake runtime keep the values they are given, so the test can read them
    // back by handle after the draw.
    CgContext context(nullptr, &runtime);
    const char* semantics[3] = {"WORLDVIEW", "WORLDVIEWPROJECTION", "VIEWINVERSE"};
    std::vector<Ptr<CgParameter>> held;
    std::vector<ShaderRuntime::Handle> handles;
    for (const char* semantic : semantics) {
        handles.push_back(runtime.AddParameter(semantic, ShaderValueType::Float4x4, semantic, "float4x4"));
        held.emplace_back(new CgParameter(&context, handles.back()));
        renderer->parameters.push_back(held.back().Get());
    }
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(50.0f, 1.0f, 1.0f, 40.0f);
    const float c = std::cos(0.3f);
    const float s = std::sin(0.3f);
    // Three unit vectors at right angles, turned by 0.3 about y; the third, (-s, 0, -c), points
    // from the camera at z = 6 back towards the quad. A turned camera off the axes gives matrices
    // in which swapped rows and columns or a wrong sign change the numbers.
    camera->SetFrame(Vector3f(1.0f, 0.5f, 6.0f), Vector3f(c, 0, -s), Vector3f(0, 1, 0), Vector3f(-s, 0, -c));
    camera->UpdateGS(0.0);
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    // A turn about z, an uneven scale and a shift together: the result depends on the order in
    // which they are applied, and a transposed matrix would not pass.
    quad->GetLocal().SetRotate(Matrix3f(c, -s, 0, s, c, 0, 0, 0, 1));
    quad->GetLocal().SetScale(Vector3f(1.5f, 0.5f, 2.0f));
    quad->GetLocal().SetTranslate(Vector3f(0.2f, -0.3f, 0.4f));
    Ptr<Node> root = Root({quad});
    root->UpdateGS(0.0);
    root->UpdateRS();
    ASSERT_TRUE(renderer->BeginScene(camera.Get()));
    renderer->DrawScene(root.Get());
    renderer->EndScene();

    // Three entries mean that one draw took place and that each semantic was answered; two draws
    // would give six.
    ASSERT_EQ(renderer->answered, (std::vector<bool>{true, true, true}));
    const std::vector<float>& worldView = runtime.Find(handles[0])->floats;
    const std::vector<float>& worldViewProjection = runtime.Find(handles[1])->floats;
    const std::vector<float>& viewInverse = runtime.Find(handles[2])->floats;
    ASSERT_EQ(worldView.size(), 16u);
    ASSERT_EQ(worldViewProjection.size(), 16u);
    ASSERT_EQ(viewInverse.size(), 16u);
    // The device's model-view looks down -z: the world-view with its third row turned.
    const float flip[4] = {1, 1, -1, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(flip[row] * worldView[row * 4 + column], At(renderer->modelView, row, column), 1e-4f)
                << row << "," << column;
            // One element of projection times model-view. The turned z cancels between the two
            // factors, so the product is compared without the flip.
            float clip = 0.0f;
            for (int k = 0; k < 4; ++k)
                clip += At(renderer->projection, row, k) * At(renderer->modelView, k, column);
            EXPECT_NEAR(worldViewProjection[row * 4 + column], clip, 1e-4f) << row << "," << column;
        }
    // The view's rotation with its third row turned; no translation.
    EXPECT_NEAR(viewInverse[0], c, 1e-5f);
    // Index 2 is row 0, column 2. Row 0 is the camera's first vector (c, 0, -s); row 2 is its
    // third vector with the sign changed, (s, 0, c), whose ends are at 8 and 10.
    EXPECT_NEAR(viewInverse[2], -s, 1e-5f);
    EXPECT_NEAR(viewInverse[8], s, 1e-5f);
    EXPECT_NEAR(viewInverse[10], c, 1e-5f);
    // Row 0, column 3 stays zero although the camera stands at x = 1.
    EXPECT_EQ(viewInverse[3], 0.0f);
    EXPECT_EQ(viewInverse[15], 1.0f);
    // The parameters go first, while their context and runtime still exist, and the renderer goes
    // before the window, a local that is destroyed at the end of the test. After clear the
    // renderer's own pointers to the parameters are no longer good, so nothing may be drawn with
    // it from here on.
    held.clear();
    delete renderer;
}

} // namespace Dx9CgContextTestLocal
