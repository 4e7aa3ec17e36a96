/*
 * Builds small meshes in memory and copies their vertex elements back out as plain vectors that
 * tests can compare. A mesh is made first and then hung under a named node, since model paths lead
 * to the node and not to the mesh. Positions and normals go into the mesh's own vertex data,
 * texture coordinates into separate data owned by its effect, so a reading helper must be handed
 * the right one of the two. Each access opened on a buffer is released before the function
 * returns.
 */
#pragma once
// Model scenes for the eco type tests: lockable meshes with positions,
// normals, indices and a first effect holding texture coordinates, each
// held by a named node as the eco readers expect.
#include "core/objects/Ptr.h"
#include "render/LockableEffect.h"
#include "scene/Node.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>
#include <vector>

namespace EcoModelScenes {

using namespace Ro3;
using VD = VertexDeclaration;

// A mesh of the given positions, normals (0, 1, 0), texture coordinates
// (i, 2i) and the indices 0 1 2 repeated.
inline Ptr<LMesh> Part(const std::vector<Vector3f>& points, int32_t indexCount)
{
    const int32_t count = static_cast<int32_t>(points.size());
    // The index count comes before the vertex count. Both are plain integers, so swapping them
    // would still compile.
    Ptr<LMesh> mesh(new LMesh(indexCount, count, IndexBuffer::HINT_STATIC, VD::HINT_STATIC, VD::HINT_STATIC));
    VertexInterface& vertices = *mesh->GetVertices();
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    VertexAccess* normals = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, true);
    for (int32_t i = 0; i < count; ++i) {
        float* p = positions->Get<float>(i);
        p[0] = points[i].x;
        p[1] = points[i].y;
        p[2] = points[i].z;
        float* n = normals->Get<float>(i);
        n[0] = 0.0f;
        n[1] = 1.0f;
        n[2] = 0.0f;
    }
    vertices.ReleaseVertexAccess(normals);
    vertices.ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    // Six indices give 0 1 2 0 1 2, so the fourth vertex of a quad belongs to no triangle. At
    // least three points are needed for the indices to be in range.
    for (int32_t i = 0; i < indexCount; ++i)
        WriteIndexValue(*indices, i, static_cast<uint32_t>(i % 3));
    mesh->GetIndices()->ReleaseIndexAccess(indices);

    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_DEFAULT);
    // Has as many entries as the mesh has vertices, so entry i belongs to vertex i.
    Ptr<VertexInterface> own(new VertexInterface(declaration.Get(), count));
    VertexAccess* uvs = own->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, true);
    for (int32_t i = 0; i < count; ++i) {
        // Each vertex gets its own pair, so a lost or shifted element shows up: vertex 3 must read
        // (3, 6).
        uvs->Get<float>(i)[0] = static_cast<float>(i);
        uvs->Get<float>(i)[1] = 2.0f * static_cast<float>(i);
    }
    own->ReleaseVertexAccess(uvs);
    mesh->AttachEffect(new LockableEffect(own.Get(), nullptr));
    return mesh;
}

// A quad in the x-y plane, one unit wide and two high.
inline Ptr<LMesh> Quad()
{
    // Tests pick vertices by number: 0 and 1 are the lower left and right, 2 and 3 the upper ones.
    // The lower edge lies at y = 0, so stretching the height moves only the upper pair.
    return Part({Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0), Vector3f(-0.5f, 2, 0), Vector3f(0.5f, 2, 0)}, 6);
}

// Adds a node of that name holding the model to the scene.
inline void Hold(Node& scene, const char* name, Spatial* model)
{
    // Children are found by index later, so the order in which models are held matters to the
    // tests.
    Ptr<Node> holder(new Node());
    holder->SetName(name);
    holder->AttachChild(model);
    scene.AttachChild(holder.Get());
}

// The usage must be one stored as three floats. The values are copied, so they stay comparable
// after the buffer changes.
inline std::vector<Vector3f> Vectors(VertexInterface& vertices, int32_t usage)
{
    std::vector<Vector3f> values;
    VertexAccess* access = vertices.GetVertexAccess(VertexInterface::READ, usage, 0, true);
    // An element the declaration lacks may give a null access; the loop then does not run and the
    // result is empty.
    for (int32_t i = 0; access != nullptr && i < vertices.GetVertexQuantity(); ++i) {
        const float* v = access->Get<float>(i);
        values.emplace_back(v[0], v[1], v[2]);
    }
    vertices.ReleaseVertexAccess(access);
    return values;
}

// Reads texture coordinate set 0 as two floats per vertex.
inline std::vector<Vector2f> Texcoords(VertexInterface& vertices)
{
    std::vector<Vector2f> values;
    VertexAccess* access = vertices.GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, true);
    for (int32_t i = 0; access != nullptr && i < vertices.GetVertexQuantity(); ++i)
        values.emplace_back(access->Get<float>(i)[0], access->Get<float>(i)[1]);
    vertices.ReleaseVertexAccess(access);
    return values;
}

// For elements stored as one 32-bit value per vertex, such as the tint. The value is returned
// whole, without splitting it into channels.
inline std::vector<uint32_t> Packed(VertexInterface& vertices, int32_t usage)
{
    std::vector<uint32_t> values;
    VertexAccess* access = vertices.GetVertexAccess(VertexInterface::READ, usage, 0, true);
    for (int32_t i = 0; access != nullptr && i < vertices.GetVertexQuantity(); ++i)
        values.push_back(*access->Get<uint32_t>(i));
    vertices.ReleaseVertexAccess(access);
    return values;
}

} // namespace EcoModelScenes
