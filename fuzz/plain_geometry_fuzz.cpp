// Object files of plain meshes: a file the reader accepts must link, fit its
// plain meshes' bounds and normals, pick them, convert them (and the trees
// holding them) to lockable meshes, fit and lock those, save again with the
// converted meshes in place and leave no object behind.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "scene/Node.h"
#include "scene/geometry/TriMeshConversion.h"

#include <cstddef>
#include <cstdint>

namespace PlainGeometryFuzzLocal {

namespace {

// Small enough that the normal join, which compares every vertex with every
// other one of each mesh, stays quick for meshes sharing one large array.
const size_t kMaxInputSize = 32u << 10;

void Pick(Ro3::Spatial& element)
{
    Ro3::Spatial::PickArray hits;
    element.DoPick(Ro3::Ray3f{Ro3::Vector3f(0.25f, 0.25f, 10.0f), Ro3::Vector3f(0.0f, 0.0f, -1.0f)}, hits);
    for (const auto& hit : hits) {
        if (hit == nullptr || hit->Element == nullptr)
            __builtin_trap();
    }
}

void ReadLockable(Ro3::LMesh& mesh)
{
    mesh.UpdateMS(true);
    Ro3::VertexInterface* vertices = mesh.GetVertices();
    Ro3::VertexAccess* positions =
        vertices->GetVertexAccess(Ro3::VertexInterface::READ, Ro3::VertexDeclaration::USAGE_POSITION, 0, true);
    vertices->ReleaseVertexAccess(positions);
    Ro3::VertexAccess* indices = mesh.GetIndices()->GetIndexAccess(Ro3::IndexInterface::READ, true);
    mesh.GetIndices()->ReleaseIndexAccess(indices);
}

// Every plain mesh below the element gets its bound, normals and a pick.
void FitPlainMeshes(Ro3::Spatial& element)
{
    if (element.IsDerived(Ro3::Geometry::TYPE))
        static_cast<Ro3::Geometry&>(element).UpdateMS(true);
    if (!element.IsDerived(Ro3::Node::TYPE))
        return;
    auto& node = static_cast<Ro3::Node&>(element);
    for (int32_t i = 0; i < node.GetQuantity(); ++i)
        if (Ro3::Spatial* child = node.GetChild(i))
            FitPlainMeshes(*child);
}

void ReadConverted(Ro3::Spatial& element)
{
    if (element.IsDerived(Ro3::LMesh::TYPE))
        ReadLockable(static_cast<Ro3::LMesh&>(element));
    if (!element.IsDerived(Ro3::Node::TYPE))
        return;
    auto& node = static_cast<Ro3::Node&>(element);
    for (int32_t i = 0; i < node.GetQuantity(); ++i)
        if (Ro3::Spatial* child = node.GetChild(i))
            ReadConverted(*child);
}

void Exercise(Ro3::Object& object)
{
    if (!object.IsDerived(Ro3::Spatial::TYPE))
        return;
    auto& element = static_cast<Ro3::Spatial&>(object);
    FitPlainMeshes(element);
    element.UpdateGS(0.0);
    Pick(element);
    if (element.IsDerived(Ro3::TriMesh::TYPE)) {
        // A top-level mesh has no parent to take its conversion: convert it alone.
        Ro3::Ptr<Ro3::LMesh> converted =
            Ro3::ConvertTriMeshToLMesh(static_cast<Ro3::TriMesh*>(&element), 4, 4, 2);
        if (converted)
            ReadLockable(*converted);
        return;
    }
    if (Ro3::ConvertTriMeshesToLMeshes(&element, 4, 4, 2) != element.IsDerived(Ro3::Node::TYPE))
        __builtin_trap();
    ReadConverted(element);
    element.UpdateGS(1.0);
    element.UpdateRS();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    how.checkTopLevel = [](Ro3::Object& object) { Exercise(object); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace PlainGeometryFuzzLocal
