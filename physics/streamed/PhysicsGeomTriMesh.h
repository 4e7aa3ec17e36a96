#pragma once
// "Physics.GeomTriMesh": an ODE triangle-mesh geometry over a
// "Physics.TriMeshData". Files do not store the data reference, so the owner
// sets it; without data holding triangles the geometry is not made.
#include "core/objects/Ptr.h"
#include "physics/streamed/PhysicsGeometry.h"
#include "physics/streamed/PhysicsTriMeshData.h"

namespace Ro3 {

class PhysicsGeomTriMesh : public PhysicsGeometry {
    RO3_DECLARE_RTTI
public:
    PhysicsGeomTriMesh();
    ~PhysicsGeomTriMesh() override;

    void SetData(PhysicsTriMeshData* data) { mData = data; }
    PhysicsTriMeshData* GetData() const { return mData.Get(); }

    // dCreateTriMesh in the space over the data, without callbacks. Refused
    // with a line when there is no data, the data has no triangles or the
    // geometry was made already.
    bool Create(dxSpace* space) override;
    void BreakLinks() override;

private:
    Ptr<PhysicsTriMeshData> mData;
};

} // namespace Ro3
