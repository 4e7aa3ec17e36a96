// Scenes drawn by the OpenGL renderer on llvmpipe under SDL's offscreen
// driver, 64 × 64, read back before the swap.
#include "core/system/LogCategories.h"
#include "render/LockableEffect.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/opengl/OpenGLIndexBuffer.h"
#include "render/opengl/OpenGLTexData.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorState.h"
#include "render/states/MaterialState.h"
#include "render/states/StencilBufferState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "scene/Light.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace OpenGLRendererPixelTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

Ptr<ColorState> Color(float r, float g, float b, float a = 1.0f)
{
    return Ptr<ColorState>(new ColorState(ColorRGBA(r, g, b, a), true));
}

// A picture of one colour with every level of its chain, or only the first
// `filled` levels holding data.
Ptr<Image> Picture(int32_t size, uint8_t r, uint8_t g, uint8_t b, int32_t filled = 99)
{
    Ptr<Image> image(new Image(Image::RGB8, size, size, 1, 1, Image::ALL_LEVELS, nullptr, false));
    for (int32_t level = 0; level < image->GetLevelCount() && level < filled; ++level) {
        const int32_t bytes = image->GetLevelSize(level);
        uint8_t* data = new uint8_t[bytes];
        for (int32_t i = 0; i + 2 < bytes; i += 3) {
            data[i] = r;
            data[i + 1] = g;
            data[i + 2] = b;
        }
        image->SetLevelData(level, 0, data);
    }
    return image;
}

// A texture made on the renderer from the picture, with the apply mode and
// trilinear filtering.
Ptr<LTexture> MakeTexture(GlTestContext& gl, Image* image, int32_t applyMode, bool skipLevel = false)
{
    Ptr<LTexture> texture(new LTexture());
    texture->SetName("picture");
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = applyMode;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MinFilter = TexParams::MN_LINEAR_LINEAR;
    texture->ReleaseTexParamsLock();
    EXPECT_TRUE(gl.renderer->CreateTexture(texture.Get(), image, skipLevel));
    return texture;
}

Ptr<LMesh> TexturedQuad(LTexture* texture, float z = 0.0f)
{
    Ptr<LMesh> mesh = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, z, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(texture);
    mesh->AttachEffect(effect);
    mesh->SetActiveEffect(effect);
    return mesh;
}

Ptr<Node> Root(std::initializer_list<Spatial*> children)
{
    Ptr<Node> root(new Node());
    for (Spatial* child : children)
        root->AttachChild(child);
    return root;
}

// Draws one mesh as its own scene (so a test can act between draws).
void DrawOne(GlTestContext& gl, LMesh* mesh)
{
    Ptr<Node> root = Root({mesh});
    root->UpdateGS(0.0);
    root->UpdateRS();
    gl.renderer->BeginScene(gl.camera.Get());
    gl.renderer->DrawScene(root.Get());
    gl.renderer->EndScene();
}

Ptr<Light> DirectionalLight(const Vector3f& direction)
{
    Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
    light->SetDirection(direction);
    light->Diffuse = ColorRGBA(1, 1, 1, 1);
    light->Ambient = ColorRGBA(0, 0, 0, 1);
    light->Specular = ColorRGBA(0, 0, 0, 1);
    light->Intensity = 1.0f;
    light->On = true;
    return light;
}

Ptr<MaterialState> RedMaterial()
{
    Ptr<MaterialState> material(new MaterialState());
    material->Emissive = ColorRGBA(0, 0, 0, 1);
    material->Ambient = ColorRGBA(0, 0, 0, 1);
    material->Diffuse = ColorRGBA(1, 0, 0, 1);
    material->Specular = ColorRGBA(0, 0, 0, 1);
    material->Shininess = 0.0f;
    return material;
}

struct Scene {
    const char* name;
    // Draws into the context and reads the frame.
    std::function<void(GlTestContext&)> draw;
    int32_t x, y;
    Rgb expected;
    int tolerance;
};

} // namespace

TEST(OpenGLRendererPixels, ScenesDrawTheirColours)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    const Scene scenes[] = {
        {"clear", [](GlTestContext& g) { g.DrawFrame(nullptr, ColorRGB(0.2f, 0.4f, 0.6f)); }, 5, 5, {51, 102, 153}, 1},
        {"unlit red quad centre",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             quad->SetGlobalState(Color(1, 0, 0));
             g.DrawFrame(Root({quad}));
         },
         32, 32, {255, 0, 0}, 1},
        {"unlit red quad leaves the corner",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             quad->SetGlobalState(Color(1, 0, 0));
             g.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
         },
         3, 3, {0, 0, 255}, 1},
        {"nearer quad wins whatever the order",
         [](GlTestContext& g) {
             Ptr<LMesh> nearer = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
             nearer->SetGlobalState(Color(0, 1, 0));
             Ptr<LMesh> farther = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             farther->SetGlobalState(Color(1, 0, 0));
             g.DrawFrame(Root({nearer, farther}));
         },
         32, 32, {0, 255, 0}, 1},
        {"compare 8 turns the depth test off",
         [](GlTestContext& g) {
             Ptr<LMesh> nearer = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
             nearer->SetGlobalState(Color(0, 1, 0));
             Ptr<LMesh> farther = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             farther->SetGlobalState(Color(1, 0, 0));
             farther->SetGlobalState(Ptr<ZBufferState>(new ZBufferState(true, true, 8)));
             g.DrawFrame(Root({nearer, farther}));
         },
         32, 32, {255, 0, 0}, 1},
        {"half white over black",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             quad->SetGlobalState(Color(1, 1, 1, 0.5f));
             quad->SetGlobalState(Ptr<AlphaState>(new AlphaState(true, 4, 5, false, 0, 0.0f)));
             g.DrawFrame(Root({quad}));
         },
         32, 32, {127, 127, 127}, 2},
        {"grey texture modulates the colour",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(4, 128, 128, 128);
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_MODULATE);
             Ptr<LMesh> quad = TexturedQuad(texture.Get());
             quad->SetGlobalState(Color(1, 0, 0));
             g.DrawFrame(Root({quad}));
         },
         32, 32, {128, 0, 0}, 2},
        {"combine adds texture and colour",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(4, 0, 100, 0);
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_COMBINE);
             BlendParams* blend = texture->AcquireBlendParamsLock();
             blend->Combine[BlendParams::CW_RGB_FUNCTION] = BlendParams::CF_ADD;
             blend->Combine[BlendParams::CW_ALPHA_FUNCTION] = BlendParams::CF_REPLACE;
             blend->Combine[BlendParams::CW_RGB_SOURCE0] = BlendParams::CS_TEXTURE;
             blend->Combine[BlendParams::CW_RGB_SOURCE0 + 1] = BlendParams::CS_PRIMARY_COLOR;
             texture->ReleaseBlendParamsLock();
             Ptr<LMesh> quad = TexturedQuad(texture.Get());
             quad->SetGlobalState(Color(0.4f, 0, 0));
             g.DrawFrame(Root({quad}));
         },
         32, 32, {102, 100, 0}, 2},
        {"a combine set-up OpenGL refuses falls back to replace",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(4, 0, 100, 0);
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_COMBINE);
             BlendParams* blend = texture->AcquireBlendParamsLock();
             // A dot product is no alpha function: OpenGL refuses the set-up.
             blend->Combine[BlendParams::CW_RGB_FUNCTION] = BlendParams::CF_ADD;
             blend->Combine[BlendParams::CW_ALPHA_FUNCTION] = BlendParams::CF_DOT3_RGBA;
             texture->ReleaseBlendParamsLock();
             Ptr<LMesh> quad = TexturedQuad(texture.Get());
             quad->SetGlobalState(Color(0.4f, 0, 0));
             g.DrawFrame(Root({quad}));
             EXPECT_FALSE(g.renderer->IsCombineAllowed());
         },
         32, 32, {0, 100, 0}, 2},
        {"after a failed combine a modulating texture still modulates",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(4, 128, 128, 128);
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_MODULATE);
             Ptr<LMesh> quad = TexturedQuad(texture.Get());
             quad->SetGlobalState(Color(0, 0, 1));
             g.DrawFrame(Root({quad}));
         },
         32, 32, {0, 0, 128}, 2},
        {"directional light facing the quad",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, false, true);
             quad->SetGlobalState(RedMaterial());
             Ptr<Node> root = Root({quad});
             root->AttachLight(DirectionalLight(Vector3f(0, 0, -1)));
             g.DrawFrame(root);
         },
         32, 32, {255, 0, 0}, 2},
        {"directional light from behind leaves it dark",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, false, true);
             quad->SetGlobalState(RedMaterial());
             Ptr<Node> root = Root({quad});
             root->AttachLight(DirectionalLight(Vector3f(0, 0, 1)));
             g.DrawFrame(root, ColorRGB(0, 0, 1));
         },
         32, 32, {0, 0, 0}, 2},
        {"non-uniform scale keeps lit normals whole",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, false, true);
             quad->SetGlobalState(RedMaterial());
             quad->GetLocal().SetScale(Vector3f(1.6f, 0.5f, 3.0f));
             Ptr<Node> root = Root({quad});
             root->AttachLight(DirectionalLight(Vector3f(0, 0, -1)));
             g.DrawFrame(root, ColorRGB(0, 0, 1));
         },
         57, 32, {255, 0, 0}, 2},
        {"non-uniform scale squeezes the height",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             quad->SetGlobalState(Color(1, 0, 0));
             quad->GetLocal().SetScale(Vector3f(1.6f, 0.5f, 3.0f));
             g.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
         },
         32, 44, {0, 0, 255}, 1},
        {"hint-0 mesh draws as static",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, false, false, 0);
             quad->SetGlobalState(Color(1, 1, 0));
             g.DrawFrame(Root({quad}));
         },
         32, 32, {255, 255, 0}, 1},
        {"picture missing levels still textures",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(4, 0, 200, 0, 1);
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_REPLACE);
             g.DrawFrame(Root({TexturedQuad(texture.Get())}));
         },
         32, 32, {0, 200, 0}, 2},
        {"shrunk mipmapped picture still textures",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(8, 0, 0, 200);
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_REPLACE, true);
             g.DrawFrame(Root({TexturedQuad(texture.Get())}));
         },
         32, 32, {0, 0, 200}, 2},
        {"stencil lets each pixel be drawn once",
         [](GlTestContext& g) {
             Ptr<StencilBufferState> once(new StencilBufferState(true, true, 5, 1u, 1u, 0, 0, 2));
             Ptr<AlphaState> add(new AlphaState(true, 1, 1, false, 0, 0.0f));
             Ptr<LMesh> first = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             Ptr<LMesh> second = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             for (LMesh* mesh : {first.Get(), second.Get()}) {
                 mesh->SetGlobalState(once);
                 mesh->SetGlobalState(add);
                 mesh->SetGlobalState(Color(0.25f, 0, 0));
                 mesh->SetGlobalState(Ptr<ZBufferState>(new ZBufferState(false, false, 7)));
             }
             g.DrawFrame(Root({first, second}));
         },
         32, 32, {64, 0, 0}, 2},
        {"a clear between draws sharing a depth state",
         [](GlTestContext& g) {
             // Neither quad writes depth; after the clear the second must not
             // either, or the blue quad behind it fails its test.
             Ptr<ZBufferState> noWrites(new ZBufferState(true, false, 3));
             Ptr<LMesh> first = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             first->SetGlobalState(noWrites);
             first->SetGlobalState(Color(1, 0, 0));
             Ptr<LMesh> second = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
             second->SetGlobalState(noWrites);
             second->SetGlobalState(Color(0, 1, 0));
             Ptr<LMesh> behind = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             behind->SetGlobalState(Color(0, 0, 1));
             g.renderer->SetBackgroundColor(ColorRGB());
             g.renderer->ClearBuffers();
             Ptr<Node> root = Root({first, second});
             root->UpdateGS(0.0);
             root->UpdateRS();
             g.renderer->BeginScene(g.camera.Get());
             g.renderer->DrawGeometry(first.Get());
             g.renderer->ClearZBuffer();
             g.renderer->DrawGeometry(second.Get());
             g.renderer->EndScene();
             DrawOne(g, behind.Get());
             g.Read();
         },
         32, 32, {0, 0, 255}, 1},
        {"a render target drawn back",
         [](GlTestContext& g) {
             Ptr<LTexture> target(new LTexture(LTexture::TT_2D, Image::RGBA8, 1, 32, 32, 1));
             target->SetName("target");
             ASSERT_TRUE(g.renderer->CreateTexture(target.Get(), nullptr, false));
             ASSERT_TRUE(g.renderer->BeginFrame(target.Get()));
             g.renderer->ClearBuffers(0, 0, 32, 32);
             Ptr<LMesh> red = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
             red->SetGlobalState(Color(1, 0, 0));
             DrawOne(g, red.Get());
             g.renderer->EndFrame();
             g.renderer->SetBackgroundColor(ColorRGB(0, 0, 1));
             g.renderer->ClearBuffers();
             DrawOne(g, TexturedQuad(target.Get()).Get());
             g.Read();
         },
         32, 32, {255, 0, 0}, 2},
    };
    for (const Scene& scene : scenes) {
        scene.draw(gl);
        const Rgb got = gl.Pixel(scene.x, scene.y);
        EXPECT_NEAR(got.r, scene.expected.r, scene.tolerance) << scene.name;
        EXPECT_NEAR(got.g, scene.expected.g, scene.tolerance) << scene.name;
        EXPECT_NEAR(got.b, scene.expected.b, scene.tolerance) << scene.name;
    }
    EXPECT_EQ(gl.renderer->GetModelViewPushes(), 0);
    EXPECT_EQ(gl.renderer->GetProjectionPushes(), 0);
    EXPECT_EQ(gl.renderer->GetTexturePushes(), 0);
}

// An index reaching past the vertices would make OpenGL read past the vertex
// buffer: the mesh is not drawn, and the refusal is logged once.
TEST(OpenGLRendererPixels, IndicesPastTheVerticesAreNotDrawn)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    quad->SetName("reaching");
    quad->SetGlobalState(Color(1, 0, 0));
    IndexInterface* indices = quad->GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false);
    ASSERT_NE(access, nullptr);
    *access->Get<int32_t>(5) = 7;
    indices->ReleaseIndexAccess(access);
    LogCapture log(gLogRenderer2);
    gl.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
    gl.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
    const Rgb centre = gl.Pixel(32, 32);
    EXPECT_EQ(centre.r, 0);
    EXPECT_EQ(centre.b, 255);
    EXPECT_EQ(log.Count("indices of 'reaching' reach past its vertices"), 1);
}

// Frames read as rows of exactly width × 3 bytes: a 10 × 3 read fills 90
// bytes, bottom row first, and writes nothing past them.
TEST(OpenGLRendererPixels, FrameBufferReadIsTightlyPackedBottomRowFirst)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // The bottom row red, the rest green.
    Ptr<LMesh> bottom = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, -1.0f + 2.0f / 64.0f, 0.0f);
    bottom->SetGlobalState(Color(1, 0, 0));
    gl.DrawFrame(Root({bottom}), ColorRGB(0, 1, 0));
    std::vector<uint8_t> bytes(100, 0xAB);
    gl.renderer->GetFrameBuffer(bytes.data(), 0, 0, 10, 3);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bytes[i * 3], 255) << i;
        EXPECT_EQ(bytes[i * 3 + 1], 0) << i;
    }
    for (int32_t i = 10; i < 30; ++i) {
        EXPECT_EQ(bytes[i * 3], 0) << i;
        EXPECT_EQ(bytes[i * 3 + 1], 255) << i;
    }
    for (size_t i = 90; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0xAB) << i;
}

} // namespace OpenGLRendererPixelTestLocal
