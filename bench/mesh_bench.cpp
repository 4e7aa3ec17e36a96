// Vertex data on one core: one lock and release of a bound element (a read of
// a static element through the memory copy, and a write of a dynamic element
// straight into the hardware copy), against a budget of 150 ns each; and a
// draw pass of 10,000 visible lockable meshes through the null renderer,
// against 150 ns per mesh (seconds_per_mesh). The generated meshes: a decal
// trail of 500 quads rebuilt into its mesh, 1,000 instances rebuilt as
// sprites and as copies of a box (items are quads or instances a second),
// and 10,000 triangles sorted by depth beside std::sort of the same keys.
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "render/buffers/MemoryVertexBuffer.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "scene/generated/DecalInstanceMesh.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/generated/DecalTrail.h"
#include "scene/generated/GeomInstanceMesh.h"
#include "scene/generated/TriSorter.h"
#include "scene/geometry/VertexInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using VD = Ro3::VertexDeclaration;

// 100 groups of 100 meshes make the 10,000 of the draw pass. Both counts fill grids ten wide, so a
// larger count adds rows and the scene grows upwards.
const int32_t kGroups = 100;
const int32_t kMeshesPerGroup = 100;

void Start()
{
    // The static runs the initializers once per process, whichever benchmark comes first; the
    // comma expression only gives it a value to hold.
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
}

// An interface of 1,000 vertices bound to a stand-in hardware copy.
Ro3::Ptr<Ro3::VertexInterface> BoundInterface()
{
    Ro3::Ptr<VD> declaration(new VD());
    // The two hints differ on purpose: the read benchmark locks the static position and the write
    // benchmark the dynamic normal, so each takes its own path through the interface.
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
        // One float is enough, since the cost of the lock is wanted and not that of filling 1,000
        // vertices.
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
    // Only counts, so the time measured is that of the pass leading up to the draw call. The count
    // is not reset between frames and therefore covers all iterations of one run.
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
        // Spaces the groups 4 apart in a ten by ten grid from -18 to 18 on both axes. Group 37
        // lands at x = 7 * 4 - 18 = 10 and y = 3 * 4 - 18 = -6.
        group->GetLocal().SetTranslate(
            Ro3::Vector3f(static_cast<float>(g % 10) * 4.0f - 18.0f, static_cast<float>(g / 10) * 4.0f - 18.0f, -100.0f));
        for (int32_t m = 0; m < kMeshesPerGroup; ++m) {
            Ro3::Ptr<Ro3::LMesh> mesh = builder.Box(0.1f, 0.1f, 0.1f);
            // Offsets within the group run from 0 to 2.7, which is less than the spacing of 4, so
            // neighbouring groups do not overlap.
            mesh->GetLocal().SetTranslate(
                Ro3::Vector3f(static_cast<float>(m % 10) * 0.3f, static_cast<float>(m / 10) * 0.3f, 0.0f));
            mesh->AttachEffect(new Ro3::LockableEffect());
            group->AttachChild(mesh);
        }
        root->AttachChild(group);
    }
    // Brings world transforms and render state down the finished tree. Once is enough because
    // nothing moves in the loop; a node attached after this would need both updates again.
    root->UpdateGS(0.0);
    root->UpdateRS();
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    // At a distance of 100 a 60 degree view reaches about 57 to each side, so the grid, which ends
    // near 21, leaves room at the edges and no mesh should be culled.
    camera->SetFrustumFov(60.0f, 1.0f, 1.0f, 1000.0f);
    for (auto _ : state) {
        renderer.BeginScene(camera);
        renderer.DrawScene(root);
        renderer.EndScene();
    }
    const int64_t meshes = int64_t(kGroups) * kMeshesPerGroup;
    // Culled or skipped meshes would make the time per mesh look better than it is, so the count
    // must match exactly.
    if (renderer.drawn != state.iterations() * meshes)
        state.SkipWithError("not every mesh was drawn");
    state.SetItemsProcessed(state.iterations() * meshes);
    // The rate is meshes per second, and inverting it gives seconds per mesh: 100 passes in 0.1 s
    // are 1,000,000 meshes, or 100 ns each.
    state.counters["seconds_per_mesh"] = benchmark::Counter(
        static_cast<double>(state.iterations() * meshes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawVisibleMeshes)->Unit(benchmark::kMillisecond);

// ---- Generated meshes

Ro3::Ptr<Ro3::PerspectiveCamera> OverviewCamera()
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(90.0f, 1.0f, 0.5f, 2000.0f);
    // Placed 200 above the plane y = 0 that holds the trail, with one axis pointing straight down.
    // A 90 degree view covers about 200 to each side there, more than the trail's length of 100.
    camera->SetFrame(Ro3::Vector3f(0, 200, 0), Ro3::Vector3f(1, 0, 0), Ro3::Vector3f(0, 0, -1),
                     Ro3::Vector3f(0, -1, 0));
    // The camera hangs in no scene, so no tree update would reach it.
    camera->UpdateGS(0.0);
    return camera;
}

void BM_DecalTrailRebuild(benchmark::State& state)
{
    Start();
    const int32_t quads = 500;
    Ro3::Ptr<Ro3::DecalLMesh> mesh(new Ro3::DecalLMesh(4096, 2048, 128, Ro3::String("t.dds"), true, true, 0));
    Ro3::DecalTrail trail(mesh.Get(), 8, 0.4f, 4.0f);
    // One point more than there are quads, as each quad spans two neighbouring points: 501 points
    // give 500 quads.
    for (int32_t i = 0; i <= quads; ++i) {
        // The points wind along a sine while z falls from 0 to -100. Point 250 has t = 50, so x =
        // 10 * sin(5), about -9.6, and z = -50.
        const float t = static_cast<float>(i) * 0.2f;
        trail.AddPoint(Ro3::Vector3f(10.0f * std::sin(t * 0.1f), 0.0f, -t), Ro3::Vector3f(1, 0, 0),
                       Ro3::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    }
    Ro3::Ptr<Ro3::PerspectiveCamera> camera = OverviewCamera();
    for (auto _ : state) {
        // Every decal rewritten each frame: the whole trail is copied.
        for (const Ro3::Ptr<Ro3::Decal>& decal : trail.GetDecals())
            decal->Changed = true;
        mesh->UpdateBuffers(camera.Get());
    }
    // Two triangles a quad take six indices, so a full copy holds 3,000. Fewer would mean the loop
    // timed less work than it reports.
    if (mesh->GetIndices()->GetIndexQuantity() != 6 * quads)
        state.SkipWithError("not every quad was copied");
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_DecalTrailRebuild);

// Activates the instances and then writes their positions straight into the mesh's array, in rows
// of 40 along x with each row one further down z. Instance 85 lands at x = 5 - 20 = -15 and z = -5
// - 2 = -7. The count must not exceed the quantity the mesh was created with.
void PlaceInstances(Ro3::InstanceMesh& mesh, int32_t count)
{
    mesh.SetActiveQuantity(count);
    for (int32_t k = 0; k < count; ++k)
        mesh.GetPositions()->GetData()[k] =
            Ro3::Vector3f(float(k % 40) - 20.0f, 0.0f, -5.0f - float(k / 40));
}

void BM_InstanceSpritesRebuild(benchmark::State& state)
{
    Start();
    const int32_t count = 1000;
    Ro3::Ptr<Ro3::DecalInstanceMesh> mesh(new Ro3::DecalInstanceMesh(count, nullptr, 2));
    PlaceInstances(*mesh, count);
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    for (auto _ : state)
        mesh->UpdateInstances(camera.Get());
    // Checks the last update, which stands for the others because neither camera nor instances
    // change during the loop.
    if (mesh->GetDrawnQuantity() != count)
        state.SkipWithError("not every instance was drawn");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InstanceSpritesRebuild);

void BM_InstanceCopiesRebuild(benchmark::State& state)
{
    Start();
    const int32_t count = 1000;
    Ro3::MeshBuilder builder;
    Ro3::Ptr<Ro3::LMesh> box = builder.Box(0.2f, 0.4f, 0.2f);
    Ro3::Ptr<Ro3::GeomInstanceMesh> mesh(new Ro3::GeomInstanceMesh(box.Get(), count));
    PlaceInstances(*mesh, count);
    // Sway is switched on so that its work is part of the measured rebuild.
    mesh->SetSway(true);
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    for (auto _ : state)
        mesh->UpdateInstances(camera.Get());
    if (mesh->GetDrawnQuantity() != count)
        state.SkipWithError("not every instance was drawn");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InstanceCopiesRebuild);

const int32_t kSortTriangles = 10000;

// Triangles of three vertices each with pseudo-random key depths.
void SortInput(std::vector<int32_t>& indices, std::vector<float>& depths)
{
    indices.resize(3 * kSortTriangles);
    depths.resize(3 * kSortTriangles);
    // A fixed seed gives both sort benchmarks the same depths on every run, which makes their
    // times comparable.
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 3 * kSortTriangles; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, and the division brings
        // them into 0 to just under 256. The first seed becomes 87628868, then 342300, and so a
        // depth of about 5.22.
        depths[static_cast<size_t>(i)] = static_cast<float>(seed >> 8) / 65536.0f;
        // Triangle n gets the vertices 3n, 3n + 1 and 3n + 2, so no two triangles share a vertex
        // or its depth entry.
        indices[static_cast<size_t>(i)] = i;
    }
}

void BM_SortTrianglesByDepth(benchmark::State& state)
{
    std::vector<int32_t> input;
    std::vector<float> depths;
    SortInput(input, depths);
    std::vector<int32_t> indices;
    for (auto _ : state) {
        // The sort works in place, so every iteration needs the unsorted order back; otherwise the
        // second would sort sorted data. The copy is timed, as it is in the reference.
        indices = input;
        Ro3::TriSorter::SortTriangles(indices.data(), kSortTriangles, depths.data(), false);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortTriangles);
}
BENCHMARK(BM_SortTrianglesByDepth);

// The reference: std::sort of the same triangles by the same keys.
void BM_StdSortSameKeys(benchmark::State& state)
{
    std::vector<int32_t> input;
    std::vector<float> depths;
    SortInput(input, depths);
    // Three packed indices, laid out like the flat list, so memcpy can fill the array and
    // std::sort moves whole triangles.
    struct Triangle {
        int32_t index[3];
    };
    std::vector<Triangle> triangles(static_cast<size_t>(kSortTriangles));
    for (auto _ : state) {
        std::memcpy(triangles.data(), input.data(), sizeof(int32_t) * input.size());
        std::sort(triangles.begin(), triangles.end(), [&depths](const Triangle& a, const Triangle& b) {
            // The key is the depth of the first vertex alone, and the larger depth comes first.
            return depths[static_cast<size_t>(a.index[0])] > depths[static_cast<size_t>(b.index[0])];
        });
        benchmark::DoNotOptimize(triangles.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortTriangles);
}
BENCHMARK(BM_StdSortSameKeys);

} // namespace
