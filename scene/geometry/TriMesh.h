#pragma once
// The plain triangle mesh of older scene files: a geometry whose indices form
// a triangle list. It supplies what the plain meshes share: vertex normals
// averaged over coincident vertices, and ray picking of triangles.
#include "scene/geometry/Geometry.h"

#include <cstdint>

namespace Ro3 {

class TriMesh : public Geometry {
    RO3_DECLARE_RTTI
public:
    // One triangle hit by a pick: its number and the barycentric weights of
    // the hit point (Bary0·V0 + Bary1·V1 + Bary2·V2).
    class PickRecord : public Spatial::PickRecord {
    public:
        PickRecord(TriMesh* mesh, float rayParameter, int32_t triangle, float bary0, float bary1, float bary2);
        ~PickRecord() override;

        int32_t Triangle;
        float Bary0;
        float Bary1;
        float Bary2;
    };

    // For loading.
    TriMesh();
    // Takes the arrays (normals and indices may be null) and fits the model
    // bound to the positions.
    TriMesh(Vector3fArray* vertices, IntArray* indices, Vector3fArray* normals);
    ~TriMesh() override;

    int32_t GetTriangleQuantity() const;

    // With a normal array: each vertex gets the normalised sum of the face
    // normals of every vertex within 0.01 of it, a vertex's face normal being
    // that of the last triangle using it. This joins vertices split for
    // texturing; it compares every vertex with every other, so it is meant for
    // offline-sized meshes. Timed as "TriMesh::UpdateModelNormals". A mesh
    // whose arrays do not fit together is left alone, logged.
    void UpdateModelNormals() override;
    // When the ray meets the world bound, appends one record per triangle the
    // ray hits, in index order.
    void DoPick(const Ray3f& ray, PickArray& results) override;

private:
    void ComputeNormals();
};

} // namespace Ro3
