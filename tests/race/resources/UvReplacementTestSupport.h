/*
 * UvMesh builds a small mesh in memory whose first coordinate set differs from the rest, and
 * ReadUvSet returns a set as a flat list to compare with kFirstSet or kZeroSet, so a copy between
 * sets shows as a changed list. Both open a vertex access and hand it back before they return.
 */
#pragma once
// Meshes for the uv replacement tests: three vertices whose declaration
// names its texture-coordinate sets; set 0 holds (i, 10 + i), the others 0.
#include "core/objects/Ptr.h"
#include "render/LockableEffect.h"
#include "render/buffers/VertexAccess.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <string>
#include <vector>

namespace Ro3Test {

inline Ro3::Ptr<Ro3::LMesh> UvMesh(const char* name, const std::vector<const char*>& setNames, bool withEffect)
{
    using Ro3::VertexDeclaration;
    Ro3::Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0, 0);
    // The position in setNames becomes the usage index, the same number ReadUvSet takes. An empty
    // list leaves a mesh with positions only.
    for (size_t i = 0; i < setNames.size(); ++i)
        declaration->AddElement(VertexDeclaration::USAGE_TEXCOORD, VertexDeclaration::TYPE_FLOAT2,
                                static_cast<int32_t>(i), 0, setNames[i]);
    Ro3::Ptr<Ro3::VertexInterface> vertices(new Ro3::VertexInterface(declaration.Get(), 3));
    vertices->SetVertexQuantity(3);
    for (size_t set = 0; set < setNames.size(); ++set) {
        Ro3::VertexAccess* access = vertices->GetVertexAccess(
            Ro3::VertexInterface::WRITE, VertexDeclaration::USAGE_TEXCOORD, static_cast<int32_t>(set), true);
        // Vertex 2 of set 0 becomes (2, 12). A set that gives no access is not written.
        for (int32_t i = 0; access != nullptr && i < 3; ++i) {
            access->Get<float>(i)[0] = set == 0 ? static_cast<float>(i) : 0.0f;
            access->Get<float>(i)[1] = set == 0 ? 10.0f + static_cast<float>(i) : 0.0f;
        }
        vertices->ReleaseVertexAccess(access);
    }
    Ro3::Ptr<Ro3::IndexInterface> indices(new Ro3::IndexInterface(3));
    Ro3::Ptr<Ro3::LMesh> mesh(new Ro3::LMesh(indices.Get(), vertices.Get()));
    mesh->SetName(name);
    if (withEffect)
        mesh->AttachEffect(new Ro3::LockableEffect());
    return mesh;
}

// The coordinates of a set, two per vertex.
inline std::vector<float> ReadUvSet(Ro3::LMesh& mesh, int32_t set)
{
    std::vector<float> values;
    Ro3::VertexAccess* access = mesh.GetVertices()->GetVertexAccess(
        Ro3::VertexInterface::READ, Ro3::VertexDeclaration::USAGE_TEXCOORD, set, true);
    // Without access the list stays empty and equals neither constant, so the caller's comparison
    // fails instead of reading through null.
    for (int32_t i = 0; access != nullptr && i < 3; ++i) {
        values.push_back(access->Get<float>(i)[0]);
        values.push_back(access->Get<float>(i)[1]);
    }
    // A test compares the open access count with 0 after reading sets, so an access left open here
    // would look like one left by the replacement.
    mesh.GetVertices()->ReleaseVertexAccess(access);
    return values;
}

inline const std::vector<float> kFirstSet = {0.0f, 10.0f, 1.0f, 11.0f, 2.0f, 12.0f};
inline const std::vector<float> kZeroSet = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

} // namespace Ro3Test
