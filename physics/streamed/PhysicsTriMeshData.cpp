/*
 * Holds an ODE triangle-data handle together with the copied lists it points into. SetTriangles
 * checks all its input first, then copies, then builds, so a refused call changes neither the
 * lists nor ODE's data. If ODE could not be prepared in the constructor, the handle stays null and
 * SetTriangles refuses every call.
 */
#include "physics/streamed/PhysicsTriMeshData.h"

#include "core/system/Log.h"
#include "physics/streamed/OdeLibrary.h"

#include <ode/ode.h>

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsTriMeshData, "Physics.TriMeshData", Object);
RO3_REGISTER_FACTORY(PhysicsTriMeshData);

PhysicsTriMeshData::PhysicsTriMeshData() : mHandle(nullptr)
{
    if (OdeLibrary::Prepare())
        mHandle = dGeomTriMeshDataCreate();
}

PhysicsTriMeshData::~PhysicsTriMeshData()
{
    if (mHandle != nullptr)
        dGeomTriMeshDataDestroy(mHandle);
}

bool PhysicsTriMeshData::SetTriangles(const Vector3f* vertices, int32_t vertexCount, const int32_t* indices,
                                      int32_t indexCount)
{
    const char* name = GetName().GetText();
    if (mHandle == nullptr) {
        LogError("PhysicsTriMeshData::SetTriangles: '%s' has no ODE data", name);
        return false;
    }
    // Seven indices are refused because 7 % 3 is 1, while six make two triangles. The triangle
    // limit allows up to 3 * 2097152 = 6291456 indices.
    if (vertices == nullptr || indices == nullptr || vertexCount <= 0 || indexCount <= 0 ||
        vertexCount > kMaxVertices || indexCount % 3 != 0 || indexCount / 3 > kMaxTriangles) {
        LogError("PhysicsTriMeshData::SetTriangles: '%s' refuses %d vertices and %d indices", name, vertexCount,
                 indexCount);
        return false;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        // A NaN or an infinity would spoil the bounds of the collision tree that ODE builds from
        // the vertices.
        if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y) || !std::isfinite(vertices[i].z)) {
            LogError("PhysicsTriMeshData::SetTriangles: '%s' vertex %d is not finite", name, i);
            return false;
        }
    }
    for (int32_t i = 0; i < indexCount; ++i) {
        // With four vertices the indices 0 to 3 pass and 4 is refused.
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            LogError("PhysicsTriMeshData::SetTriangles: '%s' index %d names vertex %d of %d", name, i, indices[i],
                     vertexCount);
            return false;
        }
    }
    // ODE goes on pointing into both arrays after the build, so a resize, which may move them, has
    // to be followed by a new build as it is here.
    mVertices.SetQuantity(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
        mVertices[i] = vertices[i];
    mIndices.SetQuantity(indexCount);
    for (int32_t i = 0; i < indexCount; ++i)
        mIndices[i] = indices[i];
    // ODE reads single-precision triples in place from our lists.
    dGeomTriMeshDataBuildSingle(mHandle, &mVertices[0].x, static_cast<int>(sizeof(Vector3f)), vertexCount,
                                &mIndices[0], indexCount, static_cast<int>(3 * sizeof(int32_t)));
    return true;
}

int32_t PhysicsTriMeshData::GetMemoryUsed() const
{
    // Counts the elements of both lists, but not the memory ODE takes for its own structures.
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(PhysicsTriMeshData) - sizeof(Object)) +
           mVertices.GetQuantity() * static_cast<int32_t>(sizeof(Vector3f)) +
           mIndices.GetQuantity() * static_cast<int32_t>(sizeof(int32_t));
}

} // namespace Ro3
