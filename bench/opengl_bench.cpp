// Frames of the OpenGL renderer, and of the Direct3D 9 renderer (renderer
// option 1, through the Direct3D 9 layer over OpenGL), on llvmpipe under
// SDL's offscreen driver: 800 × 600, 100 lit, textured meshes of 100
// triangles each, from BeginScene to the swap; frames per second are
// reported as items per second, with the OpenGL calls of a frame (all of
// them, and glGetError alone) as counters.
#include "GlCallCounter.h"
#include "render/LockableEffect.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/images/Image.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/states/MaterialState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"
#include "support/StubTextureManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Ro3;
using VD = VertexDeclaration;

// A grid strip of 100 triangles (a 10 × 5 grid of quads) with normals and
// texture coordinates, placed at (x, y).
Ptr<LMesh> GridMesh(float x, float y, LTexture* texture)
{
    constexpr int32_t columns = 10;
    constexpr int32_t rows = 5;
    // A grid of 10 × 5 quads has one more vertex than quads along each side, so 11 × 6 = 66
    // vertices, while the index buffer below takes six indices for each of the 50 quads, 300 in
    // all.
    constexpr int32_t vertexCount = (columns + 1) * (rows + 1);
    Ptr<VD> declaration(new VD());
    // The element types set the sizes copied below: three floats are 12 bytes for positions and
    // normals, two floats 8 bytes for texture coordinates. Changing a type here means changing the
    // matching memcpy.
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, columns * rows * 6),
                              new VertexInterface(declaration, vertexCount)));
    VertexInterface* vertices = mesh->GetVertices();
    VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    VertexAccess* normals = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, false);
    VertexAccess* uvs = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false);
    for (int32_t row = 0; row <= rows; ++row)
        for (int32_t column = 0; column <= columns; ++column) {
            // Vertices run row by row, 11 to a row: row 2, column 3 is vertex 25. The index loop
            // below relies on the same numbering.
            const int32_t i = row * (columns + 1) + column;
            const float u = static_cast<float>(column) / columns;
            const float v = static_cast<float>(row) / rows;
            // A patch is 0.18 wide and high, a little under the 0.2 spacing RunFrames places them
            // at, so neighbours never overlap. The sine bends the surface by at most 0.05 in z,
            // but the normals stay those of a flat sheet.
            const float point[3] = {x + u * 0.18f, y + v * 0.18f, 0.05f * std::sin(6.0f * u)};
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            const float uv[2] = {u, v};
            if (positions != nullptr)
                std::memcpy(positions->GetElement(i), point, 12);
            if (normals != nullptr)
                std::memcpy(normals->GetElement(i), normal, 12);
            if (uvs != nullptr)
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
                // Two triangles share the diagonal from a to a + columns + 2. For the first quad
                // this gives 0, 1, 12 and 0, 12, 11, both counter-clockwise seen from +z, the side
                // the normals face.
                const int32_t quad[6] = {a, a + 1, a + columns + 2, a, a + columns + 2, a + columns + 1};
                for (int32_t corner : quad)
                    *access->Get<int32_t>(at++) = corner;
            }
        indices->ReleaseIndexAccess(access);
    }
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->AppendTexture(texture);
    mesh->AttachEffect(effect);
    mesh->SetActiveEffect(effect);
    mesh->UpdateMS(false);
    return mesh;
}

// The same scene and frames through either renderer.
void RunFrames(benchmark::State& state, bool direct3D)
{
    // SDL picks its video driver when video starts, so this must come before StartVideo. The final
    // 1 replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    constexpr int32_t width = 800;
    constexpr int32_t height = 600;
    SdlWindow window;
    // The pixel format is chosen before the window exists because Create takes it as an argument.
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(Renderer::FrameBufferDescription());
    if (!SdlWindow::StartVideo() || !window.Create("bench", width, height, false, &attributes)) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    // A texture manager that loads nothing: every texture here is made directly.
    Renderer* renderer = nullptr;
    if (direct3D)
        renderer = new Dx9Renderer(&window, Renderer::FrameBufferDescription(), width, height,
                                   new Ro3Test::StubTextureManager(false), nullptr);
    else
        renderer = new WinOpenGLRenderer(&window, Renderer::FrameBufferDescription(), width, height,
                                         new Ro3Test::StubTextureManager(false), nullptr);
    // A constructor cannot return a failure, so the renderer is asked afterwards whether it has a
    // device. This early return has to delete it, as nothing else here owns it.
    if (!renderer->IsDeviceCreated()) {
        delete renderer;
        state.SkipWithError("no device");
        return;
    }
    Ptr<Image> image(new Image(Image::RGB8, 64, 64, 1, 1, Image::ALL_LEVELS, nullptr, false));
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        const int32_t bytes = image->GetLevelSize(level);
        uint8_t* data = new uint8_t[bytes];
        // The cast keeps the low byte, so i = 37 gives 259 and stores 3. Neighbouring bytes differ
        // by 7 modulo 256, so no texel is zero in all three channels, which the count of covered
        // pixels below depends on.
        for (int32_t i = 0; i < bytes; ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        image->SetLevelData(level, 0, data);
    }
    Ptr<LTexture> texture(new LTexture());
    BlendParams* blend = texture->AcquireBlendParamsLock();
    blend->ApplyMode = BlendParams::AM_MODULATE;
    texture->ReleaseBlendParamsLock();
    renderer->CreateTexture(texture.Get(), image.Get(), false);

    Ptr<Node> root(new Node());
    // Ten meshes to a row: i = 37 is column 7, row 3, placed at (0.4, -0.4). The last one ends at
    // 0.8 + 0.18 = 0.98, so the whole grid fits the camera's -1 to 1 extent. All meshes share one
    // texture.
    for (int32_t i = 0; i < 100; ++i)
        root->AttachChild(GridMesh(-1.0f + 0.2f * (i % 10), -1.0f + 0.2f * (i / 10), texture.Get()));
    Ptr<MaterialState> material(new MaterialState());
    material->Diffuse = ColorRGBA(1, 1, 1, 1);
    material->Ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1);
    root->SetGlobalState(material);
    Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
    // The light points straight against the mesh normals, so the diffuse term is at its full
    // strength everywhere.
    light->SetDirection(Vector3f(0.0f, 0.0f, -1.0f));
    light->Diffuse = ColorRGBA(1, 1, 1, 1);
    light->Intensity = 1.0f;
    light->On = true;
    root->AttachLight(light);
    // Both updates follow the attaching of meshes, material and light. Nothing in the scene
    // changes after them, so they stay outside the timed loop.
    root->UpdateGS(0.0);
    root->UpdateRS();
    Ptr<ParallelCamera> camera(new ParallelCamera());
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f);
    camera->SetFrame(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                     Vector3f(0.0f, 0.0f, -1.0f));
    camera->UpdateGS(0.0);

    // Both renderers clear to black (the base's default background is white).
    renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
    // One frame first, so that buffers are made and textures bound.
    renderer->ClearBuffers();
    renderer->BeginScene(camera.Get());
    renderer->DrawScene(root.Get());
    renderer->EndScene();
    renderer->DisplayBackBuffer();
    // The baselines are taken after the first frame, which keeps the calls for setup and first use
    // out of the per-frame counters.
    const uint64_t callsBefore = Ro3Bench::GlCalls();
    const uint64_t errorCallsBefore = Ro3Bench::GlErrorCalls();
    for (auto _ : state) {
        renderer->ClearBuffers();
        renderer->BeginScene(camera.Get());
        renderer->DrawScene(root.Get());
        renderer->EndScene();
        renderer->DisplayBackBuffer();
    }
    // The frame must have been drawn: the share of the back buffer the
    // meshes cover (read after one more frame, before its swap).
    renderer->ClearBuffers();
    // The pixels are read between EndScene and the swap, since the contents of a back buffer are
    // not guaranteed after it has been swapped.
    renderer->BeginScene(camera.Get());
    renderer->DrawScene(root.Get());
    renderer->EndScene();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    renderer->GetFrameBuffer(pixels.data(), 0, 0, width, height);
    int64_t covered = 0;
    // Any nonzero channel counts as covered, which works only against the black background set
    // above. Each mesh fills 0.18 × 0.18 of a 0.2 × 0.2 cell, so a fully drawn scene gives a share
    // of about 0.81.
    for (size_t i = 0; i < pixels.size(); i += 3)
        covered += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0 ? 1 : 0;
    state.counters["covered_share"] = static_cast<double>(covered) / (static_cast<double>(width) * height);
    // kAvgIterations divides the total by the number of iterations when the result is reported.
    state.counters["gl_calls_per_frame"] = benchmark::Counter(
        static_cast<double>(Ro3Bench::GlCalls() - callsBefore), benchmark::Counter::kAvgIterations);
    state.counters["gl_get_error_per_frame"] = benchmark::Counter(
        static_cast<double>(Ro3Bench::GlErrorCalls() - errorCallsBefore), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s are frames per second");
    // The meshes' effects hold the texture too, so the root and the local pointer are both let go
    // while the renderer still exists. The window is a local and outlives the renderer.
    root = nullptr;
    texture = nullptr;
    delete renderer;
}
void BM_OpenGLFrame(benchmark::State& state) { RunFrames(state, false); }
// Wall-clock time sets the frame rate because llvmpipe rasterizes on worker threads, whose work
// the calling thread's processor time would miss.
BENCHMARK(BM_OpenGLFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Direct3D9Frame(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_Direct3D9Frame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
