#pragma once
// "Physics.TriMeshData": one ODE triangle-mesh data object with the vertex and
// index lists it reads. The data handle lives as long as this object; the
// lists are neither stored in object files nor filled by the loader, so an
// owner hands them over with SetTriangles, which checks them before ODE sees
// them (ODE reads the lists in place and trusts every index).
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"

struct dxTriMeshData;

namespace Ro3 {

class PhysicsTriMeshData : public Object {
    RO3_DECLARE_RTTI
public:
    // The most vertices and triangles one data object takes: ODE indexes
    // them with 32-bit numbers and keeps a collision tree of its own beside
    // them, so a bound keeps a damaged file from asking for gigabytes.
    static constexpr int32_t kMaxVertices = 1 << 20;
    static constexpr int32_t kMaxTriangles = 1 << 21;

    PhysicsTriMeshData();
    ~PhysicsTriMeshData() override;

    // Copies the lists and builds ODE's data from them. Refused with a line,
    // leaving the previous lists, when the index count is not a multiple of
    // three, a list is empty or too long, an index lies outside the vertices
    // or a coordinate is not finite.
    bool SetTriangles(const Vector3f* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount);

    dxTriMeshData* GetHandle() const { return mHandle; }
    const Array<Vector3f>& GetVertices() const { return mVertices; }
    const Array<int32_t>& GetIndices() const { return mIndices; }
    int32_t GetTriangleCount() const { return mIndices.GetQuantity() / 3; }

    int32_t GetMemoryUsed() const override;

private:
    dxTriMeshData* mHandle;
    Array<Vector3f> mVertices;
    Array<int32_t> mIndices;
};

} // namespace Ro3
