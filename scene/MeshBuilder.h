#pragma once
// Builds simple lockable meshes in code: a box of given half-extents with
// optional normals, vertex colours and texture coordinates (the latter as
// the own vertex data of an attached effect), moved by a transform and
// optionally with reversed winding.
#include "core/objects/Ptr.h"
#include "scene/Transform.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>

namespace Ro3 {

class MeshBuilder {
public:
    // Identity transform, every option off.
    MeshBuilder();

    Transform& GetTransform() { return mTransform; }
    void SetTransform(const Transform& transform) { mTransform = transform; }
    void SetNormals(bool on) { mNormals = on; }
    void SetTextureCoordinates(bool on) { mTextureCoordinates = on; }
    void SetReversedWinding(bool on) { mReversedWinding = on; }
    void SetVertexColors(bool on) { mVertexColors = on; }

    // A mesh of that many vertices and 3 × triangleCount indices with the
    // elements the options ask for; texture coordinates live in an effect.
    Ptr<LMesh> CreateMesh(int32_t vertexCount, int32_t triangleCount);
    // Eight corners and twelve triangles, then the options, the transform and
    // the model bound.
    Ptr<LMesh> Box(float x, float y, float z);
    // The box's twelve triangles as indices into its eight corners (in
    // BoxBV::GetCorners order), written into the first BOX_INDEX_COUNT indices.
    static constexpr int32_t BOX_INDEX_COUNT = 36;
    static void WriteBoxIndices(IndexInterface* indices);
    // Swaps the last two indices of every triangle.
    static void ReverseTriangleOrder(LMesh* mesh);
    // Positions forward through the transform; normals turned with it and
    // made unit length again.
    void TransformData(LMesh* mesh) const;

private:
    Transform mTransform;
    bool mNormals;
    bool mTextureCoordinates;
    bool mReversedWinding;
    bool mVertexColors;
};

} // namespace Ro3
