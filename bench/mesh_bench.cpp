// Vertex data on one core: one lock and release of a bound element (a read of
// a static element through the memory copy, and a write of a dynamic element
// straight into the hardware copy), against a budget of 150 ns each; and a
// draw pass of 10,000 visible lockable meshes through the null renderer,
// against 150 ns per mesh (seconds_per_mesh).
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "render/buffers/MemoryVertexBuffer.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "scene/geometry/VertexInterface.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using VD = Ro3::VertexDeclaration;

const int32_t kGroups = 100;
const int32_t kMeshesPerGroup = 100;

void Start()
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
}

// An interface of 1,000 vertices bound to a stand-in hardware copy.
Ro3::Ptr<Ro3::VertexInterface> BoundInterface()
{
    Ro3::Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_DYNAMIC_READ_WRITE);
    Ro3::Ptr<Ro3::VertexInterface> vertices(new Ro3::VertexInterface(declaration, 1000));
    vertices->SetHardwareBuffer(new Ro3::MemoryVertexBuffer(declaration, 1000), true);
    return vertices;
}

void BM_LockReleaseStaticRead(benchmark::State& state)
{
    Start();
    Ro3::Ptr<Ro3::VertexInterface> vertices = BoundInterface();
    for (auto _ : state) {
        Ro3::VertexAccess* access = vertices->GetVertexAccess(Ro3::VertexInterface::READ, VD::USAGE_POSITION, 0, false);
        benchmark::DoNotOptimize(access->GetPointer());
        vertices->ReleaseVertexAccess(access);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockReleaseStaticRead);

void BM_LockReleaseDynamicWrite(benchmark::State& state)
{
    Start();
    Ro3::Ptr<Ro3::VertexInterface> vertices = BoundInterface();
    for (auto _ : state) {
        Ro3::VertexAccess* access = vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_NORMAL, 0, false);
        access->Get<float>(0)[0] = 1.0f;
        vertices->ReleaseVertexAccess(access);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockReleaseDynamicWrite);

// The null renderer, counting what reaches the draw call.
class CountingRenderer : public Ro3::NullRenderer {
public:
    CountingRenderer() : NullRenderer(nullptr, nullptr) {}
    void DrawElements2() override { ++drawn; }
    int64_t drawn = 0;
};

void BM_DrawVisibleMeshes(benchmark::State& state)
{
    Start();
    CountingRenderer renderer;
    Ro3::Ptr<Ro3::Node> root(new Ro3::Node());
    Ro3::MeshBuilder builder;
    for (int32_t g = 0; g < kGroups; ++g) {
        Ro3::Ptr<Ro3::Node> group(new Ro3::Node());
        group->GetLocal().SetTranslate(
            Ro3::Vector3f(static_cast<float>(g % 10) * 4.0f - 18.0f, static_cast<float>(g / 10) * 4.0f - 18.0f, -100.0f));
        for (int32_t m = 0; m < kMeshesPerGroup; ++m) {
            Ro3::Ptr<Ro3::LMesh> mesh = builder.Box(0.1f, 0.1f, 0.1f);
            mesh->GetLocal().SetTranslate(
                Ro3::Vector3f(static_cast<float>(m % 10) * 0.3f, static_cast<float>(m / 10) * 0.3f, 0.0f));
            mesh->AttachEffect(new Ro3::LockableEffect());
            group->AttachChild(mesh);
        }
        root->AttachChild(group);
    }
    root->UpdateGS(0.0);
    root->UpdateRS();
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 1.0f, 1.0f, 1000.0f);
    for (auto _ : state) {
        renderer.BeginScene(camera);
        renderer.DrawScene(root);
        renderer.EndScene();
    }
    const int64_t meshes = int64_t(kGroups) * kMeshesPerGroup;
    if (renderer.drawn != state.iterations() * meshes)
        state.SkipWithError("not every mesh was drawn");
    state.SetItemsProcessed(state.iterations() * meshes);
    state.counters["seconds_per_mesh"] = benchmark::Counter(
        static_cast<double>(state.iterations() * meshes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawVisibleMeshes)->Unit(benchmark::kMillisecond);

} // namespace
