/*
 * Fills the vertex and index buffers of a new box mesh from constant tables. Box has CreateMesh
 * lay out the buffers according to the option flags, writes each kind of vertex data through its
 * own access, then the indices, and finishes with winding, transform and bound. The flags and the
 * transform are read while Box runs, so they have to be set before it. A buffer is written only
 * between getting its access and releasing it, and a null access skips that part of the work.
 */
#include "scene/MeshBuilder.h"

#include "core/system/Log.h"
#include "render/LockableEffect.h"

#include <cstring>

namespace Ro3 {

namespace {
using VD = VertexDeclaration;

// Four corners at the low z, then the same four at the high z. The rows of kBoxUVs and the indices
// in kBoxTriangles refer to this order, so the three tables must change together.
const float kBoxCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const float kBoxUVs[8][2] = {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}, {0.25f, 0.25f},
                             {0.0f, 1.0f},   {1.0f, 1.0f},   {1.0f, 0.0f},   {0.0f, 0.0f}};
// Each triangle runs counterclockwise seen from outside the box: {0, 2, 1} has the edges (2, 2, 0)
// and (2, 0, 0), whose cross product (0, 0, -4) points out of the low z side.
const int32_t kBoxTriangles[12][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 5}, {0, 5, 4}, {0, 4, 7}, {0, 7, 3},
                                      {6, 4, 5}, {6, 7, 4}, {6, 5, 1}, {6, 1, 2}, {6, 2, 3}, {6, 3, 7}};

// Index i through an access of either index size.
int32_t ReadIndex(const VertexAccess& access, int32_t i)
{
    // Read as unsigned, so that a 16-bit index of 40000 does not come out negative.
    if (access.GetType() == VD::TYPE_SHORT1)
        return *access.Get<uint16_t>(i);
    return *access.Get<int32_t>(i);
}

void WriteIndex(const VertexAccess& access, int32_t i, int32_t value)
{
    // The cast keeps the low 16 bits, so a value meant for a 16-bit buffer has to stay below
    // 65536.
    if (access.GetType() == VD::TYPE_SHORT1)
        *access.Get<uint16_t>(i) = static_cast<uint16_t>(value);
    else
        *access.Get<int32_t>(i) = value;
}
} // namespace

MeshBuilder::MeshBuilder()
    : mNormals(false), mTextureCoordinates(false), mReversedWinding(false), mVertexColors(false)
{
}

Ptr<LMesh> MeshBuilder::CreateMesh(int32_t vertexCount, int32_t triangleCount)
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    if (mNormals)
        declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    if (mVertexColors)
        declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_STATIC);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, 3 * triangleCount),
                              new VertexInterface(declaration, vertexCount)));
    // The coordinates get a buffer of their own with the same vertexCount, so that entry i there
    // belongs to vertex i of the mesh.
    if (mTextureCoordinates) {
        Ptr<VD> coordinates(new VD());
        coordinates->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC);
        mesh->AttachEffect(new LockableEffect(new VertexInterface(coordinates, vertexCount), nullptr));
    }
    return mesh;
}

Ptr<LMesh> MeshBuilder::Box(float x, float y, float z)
{
    Ptr<LMesh> mesh = CreateMesh(8, 12);
    VertexInterface* vertices = mesh->GetVertices();
    VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    if (positions != nullptr) {
        for (int32_t i = 0; i < 8; ++i) {
            float* point = positions->Get<float>(i);
            // The corners lie at plus and minus the arguments, so x = 2 makes a box 4 units wide.
            point[0] = kBoxCorners[i][0] * x;
            point[1] = kBoxCorners[i][1] * y;
            point[2] = kBoxCorners[i][2] * z;
        }
        vertices->ReleaseVertexAccess(positions);
    }
    if (mNormals) {
        // Each corner's normal points away from the centre.
        VertexAccess* normals = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, false);
        if (normals != nullptr) {
            for (int32_t i = 0; i < 8; ++i) {
                // The unscaled corner is taken, so each component is about 0.577 in size whatever
                // the box's extents are.
                Vector3f normal(kBoxCorners[i][0], kBoxCorners[i][1], kBoxCorners[i][2]);
                normal.Normalize();
                std::memcpy(normals->GetElement(i), &normal.x, 12);
            }
            vertices->ReleaseVertexAccess(normals);
        }
    }
    if (mVertexColors) {
        VertexAccess* colors = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, false);
        if (colors != nullptr) {
            for (int32_t i = 0; i < 8; ++i)
                colors->SetColor(i, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
            vertices->ReleaseVertexAccess(colors);
        }
    }
    // CreateMesh attaches this effect only when texture coordinates are on, so its presence stands
    // for the option here.
    if (LockableEffect* effect = mesh->GetEffect(0)) {
        VertexInterface* own = effect->GetVertexData();
        VertexAccess* uvs = own->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false);
        if (uvs != nullptr) {
            for (int32_t i = 0; i < 8; ++i)
                std::memcpy(uvs->GetElement(i), kBoxUVs[i], 8);
            own->ReleaseVertexAccess(uvs);
        }
    }
    // The order matters from here on: the indices must be written before they can be reversed, and
    // the positions moved before UpdateMS, or the model bound would describe the box before its
    // transform.
    WriteBoxIndices(mesh->GetIndices());
    if (mReversedWinding)
        ReverseTriangleOrder(mesh);
    TransformData(mesh);
    mesh->UpdateMS(true);
    return mesh;
}

void MeshBuilder::WriteBoxIndices(IndexInterface* indices)
{
    VertexAccess* triangles = indices->GetIndexAccess(IndexInterface::WRITE, false);
    if (triangles == nullptr)
        return;
    for (int32_t t = 0; t < 12; ++t)
        for (int32_t corner = 0; corner < 3; ++corner)
            WriteIndex(*triangles, 3 * t + corner, kBoxTriangles[t][corner]);
    indices->ReleaseIndexAccess(triangles);
}

void MeshBuilder::ReverseTriangleOrder(LMesh* mesh)
{
    if (mesh == nullptr || mesh->GetIndices() == nullptr)
        return;
    IndexInterface* indices = mesh->GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ_WRITE, false);
    if (access == nullptr) {
        LogError("MeshBuilder::ReverseTriangleOrder: no index access");
        return;
    }
    // Rounds down to whole triangles, such as 14 indices to 12, so that i + 2 stays inside the
    // buffer.
    const int32_t count = indices->GetIndexQuantity() / 3 * 3;
    for (int32_t i = 0; i < count; i += 3) {
        // {0, 2, 1} becomes {0, 1, 2}, which faces the other way; a second call would restore it.
        const int32_t second = ReadIndex(*access, i + 1);
        WriteIndex(*access, i + 1, ReadIndex(*access, i + 2));
        WriteIndex(*access, i + 2, second);
    }
    indices->ReleaseIndexAccess(access);
}

void MeshBuilder::TransformData(LMesh* mesh) const
{
    if (mesh == nullptr || mesh->GetVertices() == nullptr || mTransform.IsIdentity())
        return;
    // The moved values overwrite the stored ones, so calling this twice applies the transform
    // twice.
    VertexInterface* vertices = mesh->GetVertices();
    const int32_t count = vertices->GetVertexQuantity();
    if (VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::READ_WRITE, VD::USAGE_POSITION, 0, false)) {
        for (int32_t i = 0; i < count; ++i) {
            float* point = positions->Get<float>(i);
            const Vector3f moved = mTransform.ApplyForward(Vector3f(point[0], point[1], point[2]));
            point[0] = moved.x;
            point[1] = moved.y;
            point[2] = moved.z;
        }
        vertices->ReleaseVertexAccess(positions);
    }
    // Directions turn with the matrix only: a translation would bend them.
    if (VertexAccess* normals = vertices->GetVertexAccess(VertexInterface::READ_WRITE, VD::USAGE_NORMAL, 0, false)) {
        for (int32_t i = 0; i < count; ++i) {
            float* values = normals->Get<float>(i);
            Vector3f normal = mTransform.GetMatrix() * Vector3f(values[0], values[1], values[2]);
            // A zero normal has no direction to keep and stays zero, which avoids dividing by its
            // length.
            if (normal.SquaredLength() > 0.0f)
                normal.Normalize();
            values[0] = normal.x;
            values[1] = normal.y;
            values[2] = normal.z;
        }
        vertices->ReleaseVertexAccess(normals);
    }
}

} // namespace Ro3
