// Per-frame costs of large surfaces and batched small meshes: a 512 × 512
// sliced terrain in 32 × 32 cells whose grid finds the visible cells for a
// moving camera and whose mesh writes their indices, and a geometry node that
// gathers and rewrites 500 small quads into one batch each frame. Goal: each
// under 100 microseconds a frame on one core.
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "render/Effect.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/GeometryNode.h"
#include "scene/GridCulling.h"
#include "scene/Node.h"
#include "scene/geometry/LSlicedMesh.h"
#include "scene/geometry/SlicedMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kQuads = 512;
constexpr int32_t kCells = 32;
// 512 / 32 gives 16 quads to a cell side. The division must come out even, because the cells
// together cover only kCells * kQuadsPerCell quads each way.
constexpr int32_t kQuadsPerCell = kQuads / kCells;
constexpr float kCellSize = static_cast<float>(kQuadsPerCell);

// The static local runs the initialisers on the first call only, so both benchmarks can call this
// in whichever order or selection they run. The comma operator drops the call's result and stores
// true.
void StartUp() { static const bool started = (Ro3::RunPreMainInitializers(), true); (void)started; }

Ro3::Ptr<Ro3::LSlicedMesh> Terrain()
{
    // 512 quads in a row need 513 vertices, so a vertex index is z * 513 + x.
    const int32_t side = kQuads + 1;
    auto* positions = new Ro3::Vector3f[static_cast<size_t>(side) * side];
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            positions[z * side + x] = Ro3::Vector3f(static_cast<float>(x), std::sin(0.05f * x) * std::cos(0.07f * z),
                                                    static_cast<float>(z));
    Ro3::Ptr<Ro3::GridCulling> grid(new Ro3::GridCulling(kCellSize, kCellSize, kCells * (kCells / 2) + 1));
    Ro3::Ptr<Ro3::SlicedMesh> plain(new Ro3::SlicedMesh(new Ro3::Vector3fArray(side * side, positions, 0), nullptr,
                                                        nullptr, grid.Get(), kCells));
    plain->SetName("terrain");
    std::vector<int32_t> slice;
    for (int32_t cz = 0; cz < kCells; ++cz) {
        for (int32_t cx = 0; cx < kCells; ++cx) {
            slice.clear();
            for (int32_t z = cz * kQuadsPerCell; z < (cz + 1) * kQuadsPerCell; ++z) {
                for (int32_t x = cx * kQuadsPerCell; x < (cx + 1) * kQuadsPerCell; ++x) {
                    const int32_t c = z * side + x;
                    // Two triangles share the diagonal from c + 1 to c + side; the first quad
                    // gives 0, 513, 1 and 1, 513, 514. Both wind so that their normals point up
                    // (+y). A cell collects 16 * 16 * 6 = 1536 indices.
                    slice.insert(slice.end(), {c, c + side, c + 1, c + 1, c + side, c + side + 1});
                }
            }
            Ro3::OrientedBox box;
            // Cell (2, 0) has its centre at x = 40, z = 8 and reaches 8 to each side, so it spans
            // x from 32 to 48. The height is a sine times a cosine, so it stays within the
            // vertical extent of 1 around zero.
            box.center = Ro3::Vector3f((cx + 0.5f) * kCellSize, 0.0f, (cz + 0.5f) * kCellSize);
            box.extent[0] = kCellSize / 2;
            box.extent[1] = 1.0f;
            box.extent[2] = kCellSize / 2;
            // The grid's cell and the mesh's slice are entered under the same coordinate and box,
            // so a visible cell leads to its own indices.
            grid->AddCell(Ro3::CellCoord{cx, cz}, box);
            plain->AddSlice(Ro3::CellCoord{cx, cz}, slice, box);
        }
    }
    Ro3::Ptr<Ro3::LSlicedMesh> mesh(new Ro3::LSlicedMesh(*plain));
    mesh->GetGrid()->SetCullDistance(100.0f);
    return mesh;
}

void FlyTo(Ro3::PerspectiveCamera& camera, int64_t frame)
{
    // The flight repeats every 4000 frames: t runs from 0 to 399.9, which takes z from 50 to 449.9
    // while x swings between 156 and 356, so the camera stays above the terrain.
    const float t = static_cast<float>(frame % 4000) * 0.1f;
    Ro3::Vector3f direction(0.2f * std::cos(0.01f * t), -0.3f, 1.0f);
    direction.Normalize();
    // The direction always has a forward part, so it is never parallel to the up axis and this
    // cross product can't be zero.
    Ro3::Vector3f right = direction.Cross(Ro3::Vector3f(0, 1, 0));
    right.Normalize();
    camera.SetFrame(Ro3::Vector3f(256.0f + 100.0f * std::sin(0.01f * t), 8.0f, 50.0f + t), right,
                    right.Cross(direction), direction);
}

void BM_SlicedTerrainFrame(benchmark::State& state)
{
    StartUp();
    Ro3::NullRenderer renderer(nullptr, nullptr);
    Ro3::Ptr<Ro3::LSlicedMesh> mesh = Terrain();
    mesh->Bind(&renderer, nullptr);
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 4.0f / 3.0f, 0.5f, 100.0f);
    int64_t frame = 0;
    int64_t indices = 0;
    for (auto _ : state) {
        FlyTo(*camera, frame++);
        // The grid must find this camera's visible cells before PrepareIndices writes their
        // indices; the other way round, the indices would belong to the previous frame.
        mesh->GetGrid()->Update(camera.Get());
        mesh->PrepareIndices();
        indices += mesh->GetIndices()->GetIndexQuantity();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["indices/frame"] = benchmark::Counter(static_cast<double>(indices) / state.iterations());
}
BENCHMARK(BM_SlicedTerrainFrame);

void BM_GeometryNodeBatching(benchmark::State& state)
{
    StartUp();
    Ro3::NullRenderer renderer(nullptr, nullptr);
    // Room for exactly 500 quads of 4 vertices and 6 indices; these sizes must follow the loop
    // count below.
    Ro3::Ptr<Ro3::GeometryNode> node(new Ro3::GeometryNode(4 * 500, 6 * 500, false, 500, 1));
    Ro3::Ptr<Ro3::Effect> effect(new Ro3::Effect());
    for (int32_t i = 0; i < 500; ++i) {
        // Quads lie in 20 rows of 25, one unit apart and 0.8 wide; quad 26 starts at x = -11.5, y
        // = -9.
        const float x = static_cast<float>(i % 25) - 12.5f;
        const float y = static_cast<float>(i / 25) - 10.0f;
        auto* points = new Ro3::Vector3f[4]{{x, y, 0}, {x + 0.8f, y, 0}, {x + 0.8f, y + 0.8f, 0}, {x, y + 0.8f, 0}};
        auto* normals = new Ro3::Vector3f[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        Ro3::Ptr<Ro3::TriMesh> quad(new Ro3::TriMesh(new Ro3::Vector3fArray(4, points, 0),
                                                     new Ro3::IntArray(6, new int32_t[6]{0, 1, 2, 0, 2, 3}, 0),
                                                     new Ro3::Vector3fArray(4, normals, 0)));
        quad->SetAttachedEffect(effect.Get());
        node->AttachChild(quad.Get());
    }
    node->UpdateGS(0.0);
    node->UpdateRS();
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    // From 30 units away, a 90 degree view reaches 30 units to each side at z = 0, so the whole
    // field of quads is in view in each frame.
    camera->SetFrustumFov(90.0f, 1.0f, 0.5f, 100.0f);
    camera->SetFrame(Ro3::Vector3f(0, 0, 30), Ro3::Vector3f(1, 0, 0), Ro3::Vector3f(0, 1, 0),
                     Ro3::Vector3f(0, 0, -1));
    for (auto _ : state) {
        renderer.BeginScene(camera.Get());
        renderer.DrawScene(node.Get());
        renderer.EndScene();
    }
    state.SetItemsProcessed(state.iterations() * 500);
    state.counters["batches"] = benchmark::Counter(static_cast<double>(node->GetBatches().size()));
}
BENCHMARK(BM_GeometryNodeBatching);

} // namespace
