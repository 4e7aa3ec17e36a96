// The same scenes drawn by the OpenGL renderer and by the Direct3D 9
// renderer (over the Direct3D 9 layer on its own OpenGL context), one after
// the other, and the pictures compared pixel by pixel.
#include "render/LockableEffect.h"
#include "render/dx9/Dx9TestContext.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/MaterialState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace Dx9RendererPicturesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// Alpha defaults to opaque; the blending scene passes 0.5 for it. A new state is made on each
// call, so no two meshes share one through this helper.
Ptr<ColorState> Color(float r, float g, float b, float a = 1.0f)
{
    return Ptr<ColorState>(new ColorState(ColorRGBA(r, g, b, a), true));
}

// The list carries raw pointers, so the caller's Ptr has to keep each child alive until it is
// attached. A temporary such as the mesh in Root({TexturedQuad(...)}) lives to the end of the full
// expression, which is long enough.
Ptr<Node> Root(std::initializer_list<Spatial*> children)
{
    Ptr<Node> root(new Node());
    for (Spatial* child : children)
        root->AttachChild(child);
    return root;
}

// A picture of four quarters: red, green, blue and white (bottom left,
// bottom right, top left, top right), every level of its chain filled.
Ptr<Image> Quarters(int32_t size)
{
    Ptr<Image> image(new Image(Image::RGB8, size, size, 1, 1, Image::ALL_LEVELS, nullptr, false));
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        // Halving stops at 1, so a size of 8 gives edges of 8, 4, 2 and 1.
        const int32_t edge = std::max(size >> level, 1);
        // Each level gets its own buffer, which is handed to SetLevelData and not freed here.
        uint8_t* data = new uint8_t[static_cast<size_t>(image->GetLevelSize(level))];
        for (int32_t y = 0; y < edge; ++y)
            for (int32_t x = 0; x < edge; ++x) {
                // Doubling the coordinate avoids a division and still works for the smallest
                // level. With edge 8, pixel (5, 2) gives 0 + 1 = 1, green; with edge 1, the single
                // pixel gives 0 and is red.
                const int32_t quarter = (y * 2 >= edge ? 2 : 0) + (x * 2 >= edge ? 1 : 0);
                // Rows follow each other without padding, three bytes a pixel, so a level of edge
                // 2 fills 12 bytes.
                std::memcpy(data + (static_cast<size_t>(y) * edge + x) * 3, colours[quarter], 3);
            }
        image->SetLevelData(level, 0, data);
    }
    return image;
}

// The four quarters as DXT5 blocks (8 × 8: one block a quarter, opaque,
// every pixel the block's first colour); the smaller levels white.
Ptr<Image> CompressedQuarters()
{
    Ptr<Image> image(new Image(Image::DXT5, 8, 8, 1, 1, Image::ALL_LEVELS, nullptr, false));
    // The colours are in the 5-6-5 bit form that DXT blocks store: red in the top five bits, green
    // in the middle six, blue in the low five.
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        const size_t size = static_cast<size_t>(image->GetLevelSize(level));
        uint8_t* data = new uint8_t[size];
        // A DXT5 block takes 16 bytes and covers 4 × 4 pixels. Level 0 has four blocks, stored row
        // by row, so blocks 0 and 1 are the first row of quarters and 2 and 3 the second. The
        // levels of edge 4, 2 and 1 each still need one whole block.
        for (size_t block = 0; block * 16 < size; ++block) {
            const uint16_t colour = level == 0 ? colours[block % 4] : 0xFFFF;
            // The first eight bytes are alpha: both end values 255 and all indices 0, hence
            // opaque. Then come two equal end colours, low byte first (0x07E0 is stored as E0,
            // 07), and four bytes of zero indices, which pick the first colour for all 16 pixels.
            const uint8_t bytes[16] = {255, 255, 0, 0, 0, 0, 0, 0,
                                       static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8),
                                       static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8),
                                       0, 0, 0, 0};
            std::memcpy(data + block * 16, bytes, 16);
        }
        image->SetLevelData(level, 0, data);
    }
    return image;
}

// The four quarters in 32-bit floats, one level, with values past 1 that
// both renderers hold at full.
Ptr<Image> FloatQuarters()
{
    // The level count is 1 here rather than ALL_LEVELS, so the one SetLevelData call below fills
    // the whole image.
    Ptr<Image> image(new Image(Image::RGBA32F, 8, 8, 1, 1, 1, nullptr, false));
    // The frames compared are bytes, so 1.5 can show there as 255 at most. The fractions 0.25, 0.5
    // and 0.75 are what reveal a wrong conversion.
    const float colours[4][4] = {{1.5f, 0.25f, 0, 1}, {0, 0.75f, 0, 1}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 1}};
    // sizeof(colours[0]) is one pixel of four floats, 16 bytes, so the picture takes 8 × 8 × 16 =
    // 1024 bytes.
    uint8_t* data = new uint8_t[8 * 8 * sizeof(colours[0])];
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            std::memcpy(data + (y * 8 + x) * sizeof(colours[0]), colours[(y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0)],
                        sizeof(colours[0]));
    image->SetLevelData(0, 0, data);
    return image;
}

// Four quarters in 16-bit floats (IEEE halves), one level: both renderers
// must read the halves as the values they stand for.
Ptr<Image> HalfQuarters()
{
    Ptr<Image> image(new Image(Image::RGBA16F, 8, 8, 1, 1, 1, nullptr, false));
    // 0.25, 0.5, 0.75, 1 and 1.5 as halves.
    const uint16_t quarter = 0x3400, half = 0x3800, threeQuarters = 0x3A00, one = 0x3C00, past = 0x3E00;
    // A half is a sign bit, five exponent bits with a bias of 15, and ten mantissa bits. 0x3E00
    // has exponent 15 and mantissa 512 of 1024, so it is 1.5 × 2^0 = 1.5; 0x3400 has exponent 13
    // and mantissa 0, so it is 2^-2 = 0.25.
    const uint16_t colours[4][4] = {
        {past, quarter, 0, one}, {0, threeQuarters, half, one}, {quarter, 0, one, one}, {half, half, quarter, one}};
    // A pixel is four halves, 8 bytes, and the picture 512 bytes. The copy below takes its stride
    // from sizeof(colours[0]) too, so a change of the element type carries through.
    uint8_t* data = new uint8_t[8 * 8 * sizeof(colours[0])];
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            std::memcpy(data + (y * 8 + x) * sizeof(colours[0]), colours[(y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0)],
                        sizeof(colours[0]));
    image->SetLevelData(0, 0, data);
    return image;
}

// A 16 × 4 picture, red on the left half and green on the right, with room
// for the levels of its longer edge but bytes for those its shorter edge
// covers only (as images of narrow files come).
Ptr<Image> NarrowHalves()
{
    // ALL_LEVELS makes room for the full chain, though the loop below may stop before its end.
    Ptr<Image> image(new Image(Image::RGB8, 16, 4, 1, 1, Image::ALL_LEVELS, nullptr, false));
    // The loop ends at the first level that LevelMatchesEdges refuses and leaves that level and
    // the later ones without bytes. Dropping this condition would fill the chain and the scene
    // would no longer test a partly filled one.
    for (int32_t level = 0; level < image->GetLevelCount() && image->LevelMatchesEdges(level); ++level) {
        // Each edge is halved on its own and held at 1: level 1 is 8 × 2 and level 2 is 4 × 1.
        const int32_t w = std::max(16 >> level, 1);
        const int32_t h = std::max(4 >> level, 1);
        uint8_t* data = new uint8_t[static_cast<size_t>(image->GetLevelSize(level))];
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* pixel = data + (static_cast<size_t>(y) * w + x) * 3;
                // The split is at half the width: with w = 16, columns 0 to 7 are red and 8 to 15
                // green. Blue is 0 on both sides.
                pixel[0] = x * 2 < w ? 255 : 0;
                pixel[1] = x * 2 < w ? 0 : 255;
                pixel[2] = 0;
            }
        image->SetLevelData(level, 0, data);
    }
    return image;
}

// Makes the quad most textured scenes start from. The texture is created on the given renderer, so
// the mesh must be drawn by that same renderer. Without a picture it uses the 8 × 8 quarters; pass
// normals = true when the scene is lit.
Ptr<LMesh> TexturedQuad(Renderer* renderer, int32_t applyMode, bool normals = false, Ptr<Image> picture = nullptr)
{
    Ptr<LTexture> texture(new LTexture());
    texture->SetName("quarters");
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = applyMode;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    // Nearest filtering gives each pixel the colour of one texel, so differences in how the two
    // renderers blend texels cannot enter the comparison. It also keeps the red quarter at exactly
    // 255, 0, 0, which the last test counts.
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    texture->ReleaseTexParamsLock();
    Ptr<Image> image = picture ? picture : Quarters(8);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(renderer->CreateTexture(texture.Get(), image.Get(), false));
    // The quad spans 1.5 units, 48 pixels of the 64-pixel frame at 1/32 unit a pixel, so each
    // texel of an 8 × 8 picture covers 6 × 6 pixels.
    Ptr<LMesh> mesh = GlTestContext::Quad(-0.75f, -0.75f, 0.75f, 0.75f, 0.0f, true, normals);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(texture);
    mesh->AttachEffect(effect);
    // The effect is made active at once. Scenes rely on this when they call GetActiveEffect on the
    // returned mesh to set a transform or fetch the texture.
    mesh->SetActiveEffect(effect);
    return mesh;
}

// A mesh whose primitive type the test chooses.
class TypedMesh : public LMesh {
public:
    using LMesh::LMesh;
    using LockableGeometry::SetPrimitiveType;
};

// A mesh of the primitive type through the points, each with its own
// colour (packed by the current renderer), indices 0 to n - 1.
Ptr<LMesh> ColouredMesh(int32_t primitiveType, const std::vector<Vector3f>& points,
                        const std::vector<ColorRGBA>& colours)
{
    // The count comes from the points alone, and the colours are read by the same index, so there
    // must be at least as many colours as points.
    const int32_t count = static_cast<int32_t>(points.size());
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_DYNAMIC_WRITE);
    // TypedMesh is needed only for the public SetPrimitiveType called below. There is one index
    // for each vertex, so both buffers have the same count.
    Ptr<TypedMesh> mesh(
        new TypedMesh(new IndexInterface(IndexBuffer::HINT_STATIC, count), new VertexInterface(declaration, count)));
    VertexInterface* vertices = mesh->GetVertices();
    if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false)) {
        // Twelve bytes are copied from the address of x, which relies on x, y and z being three
        // floats in a row.
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(access->GetElement(i), &points[i].x, 12);
        vertices->ReleaseVertexAccess(access);
    }
    if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, false)) {
        for (int32_t i = 0; i < count; ++i) {
            // The packed form depends on the renderer that is current at this moment. A mesh built
            // under one renderer must therefore not be reused under the other, which is why each
            // scene is built once for each.
            const uint32_t packed = Renderer::PackColorForRenderer(colours[i]);
            std::memcpy(access->GetElement(i), &packed, 4);
        }
        vertices->ReleaseVertexAccess(access);
    }
    IndexInterface* indices = mesh->GetIndices();
    if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false)) {
        // Indices simply count up, so vertices are not shared: a quad of two triangles has to be
        // given as six points, with the diagonal's corners repeated.
        for (int32_t i = 0; i < count; ++i)
            *access->Get<int32_t>(i) = i;
        indices->ReleaseIndexAccess(access);
    }
    mesh->SetPrimitiveType(primitiveType);
    mesh->UpdateMS(false);
    // The new Ptr is made from the raw pointer while mesh still holds the object, so the object
    // outlives the local Ptr.
    return Ptr<LMesh>(mesh.Get());
}

// A 10 × 5 grid of quads bent along x, with normals and texture
// coordinates, from (x, y) across size.
Ptr<LMesh> GridMesh(float x, float y, float size, LTexture* texture)
{
    constexpr int32_t columns = 10;
    constexpr int32_t rows = 5;
    // One more vertex than quads in each direction: 11 × 6 = 66 vertices for 50 quads, which take
    // 50 × 6 = 300 indices.
    constexpr int32_t vertexCount = (columns + 1) * (rows + 1);
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, columns * rows * 6),
                              new VertexInterface(declaration, vertexCount)));
    VertexInterface* vertices = mesh->GetVertices();
    // The three elements are opened together so that one loop can fill them all, and all three are
    // released before the indices are touched.
    VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    VertexAccess* normals = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, false);
    VertexAccess* uvs = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false);
    for (int32_t row = 0; row <= rows; ++row)
        for (int32_t column = 0; column <= columns; ++column) {
            // Vertices run along x first, 11 to a row: row 2, column 3 is vertex 2 × 11 + 3 = 25.
            const int32_t i = row * (columns + 1) + column;
            const float u = static_cast<float>(column) / columns;
            const float v = static_cast<float>(row) / rows;
            // Depth follows a sine of nearly one full turn (6 radians) and stays within 0.05 of
            // the plane, so the grid bends without leaving the view.
            const float point[3] = {x + u * size, y + v * size, 0.05f * std::sin(6.0f * u)};
            // The normal stays along +z although the surface bends, so a directional light gives
            // the same diffuse strength at every vertex.
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            const float uv[2] = {u, v};
            std::memcpy(positions->GetElement(i), point, 12);
            std::memcpy(normals->GetElement(i), normal, 12);
            std::memcpy(uvs->GetElement(i), uv, 8);
        }
    vertices->ReleaseVertexAccess(positions);
    vertices->ReleaseVertexAccess(normals);
    vertices->ReleaseVertexAccess(uvs);
    IndexInterface* indices = mesh->GetIndices();
    if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false)) {
        int32_t at = 0;
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column) {
                const int32_t a = row * (columns + 1) + column;
                // Two triangles, both counter-clockwise seen from +z. For a = 0 the corners are 0,
                // 1, 12 and 0, 12, 11: a + 1 is the right neighbour, a + 11 the vertex above and a
                // + 12 the one above and to the right.
                const int32_t quad[6] = {a, a + 1, a + columns + 2, a, a + columns + 2, a + columns + 1};
                for (int32_t corner : quad)
                    *access->Get<int32_t>(at++) = corner;
            }
        indices->ReleaseIndexAccess(access);
    }
    // Each grid gets its own effect, while the texture may be shared between several grids.
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(texture);
    mesh->AttachEffect(effect);
    mesh->SetActiveEffect(effect);
    mesh->UpdateMS(false);
    return mesh;
}

// The direction is the way the light travels, so (0, 0, -1) shines straight onto faces turned to
// +z. It is passed on unchanged; callers give unit vectors, such as (0, -0.6, -0.8) with 0.36 +
// 0.64 = 1. Specular is black, so a scene that wants a highlight must set it.
Ptr<Light> DirectionalLight(const Vector3f& direction)
{
    Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
    light->SetDirection(direction);
    light->Diffuse = ColorRGBA(1, 1, 1, 1);
    light->Ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1);
    light->Specular = ColorRGBA(0, 0, 0, 1);
    light->Intensity = 1.0f;
    light->On = true;
    return light;
}

// Specular and emissive are black, so the lit colour comes from the diffuse and ambient terms
// only, unless the caller changes the returned state.
Ptr<MaterialState> Material(const ColorRGBA& diffuse, const ColorRGBA& ambient)
{
    Ptr<MaterialState> material(new MaterialState());
    material->Emissive = ColorRGBA(0, 0, 0, 1);
    material->Ambient = ambient;
    material->Diffuse = diffuse;
    material->Specular = ColorRGBA(0, 0, 0, 1);
    material->Shininess = 0.0f;
    return material;
}

// A 32 × 32 texture the renderer draws into: cleared green, a red quad
// over the left half, nearer than a blue strip along the bottom drawn
// after it, then shown on a quad with coordinates 0 to 1.
Ptr<Node> ShownTarget(Renderer* renderer)
{
    Ptr<LTexture> target(new LTexture(LTexture::TT_2D, Image::RGBA8, 1, 32, 32, 1));
    target->SetName("target");
    TexParams* sampling = target->AcquireTexParamsLock();
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    target->ReleaseTexParamsLock();
    BlendParams* blend = target->AcquireBlendParamsLock();
    blend->ApplyMode = BlendParams::AM_REPLACE;
    target->ReleaseBlendParamsLock();
    EXPECT_TRUE(renderer->CreateTexture(target.Get(), nullptr, false));
    // The target gets its own parallel camera covering -1 to 1 both ways. From z = 5, looking
    // along -z with planes at 1 and 10, it sees depths from z = 4 down to z = -5.
    Ptr<ParallelCamera> camera(new ParallelCamera());
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f);
    camera->SetFrame(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                     Vector3f(0.0f, 0.0f, -1.0f));
    camera->UpdateGS(0.0);
    // Drawing goes to the target from here to EndFrame. This happens while the scene is being
    // built, before the frame that shows the texture is drawn.
    EXPECT_TRUE(renderer->BeginFrame(target.Get()));
    renderer->SetBackgroundColor(ColorRGB(0, 1, 0));
    // The cleared area is the target's 32 × 32, given explicitly because the context's own frame
    // has another size.
    renderer->ClearBuffers(0, 0, target->GetWidth(), target->GetHeight());
    // Red lies at distance 4.5 and the strip at 5, so where they overlap red must stay. The
    // expected target has its left 16 columns red, the bottom 8 rows of the right half blue and
    // the rest green; a missing depth test would show blue at the bottom left as well.
    Ptr<LMesh> red = GlTestContext::Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.5f);
    red->SetGlobalState(Color(1, 0, 0));
    Ptr<LMesh> strip = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, -0.5f, 0.0f);
    strip->SetGlobalState(Color(0, 0, 1));
    Ptr<Node> drawn = Root({red, strip});
    // The updates come after the children and their states are in place and before the draw,
    // because this small scene is drawn directly here.
    drawn->UpdateGS(0.0);
    drawn->UpdateRS();
    // EndScene belongs to a successful BeginScene only, while EndFrame below is called either way
    // to end the drawing into the target.
    if (renderer->BeginScene(camera.Get())) {
        renderer->DrawScene(drawn.Get());
        renderer->EndScene();
    }
    renderer->EndFrame();
    // The strip lies along one edge only, so a renderer that stored the target upside down would
    // show it at the top and the pictures would differ.
    Ptr<LMesh> shown = GlTestContext::Quad(-0.75f, -0.75f, 0.75f, 0.75f, 0.0f, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(target);
    shown->AttachEffect(effect);
    shown->SetActiveEffect(effect);
    return Root({shown});
}

// One row of the scene table. maxDiffering stands last so that a row can leave it out and take the
// default. build may return an empty Ptr, which means a frame with the background alone.
struct Scene {
    const char* name;
    ColorRGB background;
    // Builds the scene for the renderer that will draw it (textures are
    // made on it, colours packed by it).
    std::function<Ptr<Node>(Renderer*)> build;
    // Pixels allowed to differ: an edge pixel of a filled shape may fall the
    // other way; a scene of single pixels allows none.
    int32_t maxDiffering = 8;
};

// The clear must stay first, because the comparison test expects something drawn for every index
// but 0. Names become test names with other characters turned into underscores, so they must stay
// different after that change.
const Scene kScenes[] = {
    {"clear only", ColorRGB(0.2f, 0.4f, 0.6f), [](Renderer*) { return Ptr<Node>(); }},
    {"coloured quad", ColorRGB(0, 0, 0.5f),
     [](Renderer*) {
         Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.25f, 0.5f, 0.75f, 0.0f);
         // Green at 0.5 falls at 127.5 of 255, so one path may give 127 and the other 128; the
         // tolerance of 3 in the comparison absorbs this.
         quad->SetGlobalState(Color(1, 0.5f, 0));
         return Root({quad});
     }},
    {"corner colours", ColorRGB(),
     [](Renderer*) {
         // Two triangles sharing the diagonal from bottom left to top right. The shared corners
         // repeat their colours in the list below, so the gradient has no seam there.
         const std::vector<Vector3f> points = {{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0.8f, 0.8f, 0},
                                               {-0.8f, -0.8f, 0}, {0.8f, 0.8f, 0},  {-0.8f, 0.8f, 0}};
         const std::vector<ColorRGBA> colours = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                                 {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
         return Root({ColouredMesh(LockableGeometry::PRIMITIVE_TRIANGLES, points, colours)});
     }},
    {"nearer quad wins", ColorRGB(),
     [](Renderer*) {
         // The overlap runs from -0.2 to 0.2 both ways. The nearer quad is attached first, so
         // drawing in that order without a depth test would paint the overlap red.
         Ptr<LMesh> nearer = GlTestContext::Quad(-0.5f, -0.5f, 0.2f, 0.2f, 0.5f);
         nearer->SetGlobalState(Color(0, 1, 0));
         Ptr<LMesh> farther = GlTestContext::Quad(-0.2f, -0.2f, 0.6f, 0.6f, 0.0f);
         farther->SetGlobalState(Color(1, 0, 0));
         return Root({nearer, farther});
     }},
    {"half white blended over blue", ColorRGB(0, 0, 1),
     [](Renderer*) {
         Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
         // Half white over the blue background should give 0.5, 0.5, 1 in the quad.
         quad->SetGlobalState(Color(1, 1, 1, 0.5f));
         quad->SetGlobalState(Ptr<AlphaState>(new AlphaState(true, 4, 5, false, 0, 0.0f)));
         return Root({quad});
     }},
    {"replaced texture quarters", ColorRGB(),
     [](Renderer* renderer) { return Root({TexturedQuad(renderer, BlendParams::AM_REPLACE)}); }},
    {"modulated texture quarters", ColorRGB(0.1f, 0.1f, 0.1f),
     [](Renderer* renderer) {
         Ptr<LMesh> quad = TexturedQuad(renderer, BlendParams::AM_MODULATE);
         // Each channel has its own factor, so swapped channels would show. The white quarter
         // becomes about 255, 128, 64, the green one about 0, 128, 0 and the blue one about 0, 0,
         // 64.
         quad->SetGlobalState(Color(1, 0.5f, 0.25f));
         return Root({quad});
     }},
    {"texture turned, scaled and moved", ColorRGB(0.1f, 0.1f, 0.1f),
     [](Renderer* renderer) {
         Ptr<LMesh> quad = TexturedQuad(renderer, BlendParams::AM_REPLACE);
         // A quarter turn, shrunk and moved off the quarters' edges; two
         // coordinates, as the effects transform them.
         TextureTransform transform = TextureTransform::Identity(0.7f, 3);
         const float quarterTurn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
         std::memcpy(transform.rotation, quarterTurn, sizeof(quarterTurn));
         // The two offsets differ, so a renderer that swapped the axes would give another picture.
         transform.translation[0] = 0.83f;
         transform.translation[1] = 0.12f;
         // The transform is set for texture 0 of the effect, the one TexturedQuad appended.
         quad->GetActiveEffect()->SetTextureTransform(0, transform);
         return Root({quad});
     }},
    {"drawn into a texture and shown", ColorRGB(0.2f, 0.2f, 0.2f), ShownTarget},
    {"block-compressed texture", ColorRGB(0.1f, 0.1f, 0.1f),
     [](Renderer* renderer) {
         return Root({TexturedQuad(renderer, BlendParams::AM_REPLACE, false, CompressedQuarters())});
     }},
    {"narrow texture filled down to its shorter edge", ColorRGB(0.1f, 0.1f, 0.1f),
     [](Renderer* renderer) { return Root({TexturedQuad(renderer, BlendParams::AM_REPLACE, false, NarrowHalves())}); }},
    {"float texture", ColorRGB(0.1f, 0.1f, 0.1f),
     [](Renderer* renderer) { return Root({TexturedQuad(renderer, BlendParams::AM_REPLACE, false, FloatQuarters())}); }},
    {"half float texture", ColorRGB(0.1f, 0.1f, 0.1f),
     [](Renderer* renderer) { return Root({TexturedQuad(renderer, BlendParams::AM_REPLACE, false, HalfQuarters())}); }},
    {"lit by a light from the viewer", ColorRGB(),
     [](Renderer*) {
         Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, false, true);
         // The light's direction makes the diffuse factor 0.8 on a face turned to +z, so red gets
         // 0.8 × 0.8 = 0.64 from it, plus 0.5 × 0.2 = 0.1 from the light's ambient part.
         quad->SetGlobalState(Material(ColorRGBA(0.8f, 0.2f, 0.1f, 1), ColorRGBA(0.5f, 0.5f, 0.5f, 1)));
         Ptr<Node> root = Root({quad});
         root->AttachLight(DirectionalLight(Vector3f(0.0f, -0.6f, -0.8f)));
         return root;
     }},
    {"lit and textured", ColorRGB(),
     [](Renderer* renderer) {
         // Normals are asked for here because the light's strength is worked out from them.
         Ptr<LMesh> quad = TexturedQuad(renderer, BlendParams::AM_MODULATE, true);
         quad->SetGlobalState(Material(ColorRGBA(1, 1, 1, 1), ColorRGBA(0.2f, 0.2f, 0.2f, 1)));
         Ptr<Node> root = Root({quad});
         root->AttachLight(DirectionalLight(Vector3f(0.0f, 0.0f, -1.0f)));
         return root;
     }},
    {"highlight added over the texture", ColorRGB(),
     [](Renderer* renderer) {
         // The highlight is added after the texture: the blue and green
         // quarters show it in red too.
         Ptr<LMesh> quad = TexturedQuad(renderer, BlendParams::AM_MODULATE, true);
         // These values leave room for the highlight. On a face turned to +z the diffuse part is
         // 0.6 × 0.8 = 0.48 and the ambient part 0.1 × 0.2 = 0.02, so 0.5 in all, and a highlight
         // of at most 0.5 still fits below 1.
         Ptr<MaterialState> material = Material(ColorRGBA(0.6f, 0.6f, 0.6f, 1), ColorRGBA(0.1f, 0.1f, 0.1f, 1));
         material->Specular = ColorRGBA(0.5f, 0.5f, 0.5f, 1);
         // A low exponent makes the highlight wide, so it reaches over the quarters instead of
         // forming a small spot.
         material->Shininess = 2.0f;
         quad->SetGlobalState(material);
         Ptr<Node> root = Root({quad});
         Ptr<Light> light = DirectionalLight(Vector3f(0.0f, -0.6f, -0.8f));
         // DirectionalLight leaves this black, and a black light colour would cancel the
         // material's specular colour.
         light->Specular = ColorRGBA(1, 1, 1, 1);
         root->AttachLight(light);
         return root;
     }},
    {"material and light from the parent", ColorRGB(),
     [](Renderer* renderer) {
         Ptr<LMesh> quad = TexturedQuad(renderer, BlendParams::AM_MODULATE, true);
         Ptr<Node> root = Root({quad});
         // The material goes on the parent, not on the quad, so the mesh has to inherit it. The
         // fields not set here keep the values of the constructor, so this scene also compares how
         // both renderers treat those defaults.
         Ptr<MaterialState> material(new MaterialState());
         material->Diffuse = ColorRGBA(1, 1, 1, 1);
         material->Ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1);
         root->SetGlobalState(material);
         Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
         light->SetDirection(Vector3f(0.0f, 0.0f, -1.0f));
         light->Diffuse = ColorRGBA(1, 1, 1, 1);
         light->Intensity = 1.0f;
         light->On = true;
         root->AttachLight(light);
         return root;
     }},
    {"grid of bent meshes", ColorRGB(),
     [](Renderer* renderer) {
         // This quad is never attached to the root; it is made only to get a texture. It must stay
         // alive through the loop, since texture is a raw pointer taken from its effect.
         Ptr<LMesh> first = TexturedQuad(renderer, BlendParams::AM_MODULATE, true);
         LTexture* texture = first->GetActiveEffect()->GetTexture(0);
         Ptr<Node> root(new Node());
         // The remainder picks the column and the integer quotient the row, so i = 3 starts at (0,
         // 0). With a size of 0.9 and a step of 1, a gap of 0.1 shows between the grids.
         for (int32_t i = 0; i < 4; ++i)
             root->AttachChild(GridMesh(-1.0f + (i % 2), -1.0f + (i / 2), 0.9f, texture));
         Ptr<MaterialState> material(new MaterialState());
         material->Diffuse = ColorRGBA(1, 1, 1, 1);
         material->Ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1);
         root->SetGlobalState(material);
         root->AttachLight(DirectionalLight(Vector3f(0.0f, 0.0f, -1.0f)));
         return root;
     }},
    {"culled back face", ColorRGB(0.3f, 0.3f, 0.3f),
     [](Renderer*) {
         // The second quad's corners run clockwise as seen: its back faces
         // the viewer and is culled.
         Ptr<LMesh> front = GlTestContext::Quad(-0.9f, -0.5f, -0.1f, 0.5f, 0.0f);
         front->SetGlobalState(Color(1, 1, 0));
         Ptr<LMesh> back = GlTestContext::Quad(0.9f, -0.5f, 0.1f, 0.5f, 0.0f);
         back->SetGlobalState(Color(0, 1, 1));
         // Only Enabled is set, so the winding and the culled side come from the defaults. Both
         // quads share the state, and the yellow one should be all that remains.
         Ptr<CullState> cull(new CullState());
         cull->Enabled = true;
         back->SetGlobalState(cull);
         front->SetGlobalState(cull);
         return Root({front, back});
     }},
    {"culled front face", ColorRGB(0.3f, 0.3f, 0.3f),
     [](Renderer*) {
         Ptr<LMesh> front = GlTestContext::Quad(-0.9f, -0.5f, -0.1f, 0.5f, 0.0f);
         front->SetGlobalState(Color(1, 1, 0));
         Ptr<LMesh> back = GlTestContext::Quad(0.9f, -0.5f, 0.1f, 0.5f, 0.0f);
         back->SetGlobalState(Color(0, 1, 1));
         // Counter-clockwise faces count as front and the front is culled, so the result is the
         // reverse of the scene before: the yellow quad goes and the cyan one, given with its x
         // values swapped, stays.
         Ptr<CullState> cull(new CullState(true, CullState::FT_CCW, CullState::CT_FRONT));
         back->SetGlobalState(cull);
         front->SetGlobalState(cull);
         return Root({front, back});
     }},
    {"closed line loop", ColorRGB(),
     [](Renderer*) {
         // Only four points are given, so the left side, from the last point back to the first,
         // must come from the loop itself. Direct3D 9 has no loop primitive, so its path has to
         // add that line. The side is about 38 pixels long, well over the 8 allowed to differ.
         const std::vector<Vector3f> points = {{-0.6f, -0.6f, 0}, {0.6f, -0.6f, 0}, {0.6f, 0.6f, 0}, {-0.6f, 0.6f, 0}};
         const std::vector<ColorRGBA> colours(4, ColorRGBA(1, 1, 1, 1));
         return Root({ColouredMesh(LockableGeometry::PRIMITIVE_LINE_LOOP, points, colours)});
     }},
    {"every point drawn", ColorRGB(),
     [](Renderer*) {
         // At pixel centres (a pixel is 1/32 wide), so neither path can
         // round a point into its neighbour.
         const std::vector<Vector3f> points = {
             {-0.484375f, -0.484375f, 0}, {0.015625f, 0.015625f, 0}, {0.515625f, 0.515625f, 0}};
         // With a 64-pixel frame, (-0.484375 + 1) × 32 = 16.5, the centre of pixel 16; the other
         // two points land at 32.5 and 48.5. A lost point changes a single pixel, which is why
         // this scene allows none to differ.
         const std::vector<ColorRGBA> colours(3, ColorRGBA(1, 1, 1, 1));
         return Root({ColouredMesh(LockableGeometry::PRIMITIVE_POINTS, points, colours)});
     },
     0},
};

// Returns an empty vector when there is no context, which the caller detects by size. The context
// lives only inside this call, so it is gone before the Direct3D one is made.
std::vector<uint8_t> DrawWithOpenGl(const Scene& scene)
{
    GlTestContext gl;
    if (!gl.IsReady())
        return {};
    // Declared after the context, so the scene and its textures are released first, while the
    // renderer still exists.
    Ptr<Node> root = scene.build(gl.renderer);
    gl.DrawFrame(root.Get(), scene.background);
    return gl.frame;
}

std::vector<uint8_t> DrawWithDirect3D(const Scene& scene)
{
    Dx9TestContext dx;
    if (!dx.IsReady())
        return {};
    // The scene is built anew here, since the textures and packed colours of the OpenGL pass
    // belong to its renderer.
    Ptr<Node> root = scene.build(dx.renderer);
    dx.DrawFrame(root.Get(), scene.background);
    return dx.frame;
}

// Pixels whose channels differ by more than the tolerance.
int32_t DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t tolerance)
{
    // Only the length common to both frames is compared and an empty frame gives 0, so callers
    // that may get unequal frames check the sizes first.
    int32_t differing = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(static_cast<int32_t>(a[i + c]) - static_cast<int32_t>(b[i + c])) > tolerance) {
                // A difference equal to the tolerance passes: with 3, the values 127 and 130 agree
                // and 127 and 131 do not. The break counts a pixel once however many of its
                // channels differ.
                ++differing;
                break;
            }
    return differing;
}

// Pixels that are not the background colour.
int32_t DrawnPixels(const std::vector<uint8_t>& frame, const ColorRGB& background)
{
    // The conversion cuts off the fraction, so 0.5 becomes 127 where a renderer may write 128. The
    // margin of 2 below keeps such background pixels from counting as drawn.
    const int32_t expected[3] = {static_cast<int32_t>(background.r * 255.0f),
                                 static_cast<int32_t>(background.g * 255.0f),
                                 static_cast<int32_t>(background.b * 255.0f)};
    int32_t drawn = 0;
    for (size_t i = 0; i + 2 < frame.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(static_cast<int32_t>(frame[i + c]) - expected[c]) > 2) {
                ++drawn;
                break;
            }
    return drawn;
}

} // namespace

// The parameter is an index into kScenes.
class Dx9RendererPictures : public ::testing::TestWithParam<int> {};

TEST_P(Dx9RendererPictures, AgreeWithTheOpenGlRenderer)
{
    const Scene& scene = kScenes[GetParam()];
    SCOPED_TRACE(scene.name);
    const std::vector<uint8_t> reference = DrawWithOpenGl(scene);
    // A frame is 64 × 64 pixels of three bytes, 12288 in all. Stopping here matters, because
    // comparing an empty frame would find no differences.
    ASSERT_EQ(reference.size(), 64u * 64u * 3u) << "no OpenGL context";
    const std::vector<uint8_t> picture = DrawWithDirect3D(scene);
    ASSERT_EQ(picture.size(), reference.size()) << "no Direct3D device";
    // Every scene but the first (a clear) draws something, in both.
    if (GetParam() != 0) {
        // Two blank pictures would agree perfectly, so the reference must first be shown to
        // contain something.
        EXPECT_GT(DrawnPixels(reference, scene.background), 0);
    }
    // The same geometry through two paths: colours agree within a few steps.
    EXPECT_LE(DifferingPixels(reference, picture, 3), scene.maxDiffering);
    // This catches a small shape missing from one picture only, which could otherwise stay within
    // the number of pixels allowed to differ.
    EXPECT_EQ(DrawnPixels(picture, scene.background) > 0, DrawnPixels(reference, scene.background) > 0);
}

// The range is worked out from the table's size, so a row added to kScenes becomes a test without
// a change here.
INSTANTIATE_TEST_SUITE_P(Scenes, Dx9RendererPictures,
                         ::testing::Range(0, static_cast<int>(sizeof(kScenes) / sizeof(kScenes[0]))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = kScenes[info.param].name;
                             for (char& c : name) {
                                 // Test names may hold only letters, digits and underscores: "lit
                                 // and textured" becomes "lit_and_textured". The cast is needed
                                 // because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

namespace {

// The lit, textured box of the OpenGL renderer's stored screenshot (a
// checker modulated by a sun and an ambient light), seen through a
// perspective camera from above and aside, drawn by the context's renderer.
template <class Context> std::vector<uint8_t> DrawLitBox(Context& context, bool mirrored = false)
{
    // As a template this takes either test context, provided it has IsReady, width, height,
    // renderer and Read. An unready one gives an empty picture.
    if (!context.IsReady())
        return {};
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(45.0f, static_cast<float>(context.width) / static_cast<float>(context.height), 1.0f,
                          50.0f);
    // The camera looks at the origin from a distance of sqrt(9 + 6.25 + 16), about 5.59. The
    // location must not be straight above or below the origin, or rightLength would be 0.
    const Vector3f location(3.0f, 2.5f, 4.0f);
    const float distance = std::sqrt(location.x * location.x + location.y * location.y + location.z * location.z);
    const Vector3f direction(-location.x / distance, -location.y / distance, -location.z / distance);
    // right = direction × up(0, 1, 0), normalised; up = right × direction.
    Vector3f right(-direction.z, 0.0f, direction.x);
    // For this location the result is right = (0.8, 0, -0.6).
    const float rightLength = std::sqrt(right.x * right.x + right.z * right.z);
    right = Vector3f(right.x / rightLength, 0.0f, right.z / rightLength);
    // Right and direction are perpendicular unit vectors, so up needs no scaling. It is taken from
    // the unmirrored right axis, so mirroring turns the picture left to right only. That also
    // reverses the winding of faces on screen, which culling has to allow for.
    const Vector3f up(right.y * direction.z - right.z * direction.y, right.z * direction.x - right.x * direction.z,
                      right.x * direction.y - right.y * direction.x);
    // A mirrored frame's right axis points the other way.
    camera->SetFrame(location, mirrored ? Vector3f(-right.x, -right.y, -right.z) : right, up, direction);
    camera->UpdateGS(0.0);

    MeshBuilder builder;
    // The light needs the normals and the checker the coordinates, so both are switched on before
    // the box is built.
    builder.SetNormals(true);
    builder.SetTextureCoordinates(true);
    Ptr<LMesh> box = builder.Box(1.0f, 1.0f, 1.0f);
    Ptr<LTexture> texture(new LTexture());
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = BlendParams::AM_MODULATE;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MagFilter = TexParams::MG_NEAREST;
    sampling->WrapS = TexParams::WM_REPEAT;
    sampling->WrapT = TexParams::WM_REPEAT;
    texture->ReleaseTexParamsLock();
    Ptr<Image> checker(new Image(Image::RGB8, 8, 8, 1, 1, 1, nullptr, false));
    uint8_t* data = new uint8_t[8 * 8 * 3];
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Squares are two texels wide: x = 3, y = 0 gives (1 + 0) % 2 = 1, a dark one.
            const bool light = ((x / 2) + (y / 2)) % 2 == 0;
            uint8_t* pixel = data + (y * 8 + x) * 3;
            pixel[0] = light ? 240 : 40;
            pixel[1] = light ? 200 : 60;
            pixel[2] = light ? 120 : 160;
        }
    checker->SetLevelData(0, 0, data);
    EXPECT_TRUE(context.renderer->CreateTexture(texture.Get(), checker.Get(), false));
    // The box already comes with an effect, and the texture is added to that one. The check does
    // not end the function, hence the test for null before it is used.
    LockableEffect* effect = box->GetEffect(0);
    EXPECT_NE(effect, nullptr);
    if (effect != nullptr) {
        effect->AppendTexture(texture.Get());
        box->SetActiveEffect(effect);
    }
    box->SetGlobalState(Material(ColorRGBA(1, 1, 1, 1), ColorRGBA(0.3f, 0.3f, 0.3f, 1)));
    // The squares of the components add up to 0.16 + 1 + 0.36 = 1.52, so dividing by its root
    // gives a unit vector.
    Ptr<Light> sun = DirectionalLight(Vector3f(-0.4f, -1.0f, -0.6f) * (1.0f / std::sqrt(1.52f)));
    // Raised from the helper's 0.2 to white, so a side turned away from the sun still gets the
    // material's full ambient 0.3.
    sun->Ambient = ColorRGBA(1, 1, 1, 1);
    Ptr<Node> root = Root({box});
    root->AttachLight(sun);
    root->UpdateGS(0.0);
    root->UpdateRS();
    context.renderer->SetBackgroundColor(ColorRGB(0.1f, 0.15f, 0.2f));
    // Clearing at the start of each call lets one context draw several pictures in turn, as the
    // mirrored test does.
    context.renderer->ClearBuffers();
    if (context.renderer->BeginScene(camera.Get())) {
        context.renderer->DrawScene(root.Get());
        context.renderer->EndScene();
    }
    // The pixels are read before the scene's local objects are released.
    return context.Read();
}

} // namespace

TEST(Dx9RendererDemoPictures, TheLitBoxAgreesWithTheOpenGlRenderer)
{
    constexpr int32_t width = 128;
    constexpr int32_t height = 96;
    std::vector<uint8_t> reference;
    {
        // The inner block ends the OpenGL context before the Direct3D one is made, so the two are
        // not alive together; only the pixels survive it.
        GlTestContext gl(width, height);
        ASSERT_TRUE(gl.IsReady());
        reference = DrawLitBox(gl);
    }
    Dx9TestContext dx(width, height);
    ASSERT_TRUE(dx.IsReady());
    const std::vector<uint8_t> picture = DrawLitBox(dx);
    ASSERT_EQ(reference.size(), static_cast<size_t>(width * height * 3));
    ASSERT_EQ(picture.size(), reference.size());
    // The box fills a good part of the frame, lit on three sides.
    const ColorRGB background(0.1f, 0.15f, 0.2f);
    // At least 1536 of the 12288 pixels must be drawn. The limit that follows allows 61 of them to
    // differ, half a percent of the frame.
    EXPECT_GT(DrawnPixels(reference, background), width * height / 8);
    // Edges of a box in perspective may round either way along their length.
    EXPECT_LE(DifferingPixels(reference, picture, 3), width * height * 5 / 1000);
}

TEST(Dx9RendererDemoPictures, ACameraWithAMirroredFrameDrawsTheMirroredPictureOfTheOpenGlRenderer)
{
    constexpr int32_t width = 128;
    constexpr int32_t height = 96;
    std::vector<uint8_t> reference;
    // Drawn for comparison only: if mirroring had no effect, both renderers could agree on the
    // plain picture and the test would prove nothing.
    std::vector<uint8_t> unmirrored;
    {
        GlTestContext gl(width, height);
        ASSERT_TRUE(gl.IsReady());
        // Both pictures come from the same context, so the camera's frame is the only difference
        // between them.
        reference = DrawLitBox(gl, true);
        unmirrored = DrawLitBox(gl, false);
    }
    Dx9TestContext dx(width, height);
    ASSERT_TRUE(dx.IsReady());
    const std::vector<uint8_t> picture = DrawLitBox(dx, true);
    ASSERT_EQ(reference.size(), static_cast<size_t>(width * height * 3));
    ASSERT_EQ(picture.size(), reference.size());
    // The mirror shows: the mirrored picture is not the plain one.
    EXPECT_GT(DifferingPixels(reference, unmirrored, 3), width * height / 20);
    EXPECT_LE(DifferingPixels(reference, picture, 3), width * height * 5 / 1000);
}

TEST(Dx9RendererFrames, EveryFrameOfAScenePicturesTheSame)
{
    // One context serves all the scenes, so state that one scene leaves behind in the renderer can
    // show up in the frames of the next.
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        Ptr<Node> root = scene.build(dx.renderer);
        dx.DrawFrame(root.Get(), scene.background);
        // A copy, because the next DrawFrame replaces dx.frame.
        const std::vector<uint8_t> first = dx.frame;
        for (int frame = 1; frame < 3; ++frame) {
            // The back buffer is presented between frames, so the later ones are drawn after a
            // swap as in a running program.
            dx.renderer->DisplayBackBuffer();
            dx.DrawFrame(root.Get(), scene.background);
            // No tolerance here: the same renderer draws the same scene, so the bytes must match
            // exactly.
            EXPECT_EQ(DifferingPixels(first, dx.frame, 0), 0) << "frame " << frame;
        }
    }
}

// A mesh whose effects were changed since it was bound (its active effect
// and buffers dropped, as a change of a mesh's textures does) or that was
// never bound draws its effect's texture from its first frame on, as every
// later frame does: the effect is chosen before the textures are set up, not
// only when the draw finds the buffers missing.
TEST(Dx9RendererFrames, AMeshDrawsItsNewEffectsTextureInTheFirstFrameAfterTheChange)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    for (const bool drawnBefore : {false, true}) {
        SCOPED_TRACE(drawnBefore ? "bound and drawn with another effect" : "never bound");
        Ptr<LMesh> mesh = TexturedQuad(dx.renderer, BlendParams::AM_REPLACE);
        // This Ptr keeps the effect alive when RemoveAllEffects takes it off the mesh.
        Ptr<LockableEffect> textured(mesh->GetActiveEffect());
        ASSERT_TRUE(textured);
        mesh->RemoveAllEffects();
        Ptr<Node> root = Root({mesh.Get()});
        if (drawnBefore) {
            // An effect without a texture is bound and drawn first, so anything left over from it
            // would show as an untextured first frame later.
            mesh->AttachEffect(new LockableEffect());
            mesh->Bind(dx.renderer, nullptr);
            dx.DrawFrame(root.Get());
            dx.renderer->DisplayBackBuffer();
            // Takes the plain effect off again, so both passes of the loop reach the attach below
            // with no effect on the mesh.
            mesh->RemoveAllEffects();
        }
        mesh->AttachEffect(textured);
        // The case depends on this: attaching does not make the effect active, so choosing it is
        // left to the draw.
        ASSERT_EQ(mesh->GetActiveEffect(), nullptr);
        dx.DrawFrame(root.Get());
        const std::vector<uint8_t> first = dx.frame;
        dx.renderer->DisplayBackBuffer();
        dx.DrawFrame(root.Get());
        // The quarters show in the later frame (its red quarter among them),
        // and the first frame is the same picture.
        int32_t red = 0;
        for (size_t at = 0; at + 2 < dx.frame.size(); at += 3)
            red += dx.frame[at] == 255 && dx.frame[at + 1] == 0 && dx.frame[at + 2] == 0 ? 1 : 0;
        // Without this, two frames that both lack the texture would be equal and the test would
        // pass.
        EXPECT_GT(red, 0);
        EXPECT_EQ(DifferingPixels(first, dx.frame, 0), 0);
    }
}

} // namespace Dx9RendererPicturesTestLocal
