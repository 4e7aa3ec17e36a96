/*
 * Each constructor leaves the buffers to LockableGeometry and then sets the triangle list in its
 * own body, since the primitive type is a property of the base that is not among the arguments
 * passed to it.
 */
#include "scene/geometry/LMesh.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LMesh, "Ro3.LMesh", LockableGeometry);
RO3_REGISTER_FACTORY(LMesh);

LMesh::LMesh() { SetPrimitiveType(PRIMITIVE_TRIANGLES); }

LMesh::LMesh(IndexInterface* indices, VertexInterface* vertices) : LockableGeometry(indices, vertices)
{
    SetPrimitiveType(PRIMITIVE_TRIANGLES);
}

LMesh::LMesh(int32_t indexCount, int32_t vertexCount, int32_t indexHint, int32_t positionHint, int32_t normalHint)
    : LockableGeometry(indexCount, vertexCount, indexHint, positionHint, normalHint)
{
    SetPrimitiveType(PRIMITIVE_TRIANGLES);
}

LMesh::LMesh(Geometry* geometry, int32_t vertexHint, int32_t indexHint)
    : LockableGeometry(geometry, vertexHint, indexHint)
{
    SetPrimitiveType(PRIMITIVE_TRIANGLES);
}

LMesh::~LMesh() = default;

} // namespace Ro3
