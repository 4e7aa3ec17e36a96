/*
 * Makes an ODE geometry over triangle data that another object holds. The calls have to come in
 * order: SetData, a successful SetTriangles on that data, then Create.
 */
#include "physics/streamed/PhysicsGeomTriMesh.h"

#include "core/system/Log.h"
#include "physics/streamed/OdeLibrary.h"

#include <ode/ode.h>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PhysicsGeomTriMesh, "Physics.GeomTriMesh", PhysicsGeometry);
RO3_REGISTER_FACTORY(PhysicsGeomTriMesh);

PhysicsGeomTriMesh::PhysicsGeomTriMesh() = default;

PhysicsGeomTriMesh::~PhysicsGeomTriMesh() = default;

bool PhysicsGeomTriMesh::Create(dxSpace* space)
{
    const char* name = GetName().GetText();
    if (!mData) {
        LogError("PhysicsGeomTriMesh::Create: '%s' has no triangle-mesh data", name);
        return false;
    }
    // The handle is null when ODE could not be prepared while the data object was constructed, and
    // the count is zero until SetTriangles has succeeded once.
    if (mData->GetHandle() == nullptr || mData->GetTriangleCount() == 0) {
        LogError("PhysicsGeomTriMesh::Create: the data of '%s' holds no triangles", name);
        return false;
    }
    if (mHandle != nullptr) {
        LogError("PhysicsGeomTriMesh::Create: '%s' was made already", name);
        return false;
    }
    if (!OdeLibrary::Prepare())
        return false;
    // ODE accepts a null space and then puts the geometry in none, so the space is passed on
    // unchecked.
    mHandle = dCreateTriMesh(space, mData->GetHandle(), nullptr, nullptr, nullptr);
    return mHandle != nullptr;
}

void PhysicsGeomTriMesh::BreakLinks()
{
    PhysicsGeometry::BreakLinks();
    mData = nullptr;
}

} // namespace Ro3
