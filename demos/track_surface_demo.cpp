// A headless track surface: a 64 × 64 height field stored as a sliced mesh
// over a grid of 8 × 8 cells, converted to its lockable form and drawn by the
// null renderer while a camera flies along it for 200 frames. Every 20th
// frame prints the cells the grid found visible and the number of indices
// the mesh handed to the renderer; the same run prints the same lines.
//
//   track_surface_demo [--frames N]
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/GridCulling.h"
#include "scene/Node.h"
#include "scene/geometry/LSlicedMesh.h"
#include "scene/geometry/SlicedMesh.h"
#include "scene/geometry/TriMeshConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kQuads = 64;          // quads along each side
constexpr int32_t kCells = 8;           // cells along each side
constexpr int32_t kQuadsPerCell = kQuads / kCells;
constexpr float kSpacing = 1.0f;        // between neighbouring vertices
constexpr float kCellSize = kQuadsPerCell * kSpacing;

float Height(int32_t x, int32_t z)
{
    return 2.0f * std::sin(0.2f * static_cast<float>(x)) * std::cos(0.15f * static_cast<float>(z));
}

// The counting renderer: indices handed to the drawing back end this frame.
class CountingRenderer : public Ro3::NullRenderer {
public:
    CountingRenderer() : NullRenderer(nullptr, nullptr) {}
    void DrawElements2() override
    {
        if (Ro3::LockableGeometry* geometry = GetCurrentGeometry())
            indices += geometry->GetIndices()->GetIndexQuantity();
    }
    int32_t indices = 0;
};

Ro3::Ptr<Ro3::SlicedMesh> BuildSurface()
{
    const int32_t side = kQuads + 1;
    auto* positions = new Ro3::Vector3f[static_cast<size_t>(side * side)];
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            positions[z * side + x] = Ro3::Vector3f(x * kSpacing, Height(x, z), z * kSpacing);
    Ro3::Ptr<Ro3::GridCulling> grid(new Ro3::GridCulling(kCellSize, kCellSize, kCells * (kCells / 2) + 1));
    std::vector<std::vector<int32_t>> slices(static_cast<size_t>(kCells * kCells));
    std::vector<int32_t> all;
    for (int32_t z = 0; z < kQuads; ++z) {
        for (int32_t x = 0; x < kQuads; ++x) {
            const int32_t corner = z * side + x;
            const int32_t quad[6] = {corner, corner + side, corner + 1, corner + 1, corner + side, corner + side + 1};
            std::vector<int32_t>& slice = slices[static_cast<size_t>((z / kQuadsPerCell) * kCells + x / kQuadsPerCell)];
            slice.insert(slice.end(), quad, quad + 6);
            all.insert(all.end(), quad, quad + 6);
        }
    }
    auto* indexData = new int32_t[all.size()];
    std::copy(all.begin(), all.end(), indexData);
    Ro3::Ptr<Ro3::SlicedMesh> mesh(new Ro3::SlicedMesh(new Ro3::Vector3fArray(side * side, positions, 0),
                                                       new Ro3::IntArray(static_cast<int32_t>(all.size()), indexData, 0),
                                                       nullptr, grid.Get(), kCells));
    mesh->SetName("track");
    for (int32_t cz = 0; cz < kCells; ++cz) {
        for (int32_t cx = 0; cx < kCells; ++cx) {
            Ro3::OrientedBox box;
            box.center = Ro3::Vector3f((cx + 0.5f) * kCellSize, 0.0f, (cz + 0.5f) * kCellSize);
            box.extent[0] = kCellSize / 2;
            box.extent[1] = 2.0f;
            box.extent[2] = kCellSize / 2;
            grid->AddCell(Ro3::CellCoord{cx, cz}, box);
            mesh->AddSlice(Ro3::CellCoord{cx, cz}, slices[static_cast<size_t>(cz * kCells + cx)], box);
        }
    }
    return mesh;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[i + 1]);
    }
    Ro3::RunPreMainInitializers();
    CountingRenderer renderer;
    Ro3::Ptr<Ro3::Node> root(new Ro3::Node());
    root->SetName("world");
    root->AttachChild(BuildSurface());
    // Loaded tracks are converted like this: the plain sliced mesh becomes
    // the lockable one that prepares its indices per frame.
    Ro3::ConvertTriMeshesToLMeshes(root.Get(), 4, 4, 2);
    auto* surface = dynamic_cast<Ro3::LSlicedMesh*>(root->GetChild(0));
    if (surface == nullptr) {
        std::printf("the sliced mesh was not converted\n");
        return 1;
    }
    surface->GetGrid()->SetCullDistance(20.0f);
    root->UpdateGS(0.0);
    root->UpdateRS();
    surface->Bind(&renderer, nullptr);

    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 4.0f / 3.0f, 0.5f, 40.0f);
    int64_t totalIndices = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        // Along the track at height 6, swaying sideways, looking ahead and down.
        const float t = static_cast<float>(frame);
        const Ro3::Vector3f location(32.0f + 12.0f * std::sin(0.04f * t), 6.0f, 2.0f + 0.3f * t);
        Ro3::Vector3f direction(0.3f * std::cos(0.04f * t), -0.35f, 1.0f);
        direction.Normalize();
        Ro3::Vector3f right = direction.Cross(Ro3::Vector3f(0.0f, 1.0f, 0.0f));
        right.Normalize();
        const Ro3::Vector3f up = right.Cross(direction);
        camera->SetFrame(location, right, up, direction);
        renderer.indices = 0;
        renderer.BeginScene(camera);
        renderer.DrawScene(root);
        renderer.EndScene();
        totalIndices += renderer.indices;
        if (frame % 20 != 0)
            continue;
        const Ro3::Array<Ro3::CellCoord>& visible = surface->GetGrid()->GetVisibleCells();
        std::string cells;
        for (int32_t i = 0; i < visible.GetQuantity(); ++i)
            cells += " (" + std::to_string(visible[i].x) + "," + std::to_string(visible[i].z) + ")";
        std::printf("frame %d: %d cells visible:%s; %d active indices\n", frame, visible.GetQuantity(), cells.c_str(),
                    surface->GetIndices()->GetIndexQuantity());
    }
    std::printf("%lld indices drawn in %d frames\n", static_cast<long long>(totalIndices), frames);
    return renderer.GetSceneCount() == 0 && totalIndices > 0 ? 0 : 1;
}
