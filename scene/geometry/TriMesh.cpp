/*
 * Computes vertex normals and answers ray picks for an indexed triangle list, three indices a
 * triangle. UpdateModelNormals and DoPick call HasValidData first, because the loops that follow
 * use positions and indices without checks of their own. Both work in model space; DoPick brings
 * the ray there instead of transforming the vertices.
 */
#include "scene/geometry/TriMesh.h"

#include "core/math/LineTriangleQuery.h"

#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TriMesh, "Ro3.TriMesh", Geometry);
RO3_REGISTER_FACTORY(TriMesh);

namespace {
// Vertices closer than this share their normals: they were split for texturing.
constexpr float kJoinDistance = 0.01f;
} // namespace

TriMesh::PickRecord::PickRecord(TriMesh* mesh, float rayParameter, int32_t triangle, float bary0, float bary1,
                                float bary2)
    : Spatial::PickRecord(mesh, rayParameter), Triangle(triangle), Bary0(bary0), Bary1(bary1), Bary2(bary2)
{
}

TriMesh::PickRecord::~PickRecord() = default;

TriMesh::TriMesh() { SetPrimitiveType(PRIMITIVE_TRIANGLES); }

TriMesh::TriMesh(Vector3fArray* vertices, IntArray* indices, Vector3fArray* normals) : Geometry(vertices)
{
    SetPrimitiveType(PRIMITIVE_TRIANGLES);
    SetIndices(indices);
    SetNormals(normals);
}

TriMesh::~TriMesh() = default;

// Null indices count as none, and a leftover is ignored: 7 indices give 2 triangles.
int32_t TriMesh::GetTriangleQuantity() const { return GetIndices() != nullptr ? GetIndices()->GetQuantity() / 3 : 0; }

void TriMesh::UpdateModelNormals()
{
    // Returns before the profiling node starts, so Start and Stop stay paired.
    if (GetNormals() == nullptr)
        return;
    GetProfilingNode()->Start("TriMesh::UpdateModelNormals");
    if (HasValidData("TriMesh::UpdateModelNormals"))
        ComputeNormals();
    GetProfilingNode()->Stop("TriMesh::UpdateModelNormals");
}

void TriMesh::ComputeNormals()
{
    const int32_t vertexCount = GetVertices()->GetQuantity();
    const Vector3f* positions = GetVertices()->GetData();
    Vector3f* normals = GetNormals()->GetData();
    for (int32_t i = 0; i < vertexCount; ++i)
        normals[i] = Vector3f(0.0f, 0.0f, 0.0f);

    // The face normal each vertex last received, overwritten rather than
    // summed: the join below does the averaging.
    std::vector<Vector3f> faceNormals(static_cast<size_t>(vertexCount), Vector3f(0.0f, 0.0f, 0.0f));
    const int32_t triangles = GetTriangleQuantity();
    const int32_t* indices = triangles > 0 ? GetIndices()->GetData() : nullptr;
    for (int32_t t = 0; t < triangles; ++t) {
        const int32_t i0 = indices[3 * t];
        const int32_t i1 = indices[3 * t + 1];
        const int32_t i2 = indices[3 * t + 2];
        // Points to the side from which the corners run counter-clockwise: (0, 0, 0), (1, 0, 0),
        // (0, 1, 0) give (0, 0, 1).
        const Vector3f normal = (positions[i1] - positions[i0]).Cross(positions[i2] - positions[i0]);
        faceNormals[i0] = normal;
        faceNormals[i1] = normal;
        faceNormals[i2] = normal;
    }
    // Unit length first, so that a large triangle weighs no more than a small one in the join.
    for (Vector3f& normal : faceNormals)
        normal.Normalize();

    const float joinSquared = kJoinDistance * kJoinDistance;
    // Compares each vertex with the whole array, so the cost grows with the square of the count. A
    // vertex is at distance 0 from itself and so takes part too; two split vertices with normals
    // (1, 0, 0) and (0, 0, 1) both end up near (0.707, 0, 0.707).
    for (int32_t j = 0; j < vertexCount; ++j) {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (int32_t k = 0; k < vertexCount; ++k) {
            if ((positions[k] - positions[j]).SquaredLength() < joinSquared)
                sum += faceNormals[k];
        }
        sum.Normalize();
        normals[j] = sum;
    }
}

void TriMesh::DoPick(const Ray3f& ray, PickArray& results)
{
    // The cheap bound test uses the world-space ray, before it is converted.
    if (!GetWorldBound()->TestIntersection(ray))
        return;
    const int32_t triangles = GetTriangleQuantity();
    if (triangles == 0 || !HasValidData("TriMesh::DoPick"))
        return;
    Line3f line;
    line.origin = GetWorld().ApplyInverse(ray.origin);
    line.direction = GetWorld().ApplyInverseVector(ray.direction);
    const Vector3f* positions = GetVertices()->GetData();
    const int32_t* indices = GetIndices()->GetData();
    for (int32_t t = 0; t < triangles; ++t) {
        Triangle3f triangle;
        for (int32_t corner = 0; corner < 3; ++corner)
            triangle.vertex[corner] = positions[indices[3 * t + corner]];
        LineTriangleQuery query(line, triangle);
        if (query.Find()) {
            // One record per triangle hit, in index order and not sorted by distance, so one mesh
            // can add several.
            results.push_back(std::make_unique<PickRecord>(this, query.GetResult0(), t, query.GetResult1(),
                                                           query.GetResult2(), query.GetResult3()));
        }
    }
}

} // namespace Ro3
