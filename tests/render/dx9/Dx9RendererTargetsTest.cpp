// Several render targets at once: the Direct3D 9 renderer draws one scene
// into two to four textures with a pixel program that writes another value
// into each; the OpenGL renderer draws the same scene into one texture with
// a program that writes one of those values. Each texture is then shown on
// a quad and the pictures compared pixel by pixel.
#include "render/LockableEffect.h"
#include "render/dx9/Dx9TestContext.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/shaders/ShaderManagerHost.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/shaders/ShaderProgramDef.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "scene/CameraProjections.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Dx9RendererTargetsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The program files, held in memory.
class TargetProgramFiles : public ShaderManagerHost {
public:
    int64_t GetFileSize(const String& name) override
    {
        const auto found = files.find(name.GetText());
        return found != files.end() ? static_cast<int64_t>(found->second.size()) : -1;
    }
    bool LoadFile(const String& name, String& content) override
    {
        const auto found = files.find(name.GetText());
        if (found == files.end())
            return false;
        content = String(static_cast<int32_t>(found->second.size()), found->second.data());
        return true;
    }
    bool GetShaderReplacements(TiXmlElement*& element) override
    {
        element = nullptr;
        return false;
    }
    String GetProperty(const String&) override { return String(); }

    std::map<std::string, std::string> files;
};

constexpr int32_t kMaxTargets = 4;
constexpr int32_t kTargetSize = 32;

// What the program writes into target i: the picture, the texture
// coordinates, the picture's complement and the coordinates turned about;
// none of them the same upside down or mirrored.
const char* const kTargetValues[kMaxTargets] = {
    "texture2D(diffuseSampler, uv)",
    "vec4(uv.x, uv.y, 0.25, 1.0)",
    "vec4(vec3(1.0) - texture2D(diffuseSampler, uv).rgb, 1.0)",
    "vec4(uv.y, 0.5, 1.0 - uv.x, 1.0)",
};

const char kTargetVertex[] = "#version 110\n"
                             "uniform mat4 WORLDVIEWPROJECTION;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                             "    gl_Position = WORLDVIEWPROJECTION * gl_Vertex;\n"
                             "}\n";

std::string FragmentHead()
{
    return "#version 110\n"
           "uniform sampler2D diffuseSampler;\n"
           "void main()\n"
           "{\n"
           "    vec2 uv = gl_TexCoord[0].xy;\n";
}

// Writes the first count values, each into its own target.
std::string SeveralTargetsFragment(int32_t count)
{
    std::string text = FragmentHead();
    for (int32_t i = 0; i < count; ++i)
        text += "    gl_FragData[" + std::to_string(i) + "] = " + kTargetValues[i] + ";\n";
    return text + "}\n";
}

// Writes the one value into the only target.
std::string OneTargetFragment(int32_t value)
{
    return FragmentHead() + "    gl_FragColor = " + kTargetValues[value] + ";\n}\n";
}

void AddProgramFiles(TargetProgramFiles& files)
{
    files.files["targets.vert"] = kTargetVertex;
    for (int32_t i = 0; i < kMaxTargets; ++i) {
        files.files["several" + std::to_string(i + 1) + ".frag"] = SeveralTargetsFragment(i + 1);
        files.files["one" + std::to_string(i) + ".frag"] = OneTargetFragment(i);
    }
}

Ptr<Node> Root(std::initializer_list<Spatial*> children)
{
    Ptr<Node> root(new Node());
    for (Spatial* child : children)
        root->AttachChild(child);
    return root;
}

void SampleNearest(LTexture* texture)
{
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    texture->ReleaseTexParamsLock();
}

// An 8 × 8 picture of four quarters: red, green, blue and white (bottom
// left, bottom right, top left, top right), one level.
Ptr<LTexture> QuartersTexture(Renderer* renderer)
{
    Ptr<Image> image(new Image(Image::RGB8, 8, 8, 1, 1, 1, nullptr, false));
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    uint8_t* data = new uint8_t[8 * 8 * 3];
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            std::memcpy(data + (y * 8 + x) * 3, colours[(y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0)], 3);
    image->SetLevelData(0, 0, data);
    Ptr<LTexture> texture(new LTexture());
    texture->SetName("diffuseSampler");
    SampleNearest(texture.Get());
    EXPECT_TRUE(renderer->CreateTexture(texture.Get(), image.Get(), false));
    return texture;
}

Ptr<LTexture> TargetTexture(Renderer* renderer, int32_t index)
{
    Ptr<LTexture> target(new LTexture(LTexture::TT_2D, Image::RGBA8, 1, kTargetSize, kTargetSize, 1));
    target->SetName(String("target") + std::to_string(index).c_str());
    SampleNearest(target.Get());
    BlendParams* blend = target->AcquireBlendParamsLock();
    blend->ApplyMode = BlendParams::AM_REPLACE;
    target->ReleaseBlendParamsLock();
    EXPECT_TRUE(renderer->CreateTexture(target.Get(), nullptr, false));
    return target;
}

// The scene drawn into the targets: the picture on a quad that leaves the
// target's left and bottom edges to the background, drawn by the program.
struct TargetScene {
    Ptr<LTexture> picture;
    Ptr<ShaderProgramDef> program;
    Ptr<LMesh> quad;
    Ptr<ParallelCamera> camera;
    Ptr<Node> root;
};

TargetScene MakeScene(Renderer* renderer, const std::string& fragment)
{
    TargetScene scene;
    scene.picture = QuartersTexture(renderer);
    scene.program = Ptr<ShaderProgramDef>(new ShaderProgramDef("targets.vert", fragment.c_str(), "", false, fragment.c_str()));
    scene.quad = GlTestContext::Quad(-0.5f, -0.75f, 1.0f, 0.5f, 0.0f, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(scene.picture);
    effect->SetShaderDef(scene.program.Get());
    scene.quad->AttachEffect(effect);
    scene.quad->Bind(renderer, nullptr);
    EXPECT_TRUE(scene.quad->GetActiveEffect() != nullptr && scene.quad->GetActiveEffect()->HasValidShader())
        << fragment;
    scene.camera = Ptr<ParallelCamera>(new ParallelCamera());
    scene.camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f);
    scene.camera->SetFrame(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                           Vector3f(0.0f, 0.0f, -1.0f));
    scene.camera->UpdateGS(0.0);
    scene.root = Root({scene.quad});
    scene.root->UpdateGS(0.0);
    scene.root->UpdateRS();
    return scene;
}

const ColorRGB kTargetBackground(0.3f, 0.1f, 0.6f);

// Draws the scene into the frame's target, with the further targets listed
// for BeginRenderTargets when there are any.
void DrawIntoTargets(Renderer* renderer, const TargetScene& scene, const std::vector<Ptr<LTexture>>& targets)
{
    ASSERT_TRUE(renderer->BeginFrame(targets[0].Get()));
    Array<LTextureData*>& list = renderer->GetRenderTargets();
    list.SetQuantity(0);
    if (targets.size() > 1) {
        for (const Ptr<LTexture>& target : targets)
            list.Append(target->GetTextureData());
        EXPECT_TRUE(renderer->BeginRenderTargets());
    }
    renderer->SetBackgroundColor(kTargetBackground);
    renderer->ClearBuffers(0, 0, kTargetSize, kTargetSize);
    if (renderer->BeginScene(scene.camera.Get())) {
        renderer->DrawScene(scene.root.Get());
        renderer->EndScene();
    }
    if (targets.size() > 1)
        renderer->EndRenderTargets();
    list.SetQuantity(0);
    renderer->EndFrame();
}

// The target shown on a quad over most of the frame, read back.
template <class Context> std::vector<uint8_t> ShowTarget(Context& context, LTexture* target)
{
    Ptr<LMesh> shown = GlTestContext::Quad(-0.75f, -0.75f, 0.75f, 0.75f, 0.0f, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(target);
    shown->AttachEffect(effect);
    shown->SetActiveEffect(effect);
    context.DrawFrame(Root({shown}), ColorRGB(0.0f, 0.0f, 0.0f));
    return context.frame;
}

// The OpenGL renderer's picture of each value, drawn alone into one target.
std::vector<std::vector<uint8_t>> OpenGlPictures()
{
    TargetProgramFiles files;
    AddProgramFiles(files);
    GlTestContext gl(64, 64, Renderer::FrameBufferDescription(), new ShaderManagerImpl(&files));
    EXPECT_TRUE(gl.IsReady());
    std::vector<std::vector<uint8_t>> pictures;
    if (!gl.IsReady())
        return pictures;
    for (int32_t value = 0; value < kMaxTargets; ++value) {
        const TargetScene scene = MakeScene(gl.renderer, "one" + std::to_string(value) + ".frag");
        const std::vector<Ptr<LTexture>> target = {TargetTexture(gl.renderer, value)};
        DrawIntoTargets(gl.renderer, scene, target);
        pictures.push_back(ShowTarget(gl, target[0].Get()));
    }
    return pictures;
}

int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int threshold)
{
    int differing = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c])) > threshold;
        differing += differs ? 1 : 0;
    }
    return differing;
}

// How many pixels of the picture lie within 3 of the colour in every channel.
int CountColour(const std::vector<uint8_t>& picture, const ColorRGB& colour)
{
    const int rgb[3] = {static_cast<int>(colour.r * 255.0f + 0.5f), static_cast<int>(colour.g * 255.0f + 0.5f),
                        static_cast<int>(colour.b * 255.0f + 0.5f)};
    int count = 0;
    for (size_t i = 0; i + 2 < picture.size(); i += 3)
        if (std::abs(picture[i] - rgb[0]) <= 3 && std::abs(picture[i + 1] - rgb[1]) <= 3 &&
            std::abs(picture[i + 2] - rgb[2]) <= 3)
            ++count;
    return count;
}

} // namespace

TEST(Dx9RendererTargets, EachOfSeveralTargetsAgreesWithTheOpenGlRenderersSingleTarget)
{
    const std::vector<std::vector<uint8_t>> reference = OpenGlPictures();
    ASSERT_EQ(reference.size(), static_cast<size_t>(kMaxTargets));
    // The values differ from one another, so a target showing another's
    // value cannot pass.
    for (int32_t i = 1; i < kMaxTargets; ++i)
        EXPECT_GT(DifferingPixels(reference[0], reference[i], 8), 300) << i;
    // The background fills the target outside the quad.
    EXPECT_GT(CountColour(reference[0], kTargetBackground), 300);

    TargetProgramFiles files;
    AddProgramFiles(files);
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), nullptr, false, new ShaderManagerImpl(&files));
    ASSERT_TRUE(dx.IsReady());
    for (int32_t count = 2; count <= kMaxTargets; ++count) {
        SCOPED_TRACE(std::to_string(count) + " targets");
        const TargetScene scene = MakeScene(dx.renderer, "several" + std::to_string(count) + ".frag");
        std::vector<Ptr<LTexture>> targets;
        for (int32_t i = 0; i < count; ++i)
            targets.push_back(TargetTexture(dx.renderer, i));
        DrawIntoTargets(dx.renderer, scene, targets);
        for (int32_t i = 0; i < count; ++i) {
            const std::vector<uint8_t> picture = ShowTarget(dx, targets[i].Get());
            ASSERT_EQ(picture.size(), reference[i].size());
            // Edge pixels of the quad may fall the other way.
            EXPECT_LE(DifferingPixels(picture, reference[i], 3), 8) << "target " << i;
        }
    }
}

} // namespace Dx9RendererTargetsTestLocal
