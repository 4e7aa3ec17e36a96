// Scenes drawn by the OpenGL renderer on llvmpipe under SDL's offscreen
// driver, 64 × 64, read back before the swap.
#include "core/system/LogCategories.h"
#include "render/LockableEffect.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/opengl/OpenGLIndexBuffer.h"
#include "render/opengl/OpenGLTexData.h"
#include "render/states/AlphaState.h"
#include "render/states/FogState.h"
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

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace OpenGLRendererPixelTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Every scene paints through one of these states, so the red, green and blue given here times 255
// is the pixel expected from an untextured, unlit quad: 0.4 gives 102.
Ptr<ColorState> Color(float r, float g, float b, float a = 1.0f)
{
    return Ptr<ColorState>(new ColorState(ColorRGBA(r, g, b, a), true));
}

// A picture of one colour with every level of its chain, or only the first
// `filled` levels holding data.
Ptr<Image> Picture(int32_t size, uint8_t r, uint8_t g, uint8_t b, int32_t filled = 99)
{
    // Created without data. The levels are filled one by one below, which lets a caller leave the
    // end of the chain empty.
    Ptr<Image> image(new Image(Image::RGB8, size, size, 1, 1, Image::ALL_LEVELS, nullptr, false));
    // The default `filled` of 99 is more than any chain used here has, so the image's own level
    // count ends the loop. With `filled` 1 only the full-size level gets data.
    for (int32_t level = 0; level < image->GetLevelCount() && level < filled; ++level) {
        const int32_t bytes = image->GetLevelSize(level);
        // Each level gets an array of its own, which is handed to the image. Nothing here deletes
        // it.
        uint8_t* data = new uint8_t[bytes];
        // Three bytes are written per texel. The `i + 2 < bytes` test keeps the last write inside
        // the level whatever size the image reports.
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
    // The log message about a texture that cannot be drawn quotes this name, and the cube texture
    // test searches for it.
    texture->SetName("picture");
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = applyMode;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    // Trilinear filtering makes OpenGL ask for a complete chain of levels. With a gap in the chain
    // the texture counts as incomplete and is not applied, which is what the scene with missing
    // levels relies on.
    sampling->MinFilter = TexParams::MN_LINEAR_LINEAR;
    texture->ReleaseTexParamsLock();
    // An EXPECT rather than an ASSERT, because ASSERT returns without a value and cannot stand in
    // a function that returns one. After a failure the texture is still returned.
    EXPECT_TRUE(gl.renderer->CreateTexture(texture.Get(), image, skipLevel));
    return texture;
}

Ptr<LMesh> TexturedQuad(LTexture* texture, float z = 0.0f)
{
    // The last argument asks for texture coordinates. The scenes without a texture leave it out.
    Ptr<LMesh> mesh = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, z, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(texture);
    mesh->AttachEffect(effect);
    // Attaching an effect does not make it the active one, so it is chosen explicitly here. The
    // test of changed effects leaves this call out on purpose.
    mesh->SetActiveEffect(effect);
    return mesh;
}

// Takes plain pointers, so the caller's own Ptr must keep each mesh alive until it is attached. A
// temporary mesh in the braces lives until the end of the whole expression, which is long enough.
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
    // A new root for every call, so transforms and render states have to be updated through it
    // before the renderer draws it. Nothing is cleared before or read back after: a caller clears
    // first, may draw several meshes this way, and calls Read before it looks at a pixel.
    Ptr<Node> root = Root({mesh});
    root->UpdateGS(0.0);
    root->UpdateRS();
    gl.renderer->BeginScene(gl.camera.Get());
    gl.renderer->DrawScene(root.Get());
    gl.renderer->EndScene();
}

// The direction is the way the light travels. The quads face +z, so (0, 0, -1) lights them and (0,
// 0, 1) comes from behind. Ambient and specular are black so that the diffuse term alone decides
// the pixel.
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

// Only the diffuse colour is not black, so a lit pixel is red times the cosine between normal and
// light: 255 when facing it, 0 when turned away. No ambient light in the scene can brighten it.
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

// One row of the table below: what to draw, which pixel to look at and the colour it must have.
// The name goes into the failure message, as all rows share the same checks.
struct Scene {
    const char* name;
    // Draws into the context and reads the frame.
    std::function<void(GlTestContext&)> draw;
    // Pixel position in the 64 × 64 frame, counted from the lower-left corner. In the default view
    // at z = 0 the centre of pixel p lies at (p + 0.5) / 32 - 1, so pixel 32 is at about 0.016 and
    // pixel 3 at about -0.89.
    int32_t x, y;
    Rgb expected;
    // Largest difference allowed in each channel. Flat colours get 1; blending, textures and
    // lighting get 2, since their results are rounded more than once.
    int tolerance;
};

} // namespace

// All scenes run in order on one context, so state left behind by one scene would show up in a
// later one. The order matters: the combine that works must come before the refused one, and the
// scene after the refused one depends on it having run.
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
             // The quad ends at ±0.5, far from pixel (3, 3) at about -0.89. The blue background
             // tells an untouched pixel from one painted black.
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             quad->SetGlobalState(Color(1, 0, 0));
             g.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
         },
         3, 3, {0, 0, 255}, 1},
        {"nearer quad wins whatever the order",
         [](GlTestContext& g) {
             // The nearer quad has the larger z and is attached first. Painting in order without a
             // depth test would leave the farther red quad on top.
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
             // The same pair as in the scene before, with the state on the farther quad only. It
             // is drawn second and is no longer held back by the depth the green quad wrote, so
             // red wins.
             farther->SetGlobalState(Ptr<ZBufferState>(new ZBufferState(true, true, 8)));
             g.DrawFrame(Root({nearer, farther}));
         },
         32, 32, {255, 0, 0}, 1},
        {"half white over black",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             quad->SetGlobalState(Color(1, 1, 1, 0.5f));
             // Half of white over black is 127.5, which may round either way, hence the tolerance
             // of 2.
             quad->SetGlobalState(Ptr<AlphaState>(new AlphaState(true, 4, 5, false, 0, 0.0f)));
             g.DrawFrame(Root({quad}));
         },
         32, 32, {127, 127, 127}, 2},
        {"grey texture modulates the colour",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(4, 128, 128, 128);
             // 128 / 255 of full red is 128, while green and blue stay 0 because the quad's colour
             // has none.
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
             // The parameters are changed after the texture was created, so the draw has to use
             // the current values and not those at creation.
             BlendParams* blend = texture->AcquireBlendParamsLock();
             blend->Combine[BlendParams::CW_RGB_FUNCTION] = BlendParams::CF_ADD;
             blend->Combine[BlendParams::CW_ALPHA_FUNCTION] = BlendParams::CF_REPLACE;
             blend->Combine[BlendParams::CW_RGB_SOURCE0] = BlendParams::CS_TEXTURE;
             // The slot after CW_RGB_SOURCE0 is the second operand of the sum. The quad gives 0.4
             // × 255 = 102 in red and the texture 100 in green, so the pixel shows both only if
             // both sources are read.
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
             // Replacing shows the texture alone, (0, 100, 0); a working sum would have 102 in red
             // as well. The renderer also remembers that combining was refused, and the next scene
             // runs with that setting.
             EXPECT_FALSE(g.renderer->IsCombineAllowed());
         },
         32, 32, {0, 100, 0}, 2},
        {"after a failed combine a modulating texture still modulates",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(4, 128, 128, 128);
             // No combine is asked for here, so the refusal must not matter. Modulating gives 128
             // in blue, while a fallback to replace that stayed in force would show the grey
             // texture itself.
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
             // The light is attached before DrawFrame so that it is in the tree when the frame's
             // updates run. It hangs on the root and reaches the quad as its child.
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
             // The background is blue so that the expected black proves the quad was drawn unlit.
             // A quad that was not drawn at all would leave 255 in blue.
             g.DrawFrame(root, ColorRGB(0, 0, 1));
         },
         32, 32, {0, 0, 0}, 2},
        {"non-uniform scale keeps lit normals whole",
         [](GlTestContext& g) {
             Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, false, true);
             quad->SetGlobalState(RedMaterial());
             // The width becomes ±0.8, so pixel 57, with its centre at about 0.797, is just
             // inside; unscaled the quad would end at 0.5. The scale of 3 in z shortens the
             // transformed normal to a third, which would give about 85 in red instead of 255 if
             // it were not brought back to unit length.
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
             // The height shrinks from ±0.5 to ±0.25. Pixel row 44 has its centre at about 0.39,
             // inside the unscaled quad and outside the scaled one, so it must show the
             // background.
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
             // Only the 4 × 4 level has data, while the filter still asks for the whole chain.
             // Without special care OpenGL would find the texture incomplete and draw the quad
             // untextured.
             Ptr<Image> image = Picture(4, 0, 200, 0, 1);
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_REPLACE);
             g.DrawFrame(Root({TexturedQuad(texture.Get())}));
         },
         32, 32, {0, 200, 0}, 2},
        {"shrunk mipmapped picture still textures",
         [](GlTestContext& g) {
             Ptr<Image> image = Picture(8, 0, 0, 200);
             // The last argument is the skipLevel flag of the creation. Every level holds the same
             // colour, so the pixel is 200 in blue whichever level ends up as the largest.
             Ptr<LTexture> texture = MakeTexture(g, image.Get(), BlendParams::AM_REPLACE, true);
             g.DrawFrame(Root({TexturedQuad(texture.Get())}));
         },
         32, 32, {0, 0, 200}, 2},
        {"stencil lets each pixel be drawn once",
         [](GlTestContext& g) {
             // One state object is shared by both quads: the first marks each pixel it draws, and
             // the mark makes the second fail there.
             Ptr<StencilBufferState> once(new StencilBufferState(true, true, 5, 1u, 1u, 0, 0, 2));
             Ptr<AlphaState> add(new AlphaState(true, 1, 1, false, 0, 0.0f));
             Ptr<LMesh> first = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             Ptr<LMesh> second = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
             for (LMesh* mesh : {first.Get(), second.Get()}) {
                 mesh->SetGlobalState(once);
                 mesh->SetGlobalState(add);
                 mesh->SetGlobalState(Color(0.25f, 0, 0));
                 // With the depth test off, only the stencil can keep the second quad away,
                 // although both lie at the same depth.
                 mesh->SetGlobalState(Ptr<ZBufferState>(new ZBufferState(false, false, 7)));
             }
             // 0.25 × 255 is about 64. If the second quad got through, the blending would add the
             // same again and the pixel would be about 128.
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
             // This scene does the steps of a frame by hand, because a depth clear has to fall
             // between two draws of the same scene.
             g.renderer->SetBackgroundColor(ColorRGB());
             g.renderer->ClearBuffers();
             Ptr<Node> root = Root({first, second});
             root->UpdateGS(0.0);
             root->UpdateRS();
             g.renderer->BeginScene(g.camera.Get());
             // DrawGeometry is called for each mesh in place of DrawScene, so the root serves only
             // to bring transforms and states up to date beforehand.
             g.renderer->DrawGeometry(first.Get());
             // OpenGL's clear obeys the depth mask, so depth writes have to be on for it. The next
             // quad shares its depth state with the one just drawn; if that state were taken as
             // still in force, the quad would be drawn with writes on.
             g.renderer->ClearZBuffer();
             g.renderer->DrawGeometry(second.Get());
             g.renderer->EndScene();
             // Blue at z = 0 lies behind the green quad at 0.5. It has no depth state of its own
             // and passes only if the green quad left no depth behind.
             DrawOne(g, behind.Get());
             g.Read();
         },
         32, 32, {0, 0, 255}, 1},
        {"a render target drawn back",
         [](GlTestContext& g) {
             // A 32 × 32 target is smaller than the window, so the clear below names its own
             // rectangle.
             Ptr<LTexture> target(new LTexture(LTexture::TT_2D, Image::RGBA8, 1, 32, 32, 1));
             target->SetName("target");
             // Inside the lambda an ASSERT leaves only the lambda. The loop then still compares
             // the pixel with whatever frame was read last.
             ASSERT_TRUE(g.renderer->CreateTexture(target.Get(), nullptr, false));
             ASSERT_TRUE(g.renderer->BeginFrame(target.Get()));
             g.renderer->ClearBuffers(0, 0, 32, 32);
             Ptr<LMesh> red = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
             red->SetGlobalState(Color(1, 0, 0));
             DrawOne(g, red.Get());
             // Drawing goes back to the window here, so the blue clear that follows does not touch
             // the texture.
             g.renderer->EndFrame();
             g.renderer->SetBackgroundColor(ColorRGB(0, 0, 1));
             g.renderer->ClearBuffers();
             // The background is blue and the quad has no colour state, so red at the centre can
             // only come from what was drawn into the target.
             DrawOne(g, TexturedQuad(target.Get()).Get());
             g.Read();
         },
         32, 32, {255, 0, 0}, 2},
    };
    for (const Scene& scene : scenes) {
        // Each scene has to end with a frame read back, as Pixel looks at the last one read.
        // DrawFrame does so itself; the scenes that draw by hand call Read.
        scene.draw(gl);
        const Rgb got = gl.Pixel(scene.x, scene.y);
        // EXPECT lets the remaining scenes run after a mismatch, so one run shows every scene that
        // is wrong.
        EXPECT_NEAR(got.r, scene.expected.r, scene.tolerance) << scene.name;
        EXPECT_NEAR(got.g, scene.expected.g, scene.tolerance) << scene.name;
        EXPECT_NEAR(got.b, scene.expected.b, scene.tolerance) << scene.name;
    }
    // Every matrix pushed during any of the scenes must have been popped again. One check at the
    // end covers them all, because the context is shared.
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
    // The quad has 4 vertices: index 4 is the first past them.
    for (int32_t reaching : {7, 4}) {
        SCOPED_TRACE(reaching);
        // A new mesh for each value: the second round expects a log line of its own, although the
        // mesh has the same name.
        Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
        quad->SetName("reaching");
        quad->SetGlobalState(Color(1, 0, 0));
        // The index is changed before the first draw, so the buffer made for drawing holds the bad
        // value from the start.
        IndexInterface* indices = quad->GetIndices();
        VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false);
        ASSERT_NE(access, nullptr);
        *access->Get<int32_t>(5) = reaching;
        indices->ReleaseIndexAccess(access);
        LogCapture log(gLogRenderer2);
        gl.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
        // The same mesh a second time: it must be refused again, but without a second log line.
        gl.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
        const Rgb centre = gl.Pixel(32, 32);
        EXPECT_EQ(centre.r, 0);
        // Blue is the background, so the quad is left out altogether and not drawn with the bad
        // index replaced.
        EXPECT_EQ(centre.b, 255);
        EXPECT_EQ(log.Count("indices of 'reaching' reach past its vertices"), 1);
    }
    // The last vertex itself is drawn.
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    quad->SetGlobalState(Color(1, 0, 0));
    gl.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
    EXPECT_EQ(gl.Pixel(32, 32).r, 255);
}

// Frames read as rows of exactly width × 3 bytes: a 10 × 3 read fills 90
// bytes, bottom row first, and writes nothing past them.
TEST(OpenGLRendererPixels, FrameBufferReadIsTightlyPackedBottomRowFirst)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // The bottom row red, the rest green.
    Ptr<LMesh> bottom = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, -1.0f + 2.0f / 64.0f, 0.0f);
    // The view is 2 units high at z = 0 and has 64 rows, so a quad 2 / 64 high covers exactly the
    // lowest one.
    bottom->SetGlobalState(Color(1, 0, 0));
    gl.DrawFrame(Root({bottom}), ColorRGB(0, 1, 0));
    // The read needs 10 × 3 × 3 = 90 bytes. The last 10 keep the fill value and show any write
    // past the end.
    std::vector<uint8_t> bytes(100, 0xAB);
    // Ten pixels make a row of 30 bytes, which is not a multiple of 4. With OpenGL's default pack
    // alignment each row would start 32 bytes after the last, moving the later rows and ending at
    // byte 94.
    gl.renderer->GetFrameBuffer(bytes.data(), 0, 0, 10, 3);
    // Pixels 0 to 9 are the lowest row and must be red. If the top row came first, they would be
    // green.
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bytes[i * 3], 255) << i;
        EXPECT_EQ(bytes[i * 3 + 1], 0) << i;
    }
    // Pixels 10 to 29 are the two rows above. Two bytes of padding after the first row would
    // already spoil pixel 10.
    for (int32_t i = 10; i < 30; ++i) {
        EXPECT_EQ(bytes[i * 3], 0) << i;
        EXPECT_EQ(bytes[i * 3 + 1], 255) << i;
    }
    for (size_t i = 90; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0xAB) << i;
}

// A cube texture cannot be bound on the fixed path: the quad is drawn
// without texture (not with the texture the unit held before), logged once.
TEST(OpenGLRendererPixels, ACubeTextureOnTheFixedPathDrawsUntexturedAndIsLoggedOnce)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<Image> red = Picture(4, 255, 0, 0);
    // This texture is there to be left on the unit: red times the second quad's blue is black, so
    // a stale binding shows at once.
    Ptr<LTexture> flat = MakeTexture(gl, red.Get(), BlendParams::AM_MODULATE);
    Ptr<Image> cubeImage(new Image(Image::RGB8, 4, 4, 1, 6, 1, "cube", false));
    for (int32_t face = 0; face < 6; ++face) {
        // 4 × 4 texels of 3 bytes are 48. The faces are black, so a cube texture that did get
        // sampled would also turn the blue quad black.
        uint8_t* bytes = new uint8_t[48];
        std::memset(bytes, 0, 48);
        cubeImage->SetLevelData(0, face, bytes);
    }
    Ptr<LTexture> cube = MakeTexture(gl, cubeImage.Get(), BlendParams::AM_MODULATE);
    // The type follows from the image's six faces; nothing here sets it.
    ASSERT_EQ(cube->GetTextureType(), LTexture::TT_CUBE);
    Ptr<LMesh> first = TexturedQuad(flat.Get(), 0.0f);
    first->SetGlobalState(Color(1, 1, 1));
    // This quad is nearer than the first, so it covers the centre and the red quad below cannot
    // show there.
    Ptr<LMesh> second = TexturedQuad(cube.Get(), 0.5f);
    second->SetGlobalState(Color(0, 0, 1));
    LogCapture log(gLogRenderer2);
    // The second frame checks that the warning is not repeated and that the result stays the same
    // once everything is bound.
    for (int frame = 0; frame < 2; ++frame) {
        gl.renderer->SetBackgroundColor(ColorRGB(0, 0, 0));
        gl.renderer->ClearBuffers();
        // The flat texture is drawn first in each frame so that the unit holds it when the cube's
        // turn comes.
        DrawOne(gl, first.Get());
        DrawOne(gl, second.Get());
        gl.Read();
        const Rgb centre = gl.Pixel(32, 32);
        EXPECT_EQ(centre.r, 0) << frame;
        EXPECT_EQ(centre.b, 255) << frame;
    }
    EXPECT_EQ(log.Count("cube texture 'picture' cannot be drawn without a shader"), 1);
}

// A mesh whose effects were changed since it was bound (its active effect
// and buffers dropped, as a change of a mesh's textures does) or that was
// never bound draws its effect's texture from its first frame on: the
// effect is chosen before the textures are set up, not only when the draw
// finds the buffers missing.
TEST(OpenGLRendererPixels, AMeshDrawsItsNewEffectsTextureInTheFirstFrameAfterTheChange)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<Image> redImage = Picture(4, 255, 0, 0);
    Ptr<Image> greenImage = Picture(4, 0, 255, 0);
    Ptr<LTexture> red = MakeTexture(gl, redImage.Get(), BlendParams::AM_MODULATE);
    Ptr<LTexture> green = MakeTexture(gl, greenImage.Get(), BlendParams::AM_MODULATE);
    // Builds an effect without making it active on a mesh, unlike TexturedQuad. Which effect is
    // used is left to the renderer.
    const auto effectOf = [](LTexture* texture) {
        Ptr<LockableEffect> effect(new LockableEffect());
        effect->AppendTexture(texture);
        return effect;
    };
    struct Case {
        const char* name;
        // The mesh was drawn with a green texture before, so a stale texture would show as green.
        bool drawnBefore;
        // The mesh already has its buffers but no effect when the new one arrives. Code that picks
        // the effect only while making missing buffers would never pick it.
        bool boundBare;
    };
    for (const Case& c : {Case{"never bound", false, false}, Case{"bound and drawn with another texture", true, false},
                          Case{"bound without an effect, then given one", false, true}}) {
        Ptr<LMesh> mesh = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, true);
        mesh->SetGlobalState(Color(1, 1, 1));
        if (c.boundBare)
            mesh->Bind(gl.renderer, nullptr);
        if (c.drawnBefore) {
            mesh->AttachEffect(effectOf(green.Get()));
            mesh->Bind(gl.renderer, nullptr);
            gl.DrawFrame(Root({mesh.Get()}));
            // Makes sure the green texture really was in use; without that the change to red would
            // prove nothing.
            ASSERT_EQ(gl.Pixel(32, 32).g, 255) << c.name;
            mesh->RemoveAllEffects();
        }
        mesh->AttachEffect(effectOf(red.Get()));
        // States the starting point of the test: attaching alone has chosen no effect, so the draw
        // that follows has to do it.
        ASSERT_EQ(mesh->GetActiveEffect(), nullptr) << c.name;
        // Exactly one frame is drawn. In a second one the effect would have been chosen already
        // and a late choice would go unnoticed.
        gl.DrawFrame(Root({mesh.Get()}));
        const Rgb centre = gl.Pixel(32, 32);
        EXPECT_EQ(centre.r, 255) << c.name;
        // The mesh is white, so an untextured quad would also have 255 in red. Zero in green and
        // blue rules that out, and the old green texture with it.
        EXPECT_EQ(centre.g, 0) << c.name;
        EXPECT_EQ(centre.b, 0) << c.name;
    }
}

// OpenGL gets its own depth mapping: geometry in front of the near plane is
// clipped, geometry just behind it is drawn.
TEST(OpenGLRendererPixels, GeometryInFrontOfTheNearPlaneIsClipped)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // Near plane at 1 and far plane at 10, with the view half as wide to each side as it is deep:
    // ±0.5 at distance 1, ±5 at distance 10.
    camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 10.0f);
    // The camera stands at z = 5 and looks along -z, so a quad at distance d lies at z = 5 - d.
    camera->SetFrame(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                     Vector3f(0.0f, 0.0f, -1.0f));
    // This camera is not part of any scene tree, so its own update has to be called here.
    camera->UpdateGS(0.0);
    struct Case {
        const char* what;
        float distance;
        bool drawn;
    };
    // OpenGL clips depth to -1 to 1. A projection made for 0 to 1 would move its near clip to 10 /
    // 19, about 0.53, and wrongly draw the quads at 0.6 and 0.98. The two cases behind the near
    // plane show that valid geometry is kept.
    const Case cases[] = {
        {"between half the near distance and the near plane", 0.6f, false},
        {"just in front of the near plane", 0.98f, false},
        {"just behind the near plane", 1.02f, true},
        {"just in front of the far plane", 9.9f, true},
    };
    for (const Case& c : cases) {
        // A tenth of the view's width at its distance.
        const float half = 0.05f * c.distance;
        // The size grows with the distance, so each quad covers the same pixels, about 29 to 34,
        // and the centre pixel is a fair test for all of them.
        Ptr<LMesh> quad = GlTestContext::Quad(-half, -half, half, half, 5.0f - c.distance);
        quad->SetGlobalState(Color(1, 0, 0));
        Ptr<Node> root = Root({quad});
        root->UpdateGS(0.0);
        root->UpdateRS();
        gl.renderer->SetBackgroundColor(ColorRGB(0, 0, 1));
        gl.renderer->ClearBuffers();
        gl.renderer->BeginScene(camera.Get());
        gl.renderer->DrawScene(root.Get());
        gl.renderer->EndScene();
        gl.Read();
        const Rgb centre = gl.Pixel(32, 32);
        EXPECT_EQ(centre.r, c.drawn ? 255 : 0) << c.what;
        EXPECT_EQ(centre.b, c.drawn ? 0 : 255) << c.what;
    }
}

// A screenshot is taken after the swap: the frame on screen is read, not the
// back buffer that the next frame is being drawn into.
TEST(OpenGLRendererPixels, TheShownFrameIsTheSwappedOne)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    GLint doubleBuffered = 0;
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    if (doubleBuffered == 0)
        GTEST_SKIP() << "the offscreen surface has one buffer";
    // A window that is not mapped has no pixels on screen to read back.
    gl.window.Show();
    // The quad fills the whole view, because the checks below look at the corner pixel.
    Ptr<LMesh> quad = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
    quad->SetGlobalState(Color(1, 0, 0));
    gl.DrawFrame(Root({quad}));
    gl.renderer->DisplayBackBuffer();
    // The new back buffer is cleared to blue and not swapped, so from here on the two buffers hold
    // different colours.
    gl.renderer->SetBackgroundColor(ColorRGB(0, 0, 1));
    gl.renderer->ClearBuffers();
    // Three bytes per pixel, starting at zero, so 255 in the first byte has to come from the read.
    std::vector<uint8_t> shown(static_cast<size_t>(gl.width) * gl.height * 3, 0);
    gl.renderer->GetShownFrame(shown.data(), 0, 0, gl.width, gl.height);
    // Bytes 0 and 2 are red and blue of the first pixel. The frame shown is red; the back buffer
    // would give 0 and 255.
    EXPECT_EQ(shown[0], 255);
    EXPECT_EQ(shown[2], 0);
    // The back buffer is read as before.
    gl.Read();
    EXPECT_EQ(gl.Pixel(0, 0).b, 255);
}

// A one-row texture of the texels' colours, sampled nearest.
Ptr<LTexture> RowTexture(GlTestContext& gl, const std::vector<Rgb>& texels)
{
    const int32_t width = static_cast<int32_t>(texels.size());
    Ptr<Image> image(new Image(Image::RGB8, width, 1, 1, 1, 1, "row", false));
    uint8_t* bytes = new uint8_t[width * 3];
    for (int32_t i = 0; i < width; ++i) {
        bytes[i * 3] = static_cast<uint8_t>(texels[i].r);
        bytes[i * 3 + 1] = static_cast<uint8_t>(texels[i].g);
        bytes[i * 3 + 2] = static_cast<uint8_t>(texels[i].b);
    }
    image->SetLevelData(0, 0, bytes);
    Ptr<LTexture> texture(new LTexture());
    texture->SetName("row");
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = BlendParams::AM_MODULATE;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    // The image has a single level, so the filter must not ask for more. Nearest sampling keeps
    // neighbouring texels from mixing, and each texel then stands for a clear range of u.
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    texture->ReleaseTexParamsLock();
    // Checked with EXPECT because the function returns a value; the texture is returned even after
    // a failure.
    EXPECT_TRUE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false));
    return texture;
}

// A quad with texture coordinate sets whose every vertex has the set's one
// u (v 0.5).
Ptr<LMesh> QuadWithCoordinateSets(float x0, float y0, float x1, float y1, const std::vector<float>& us)
{
    using VD = VertexDeclaration;
    Ptr<VD> declaration(new VD());
    // One position, then one pair of coordinates for each entry of `us`, numbered in the same
    // order. The writes below find each element by its usage and this number.
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    for (size_t set = 0; set < us.size(); ++set)
        declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, static_cast<int32_t>(set), VD::HINT_STATIC);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, 6), new VertexInterface(declaration, 4)));
    // Counter-clockwise from the lower left, all at z = 0.
    const float corners[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    VertexInterface* vertices = mesh->GetVertices();
    VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(positions->GetElement(i), corners[i], 12);
    vertices->ReleaseVertexAccess(positions);
    for (size_t set = 0; set < us.size(); ++set) {
        VertexAccess* access =
            vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, static_cast<int32_t>(set), false);
        // All four vertices get the same pair, so the whole quad samples a single texel and any
        // pixel inside it will do for the check.
        const float uv[2] = {us[set], 0.5f};
        for (int32_t i = 0; i < 4; ++i)
            std::memcpy(access->GetElement(i), uv, 8);
        // Each access is released before the next one is asked for.
        vertices->ReleaseVertexAccess(access);
    }
    IndexInterface* indices = mesh->GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false);
    // Two triangles that share the diagonal from corner 0 to corner 2 and both run
    // counter-clockwise.
    const int32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t i = 0; i < 6; ++i)
        *access->Get<int32_t>(i) = order[i];
    indices->ReleaseIndexAccess(access);
    mesh->UpdateMS(false);
    return mesh;
}

// The second unit samples with the second coordinate set.
TEST(OpenGLRendererPixels, TheSecondUnitReadsTheSecondCoordinateSet)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // Stops the test if there is no second unit to check.
    ASSERT_GE(gl.renderer->GetCapabilities().textureUnits, 2);
    // Each unit shows green only through its own set: set 0 points at the
    // first texel (white on unit 0, red on unit 1), set 1 at the second
    // (black on unit 0, green on unit 1).
    Ptr<LTexture> whiteBlack = RowTexture(gl, {{255, 255, 255}, {0, 0, 0}});
    Ptr<LTexture> redGreen = RowTexture(gl, {{255, 0, 0}, {0, 255, 0}});
    // In a row of two texels 0.25 is the middle of the first and 0.75 the middle of the second.
    Ptr<LMesh> quad = QuadWithCoordinateSets(-0.5f, -0.5f, 0.5f, 0.5f, {0.25f, 0.75f});
    Ptr<LockableEffect> effect(new LockableEffect());
    // The order of appending decides the unit: white and black on unit 0, red and green on unit 1.
    // White times green leaves green; if unit 1 read set 0, the result would be white times red.
    effect->AppendTexture(whiteBlack.Get());
    effect->AppendTexture(redGreen.Get());
    quad->AttachEffect(effect);
    quad->SetActiveEffect(effect);
    for (int frame = 0; frame < 2; ++frame) {
        gl.DrawFrame(Root({quad}));
        const Rgb centre = gl.Pixel(32, 32);
        EXPECT_EQ(centre.r, 0) << frame;
        EXPECT_EQ(centre.g, 255) << frame;
    }
}

// Object-plane generation takes s from the object's x (scaled by 0.3), not
// from the vertices' own coordinates.
TEST(OpenGLRendererPixels, ObjectPlaneGenerationTakesTheCoordinatesFromThePositions)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // Four texels, each a quarter of the range wide: red up to 0.25, green up to 0.5, then blue
    // and white.
    Ptr<LTexture> row = RowTexture(gl, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    // The vertices' own coordinates point at the first texel (red).
    Ptr<LMesh> plain = QuadWithCoordinateSets(0.9f, -0.1f, 0.98f, 0.1f, {0.1f});
    Ptr<LockableEffect> plainEffect(new LockableEffect());
    plainEffect->AppendTexture(row.Get());
    plain->AttachEffect(plainEffect);
    plain->SetActiveEffect(plainEffect);
    // A first draw without generation shows that the vertices' own coordinate, 0.1, does give red.
    // Pixel 62 has its centre at x = 0.953, inside the narrow quad.
    gl.DrawFrame(Root({plain}));
    EXPECT_EQ(gl.Pixel(62, 32).r, 255);
    EXPECT_EQ(gl.Pixel(62, 32).g, 0);
    // Generated: s = 0.3 x, from 0.27 to 0.294, the second texel (green).
    Ptr<LTexture> generated = RowTexture(gl, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    TexParams* sampling = generated->AcquireTexParamsLock();
    // Set after the texture was created, so the draw has to look at the current mode.
    sampling->TexGenMode = TexParams::TG_OBJECT_PLANES;
    generated->ReleaseTexParamsLock();
    Ptr<LMesh> quad = QuadWithCoordinateSets(0.9f, -0.1f, 0.98f, 0.1f, {0.1f});
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(generated.Get());
    quad->AttachEffect(effect);
    quad->SetActiveEffect(effect);
    gl.DrawFrame(Root({quad}));
    // At x = 0.953 the generated s is about 0.286, which is green. The vertices' own 0.1 would
    // give red and an unscaled x would give white, both with 255 in red.
    EXPECT_EQ(gl.Pixel(62, 32).r, 0);
    EXPECT_EQ(gl.Pixel(62, 32).g, 255);
    EXPECT_EQ(gl.renderer->GetTexturePushes(), 0);
}

// Linear fog from 0 to 10 at the quad's distance of 5 mixes half and half.
TEST(OpenGLRendererPixels, LinearFogMixesTheFogColourByDistance)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // Starts from zeroed members, so those not set below have a known value.
    FogState::Description fog{};
    fog.enabled = true;
    fog.start = 0.0f;
    fog.end = 10.0f;
    fog.density = 1.0f;
    fog.color = ColorRGBA(0, 0, 1, 1);
    fog.densityFunction = FogState::DF_LINEAR;
    fog.applyFunction = FogState::AF_PER_PIXEL;
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    quad->SetGlobalState(Color(1, 0, 0));
    quad->SetGlobalState(Ptr<FogState>(new FogState(fog)));
    // The share of the quad's own colour is (end - distance) / (end - start) = (10 - 5) / 10 =
    // 0.5, so red and blue both come to about 128.
    gl.DrawFrame(Root({quad}));
    const Rgb centre = gl.Pixel(32, 32);
    EXPECT_NEAR(centre.r, 128, 2);
    EXPECT_NEAR(centre.b, 128, 2);
    // Nearer fog's end: all fog colour.
    fog.end = 5.0f;
    fog.start = 1.0f;
    // A new state takes the place of the earlier one. With start 1 and end 5 the share is (5 - 5)
    // / 4 = 0, so nothing of the red is left.
    quad->SetGlobalState(Ptr<FogState>(new FogState(fog)));
    gl.DrawFrame(Root({quad}));
    EXPECT_NEAR(gl.Pixel(32, 32).r, 0, 2);
    EXPECT_NEAR(gl.Pixel(32, 32).b, 255, 2);
    // Fog off: the quad's own colour.
    fog.enabled = false;
    // The same distances as before with only the switch changed, so fog left on from the last draw
    // would show as blue.
    quad->SetGlobalState(Ptr<FogState>(new FogState(fog)));
    gl.DrawFrame(Root({quad}));
    EXPECT_EQ(gl.Pixel(32, 32).r, 255);
    EXPECT_EQ(gl.Pixel(32, 32).b, 0);
}

// The screen transformation maps (0, 0) to the lower-left corner and (1, 1)
// to the upper right, whatever the camera.
TEST(OpenGLRendererPixels, TheScreenTransformationDrawsInUnitScreenCoordinates)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // In unit screen coordinates this covers pixels 0 to 15 across and 0 to 31 up. Through the
    // camera it would start at the middle of the view instead.
    Ptr<LMesh> quad = GlTestContext::Quad(0.0f, 0.0f, 0.25f, 0.5f, 0.5f);
    quad->SetGlobalState(Color(1, 0, 0));
    Ptr<Node> root = Root({quad});
    root->UpdateGS(0.0);
    root->UpdateRS();
    gl.renderer->SetBackgroundColor(ColorRGB(0, 0, 1));
    gl.renderer->ClearBuffers();
    gl.renderer->BeginScene(gl.camera.Get());
    // Set after BeginScene, which is given the camera, and restored before EndScene, so that the
    // draw in between does not use the camera's view.
    gl.renderer->SetScreenTransformation();
    gl.renderer->DrawScene(root.Get());
    gl.renderer->RestoreScreenTransformation();
    gl.renderer->EndScene();
    gl.Read();
    EXPECT_EQ(gl.Pixel(4, 4).r, 255);
    // Close to the inner corner, at about (0.195, 0.445), so the quad has its full size. The next
    // check lies just past that corner, and the last two rule out a quad stretched or flipped
    // along either axis.
    EXPECT_EQ(gl.Pixel(12, 28).r, 255);
    EXPECT_EQ(gl.Pixel(20, 36).b, 255);
    EXPECT_EQ(gl.Pixel(4, 60).b, 255);
    EXPECT_EQ(gl.Pixel(60, 4).b, 255);
    // Restoring must pop what the screen transformation pushed, on both matrix stacks.
    EXPECT_EQ(gl.renderer->GetModelViewPushes(), 0);
    EXPECT_EQ(gl.renderer->GetProjectionPushes(), 0);
}

// Errors are asked for once a frame, when it is shown, and logged with that
// step; with every step checked they are logged by the step that made them.
TEST(OpenGLRendererPixels, OpenGLErrorsAreReportedOnceAFrameUnlessEveryStepIsChecked)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    quad->SetGlobalState(Color(1, 0, 0));
    {
        // A clean frame first: no error may be reported, and none is left over to be counted in
        // the next part.
        LogCapture log(gLogRenderer);
        gl.DrawFrame(Root({quad}));
        gl.renderer->DisplayBackBuffer();
        EXPECT_EQ(log.Count("error during the frame"), 0);
    }
    {
        LogCapture log(gLogRenderer);
        gl.DrawFrame(Root({quad}));
        // Not a value glEnable accepts, so OpenGL records GL_INVALID_ENUM and keeps it until
        // someone asks for it.
        glEnable(0x1234);
        // Drawn, not read back (a read looks at the errors of its own).
        DrawOne(gl, quad.Get());
        // A further step after the error, which must not ask for it. The count of 0 below shows
        // that the error is still waiting for the swap.
        gl.renderer->ClearBuffers();
        EXPECT_EQ(log.Count("GL_INVALID_ENUM"), 0);
        gl.renderer->DisplayBackBuffer();
        EXPECT_EQ(log.Count("OpenGLRenderer::DisplayBackBuffer: error during the frame, GL_INVALID_ENUM"), 1);
    }
    // A static setting, so it applies to every renderer in the process. It is switched back at the
    // end, and the checks in between are EXPECTs so that a failure cannot skip that.
    OpenGLRenderer::SetCheckEveryStep(true);
    {
        LogCapture log(gLogRenderer);
        gl.renderer->BeginScene(gl.camera.Get());
        // Placed between two steps, so ClearZBuffer is the next one to look for errors and its
        // name appears in the log.
        glEnable(0x1234);
        gl.renderer->ClearZBuffer();
        gl.renderer->EndScene();
        gl.renderer->DisplayBackBuffer();
        EXPECT_EQ(log.Count("OpenGLRenderer::ClearZBuffer, GL_INVALID_ENUM"), 1);
        // Asking OpenGL for an error also clears it, so nothing is left to report when the frame
        // is shown.
        EXPECT_EQ(log.Count("error during the frame"), 0);
    }
    OpenGLRenderer::SetCheckEveryStep(false);
}

} // namespace OpenGLRendererPixelTestLocal
