#include "content/generator/ContentMeshes.h"

#include "render/LockableEffect.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"

#include <cstring>

namespace ContentGenerator {

using Ro3::Vector2f;
using Ro3::Vector3f;
using VD = Ro3::VertexDeclaration;

void MeshData::AddQuad(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    const int32_t first = static_cast<int32_t>(positions.size());
    positions.insert(positions.end(), {a, b, c, d});
    uvs.insert(uvs.end(), {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)});
    indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

void MeshData::AddBox(const Vector3f& centre, const Vector3f& half)
{
    auto corner = [&](float x, float y, float z) {
        return Vector3f(centre.x + x * half.x, centre.y + y * half.y, centre.z + z * half.z);
    };
    AddQuad(corner(-1, -1, 1), corner(1, -1, 1), corner(1, 1, 1), corner(-1, 1, 1));     // +z
    AddQuad(corner(1, -1, -1), corner(-1, -1, -1), corner(-1, 1, -1), corner(1, 1, -1)); // -z
    AddQuad(corner(1, -1, 1), corner(1, -1, -1), corner(1, 1, -1), corner(1, 1, 1));     // +x
    AddQuad(corner(-1, -1, -1), corner(-1, -1, 1), corner(-1, 1, 1), corner(-1, 1, -1)); // -x
    AddQuad(corner(-1, 1, 1), corner(1, 1, 1), corner(1, 1, -1), corner(-1, 1, -1));     // +y
    AddQuad(corner(-1, -1, -1), corner(1, -1, -1), corner(1, -1, 1), corner(-1, -1, 1)); // -y
}

Ro3::Ptr<Ro3::LMesh> BuildMesh(const MeshData& data, const std::string& name, const std::string& textureFile,
                               const std::string& textureName)
{
    Ro3::MeshBuilder builder;
    builder.SetNormals(true);
    builder.SetTextureCoordinates(true);
    const int32_t vertexCount = static_cast<int32_t>(data.positions.size());
    Ro3::Ptr<Ro3::LMesh> mesh = builder.CreateMesh(vertexCount, data.GetTriangleCount());
    mesh->SetName(name.c_str());

    std::vector<Vector3f> normals(data.positions.size(), Vector3f(0, 0, 0));
    for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
        const Vector3f& a = data.positions[static_cast<size_t>(data.indices[t])];
        const Vector3f& b = data.positions[static_cast<size_t>(data.indices[t + 1])];
        const Vector3f& c = data.positions[static_cast<size_t>(data.indices[t + 2])];
        const Vector3f face = (b - a).Cross(c - a);
        for (size_t k = 0; k < 3; ++k)
            normals[static_cast<size_t>(data.indices[t + k])] += face;
    }
    Ro3::VertexInterface* vertices = mesh->GetVertices();
    if (Ro3::VertexAccess* access = vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_POSITION, 0, false)) {
        for (int32_t i = 0; i < vertexCount; ++i)
            std::memcpy(access->GetElement(i), &data.positions[static_cast<size_t>(i)].x, 12);
        vertices->ReleaseVertexAccess(access);
    }
    if (Ro3::VertexAccess* access = vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_NORMAL, 0, false)) {
        for (int32_t i = 0; i < vertexCount; ++i) {
            Vector3f normal = normals[static_cast<size_t>(i)];
            if (normal.Length() > 0.0f)
                normal.Normalize();
            else
                normal = Vector3f(0, 1, 0);
            std::memcpy(access->GetElement(i), &normal.x, 12);
        }
        vertices->ReleaseVertexAccess(access);
    }
    Ro3::LockableEffect* effect = mesh->GetEffect(0);
    Ro3::VertexInterface* own = effect->GetVertexData();
    if (Ro3::VertexAccess* access = own->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false)) {
        for (int32_t i = 0; i < vertexCount && static_cast<size_t>(i) < data.uvs.size(); ++i)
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
    if (!textureFile.empty())
        AddTexture(mesh.Get(), textureFile, textureName);
    mesh->UpdateMS(true);
    return mesh;
}

void AddTexture(Ro3::LMesh* mesh, const std::string& textureFile, const std::string& textureName,
                const std::string& alphaFile)
{
    Ro3::Ptr<Ro3::LTexture> texture(
        new Ro3::LTexture(new Ro3::FileImageDefinition(textureFile.c_str(), alphaFile.c_str())));
    if (!textureName.empty())
        texture->SetName(textureName.c_str());
    mesh->GetEffect(0)->AppendTexture(texture.Get());
}

void AddTexturedSquare(Ro3::Node& scene, const std::string& name, const std::string& file)
{
    MeshData quad;
    quad.AddQuad(Ro3::Vector3f(0.0f, 0.0f, 0.0f), Ro3::Vector3f(0.0f, 1.0f, 0.0f), Ro3::Vector3f(1.0f, 1.0f, 0.0f),
                 Ro3::Vector3f(1.0f, 0.0f, 0.0f));
    Ro3::Ptr<Ro3::LMesh> mesh = BuildMesh(quad, name + "-mesh", file, name + "-picture");
    Ro3::Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(name.c_str());
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

} // namespace ContentGenerator
