#pragma once
// Scenes for the world ad tests: lockable meshes whose texture coordinates sit
// in a named element of their first effect, and a camera looking down -z.
#include "core/objects/Ptr.h"
#include "render/LockableEffect.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"

#include <cstring>
#include <vector>

namespace AdSceneTest {

using Ro3::Vector2f;
using Ro3::Vector3f;

struct Triangles {
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<int32_t> indices;

    // Corners in the order top-left, top-right, bottom-right, bottom-left with
    // the banner's unit square on them (v runs down the picture), offset by
    // the cell (cu, cv) of the coordinates.
    void AddQuad(const Vector3f corners[4], float cu = 0.0f, float cv = 0.0f)
    {
        const auto base = static_cast<int32_t>(positions.size());
        const Vector2f square[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        for (int32_t i = 0; i < 4; ++i) {
            positions.push_back(corners[i]);
            uvs.push_back(Vector2f(square[i].x + cu, square[i].y + cv));
        }
        for (int32_t index : {0, 1, 2, 0, 2, 3})
            indices.push_back(base + index);
    }
};

// A quad standing in the plane z = depth, from (x0, y0) to (x1, y1).
inline Triangles Quad(float x0, float y0, float x1, float y1, float depth)
{
    Triangles triangles;
    const Vector3f corners[4] = {Vector3f(x0, y1, depth), Vector3f(x1, y1, depth), Vector3f(x1, y0, depth),
                                 Vector3f(x0, y0, depth)};
    triangles.AddQuad(corners);
    return triangles;
}

// A lockable mesh of the triangles; its first effect holds the coordinates in
// an element named layerName and the given number of textures.
inline Ro3::Ptr<Ro3::LMesh> MakeMesh(const Triangles& data, const char* name, const char* layerName,
                                     int32_t textureCount = 1, int32_t usageIndex = 0)
{
    using VD = Ro3::VertexDeclaration;
    const auto vertexCount = static_cast<int32_t>(data.positions.size());
    Ro3::Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    Ro3::Ptr<Ro3::LMesh> mesh(new Ro3::LMesh(
        new Ro3::IndexInterface(Ro3::IndexBuffer::HINT_STATIC, static_cast<int32_t>(data.indices.size())),
        new Ro3::VertexInterface(declaration.Get(), vertexCount)));
    mesh->SetName(name);
    Ro3::Ptr<VD> coordinates(new VD());
    coordinates->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, usageIndex, VD::HINT_STATIC,
                            Ro3::String(layerName));
    auto* effect = new Ro3::LockableEffect(new Ro3::VertexInterface(coordinates.Get(), vertexCount), nullptr);
    mesh->AttachEffect(effect);
    for (int32_t t = 0; t < textureCount; ++t) {
        Ro3::Ptr<Ro3::LTexture> texture(new Ro3::LTexture(new Ro3::FileImageDefinition("own.png", "")));
        texture->SetName(Ro3::String("own") + Ro3::String(std::to_string(t).c_str()));
        effect->AppendTexture(texture.Get());
    }
    Ro3::VertexInterface* vertices = mesh->GetVertices();
    if (Ro3::VertexAccess* access = vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_POSITION, 0, false)) {
        for (int32_t i = 0; i < vertexCount; ++i)
            std::memcpy(access->GetElement(i), &data.positions[static_cast<size_t>(i)].x, 12);
        vertices->ReleaseVertexAccess(access);
    }
    Ro3::VertexInterface* own = effect->GetVertexData();
    if (Ro3::VertexAccess* access = own->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_TEXCOORD, usageIndex, false)) {
        for (int32_t i = 0; i < vertexCount; ++i)
            std::memcpy(access->GetElement(i), &data.uvs[static_cast<size_t>(i)].x, 8);
        own->ReleaseVertexAccess(access);
    }
    Ro3::IndexInterface* indices = mesh->GetIndices();
    if (Ro3::VertexAccess* access = indices->GetIndexAccess(Ro3::IndexInterface::WRITE, false)) {
        const bool shortIndices = access->GetType() == VD::TYPE_SHORT1;
        for (size_t i = 0; i < data.indices.size(); ++i) {
            if (shortIndices)
                *access->Get<uint16_t>(static_cast<int32_t>(i)) = static_cast<uint16_t>(data.indices[i]);
            else
                *access->Get<int32_t>(static_cast<int32_t>(i)) = data.indices[i];
        }
        indices->ReleaseIndexAccess(access);
    }
    mesh->UpdateMS(false);
    return mesh;
}

// Gives the mesh a second coordinate layer (usage index 1) of that name
// holding the given coordinates, one per vertex.
inline void AddCoordinateLayer(Ro3::LMesh* mesh, const char* layerName, const char* name,
                               const std::vector<Vector2f>& coordinates)
{
    using VD = Ro3::VertexDeclaration;
    Ro3::VertexInterface* data = mesh->GetEffect(0)->GetVertexData();
    Ro3::Ptr<VD> both(new VD());
    both->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC, Ro3::String(layerName));
    both->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 1, VD::HINT_STATIC, Ro3::String(name));
    data->ChangeDeclaration(both.Get());
    if (Ro3::VertexAccess* access = data->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_TEXCOORD, 1, false)) {
        for (size_t i = 0; i < coordinates.size(); ++i)
            std::memcpy(access->GetElement(static_cast<int32_t>(i)), &coordinates[i].x, 8);
        data->ReleaseVertexAccess(access);
    }
}

// At the origin looking down -z with up +y; the frustum spans ±1 at distance 1.
inline Ro3::Ptr<Ro3::PerspectiveCamera> LookDownZ(const Vector3f& location = Vector3f(0, 0, 0), bool backwards = false)
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1000.0f);
    if (backwards)
        camera->SetFrame(location, Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    else
        camera->SetFrame(location, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    return camera;
}

} // namespace AdSceneTest
