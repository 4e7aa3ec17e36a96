// Object files of grids, sliced meshes, lines, points, screen polygons and
// geometry nodes: a file the reader accepts must link; its grids are updated
// for cameras, its sliced meshes converted and their indices prepared for
// those cameras, its lockable meshes merged and its trees drawn by the null
// renderer; it must save again and leave no object behind.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/GeometryNode.h"
#include "scene/GridCulling.h"
#include "scene/Node.h"
#include "scene/SceneUtils.h"
#include "scene/geometry/LSlicedMesh.h"
#include "scene/geometry/SlicedMesh.h"
#include "scene/geometry/TriMeshConversion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SurfaceRecordsFuzzLocal {

namespace {

// 64u << 10 is 65,536 bytes, passed to the shared harness as maxSize.
const size_t kMaxInputSize = 64u << 10;

// Builds fresh cameras on each call, so callers share no camera state. All three use the same
// frustum and axes and differ only in position; the last stands a million units out on x and z,
// far beyond the 500-unit far distance, to try extreme coordinates.
std::vector<Ro3::Ptr<Ro3::PerspectiveCamera>> Cameras()
{
    std::vector<Ro3::Ptr<Ro3::PerspectiveCamera>> cameras;
    const Ro3::Vector3f places[3] = {Ro3::Vector3f(0, 50, 0), Ro3::Vector3f(-100, 20, 40),
                                     Ro3::Vector3f(1e6f, 10, -1e6f)};
    for (const Ro3::Vector3f& place : places) {
        Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
        camera->SetFrustumFov(60.0f, 1.0f, 0.5f, 500.0f);
        camera->SetFrame(place, Ro3::Vector3f(1, 0, 0), Ro3::Vector3f(0, 0, -1), Ro3::Vector3f(0, -1, 0));
        cameras.push_back(camera);
    }
    return cameras;
}

// Binds the mesh first, then for each camera updates its grid before preparing indices, so that
// the indices follow the grid state for that camera. A mesh without a grid still has its indices
// prepared.
void ExerciseSliced(Ro3::LSlicedMesh& mesh, Ro3::Renderer& renderer)
{
    mesh.Bind(&renderer, nullptr);
    for (const auto& camera : Cameras()) {
        if (mesh.GetGrid() != nullptr)
            mesh.GetGrid()->Update(camera.Get());
        mesh.PrepareIndices();
    }
    // Switches the flag both ways and leaves it off for the merging and drawing that come later.
    mesh.SetCompletelyVisible(true);
    mesh.SetCompletelyVisible(false);
}

// Visits the element before its children, depth first. Sliced meshes are exercised on the spot,
// while lockable geometries are only gathered in merge for the caller.
void Walk(Ro3::Spatial& element, Ro3::Renderer& renderer, Ro3::SceneUtils::MergeList& merge)
{
    if (element.IsDerived(Ro3::LSlicedMesh::TYPE))
        ExerciseSliced(static_cast<Ro3::LSlicedMesh&>(element), renderer);
    // After 16 entries nothing more is gathered, but the walk goes on, so a sliced mesh further
    // along is still exercised.
    if (element.IsDerived(Ro3::LockableGeometry::TYPE) && merge.GetQuantity() < 16)
        merge.Append(Ro3::SceneUtils::MergeItem{static_cast<Ro3::LockableGeometry*>(&element), element.GetLocal()});
    if (!element.IsDerived(Ro3::Node::TYPE))
        return;
    auto& node = static_cast<Ro3::Node&>(element);
    // A child slot may be empty, hence the null test before descending.
    for (int32_t i = 0; i < node.GetQuantity(); ++i)
        if (Ro3::Spatial* child = node.GetChild(i))
            Walk(*child, renderer, merge);
}

// Made before the first input, so that it is no object of any input.
Ro3::NullRenderer* gRenderer = nullptr;

void Exercise(Ro3::Object& object)
{
    Ro3::NullRenderer* renderer = gRenderer;
    if (object.IsDerived(Ro3::GridCulling::TYPE)) {
        auto& grid = static_cast<Ro3::GridCulling&>(object);
        for (const auto& camera : Cameras())
            grid.Update(camera.Get());
        // The first pass ran with the distances the grid arrived with; this one repeats it with
        // fixed distances of 100 and 10.
        grid.SetCullDistance(100.0f);
        grid.SetExcludeDistance(10.0f);
        for (const auto& camera : Cameras())
            grid.Update(camera.Get());
        return;
    }
    if (!object.IsDerived(Ro3::Spatial::TYPE))
        return;
    auto& element = static_cast<Ro3::Spatial&>(object);
    // Holds the converted mesh until the function returns, because subject may refer to it. Only a
    // top-level TriMesh yields a separate mesh; anything else is handed to the tree conversion and
    // used through element afterwards.
    Ro3::Ptr<Ro3::LMesh> converted;
    if (element.IsDerived(Ro3::TriMesh::TYPE))
        converted = Ro3::ConvertTriMeshToLMesh(static_cast<Ro3::TriMesh*>(&element), 4, 4, 2);
    else
        Ro3::ConvertTriMeshesToLMeshes(&element, 4, 4, 2);
    element.UpdateGS(0.0);
    element.UpdateRS();
    // Falls back to the loaded element when there is no converted mesh.
    Ro3::Spatial& subject = converted ? static_cast<Ro3::Spatial&>(*converted) : element;
    Ro3::SceneUtils::MergeList merge;
    Walk(subject, *renderer, merge);
    Ro3::Ptr<Ro3::Node> merged(new Ro3::Node());
    Ro3::SceneUtils::MergeLGeometries(merge, merged.Get(), 1, 1, 1);
    if (subject.IsDerived(Ro3::LockableGeometry::TYPE))
        Ro3::SceneUtils::MergeToLMesh(static_cast<Ro3::LockableGeometry*>(&subject), 1, 1, 1);
    // DrawScene takes a Node, so a lone geometry is not drawn.
    if (subject.IsDerived(Ro3::Node::TYPE)) {
        for (const auto& camera : Cameras()) {
            renderer->BeginScene(camera.Get());
            renderer->DrawScene(static_cast<Ro3::Node*>(&subject));
            renderer->EndScene();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Start-up runs before the renderer is constructed, and the one renderer then serves every
    // later input.
    if (gRenderer == nullptr) {
        Ro3Fuzz::StartUpOnce();
        gRenderer = new Ro3::NullRenderer(nullptr, nullptr);
    }
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    how.checkTopLevel = [](Ro3::Object& object) { Exercise(object); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace SurfaceRecordsFuzzLocal
