#pragma once
// Combining lockable meshes once: meshes that can share a render state are
// merged into one new mesh each, their vertices moved by a transform of
// their own and their indices offset, so that many small meshes cost few
// draws. The vegetation merges the plants of a cell this way; a single mesh
// merged with its own transform is a lockable copy of it.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "scene/Transform.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>

namespace Ro3 {

class Node;
class VertexAccess;

namespace SceneUtils {

// One mesh to merge and the transform applied to its data.
struct MergeEntry {
    Ptr<LockableGeometry> Geometry;
    Ro3::Transform Transform;
};

// Groups the entries by HasSameRenderState with each group's first and
// appends one combined LMesh per group (with vertices) to returnNode: the
// first geometry's declaration and effects with the given hints, its render
// states, lights and controllers, every geometry's indices offset by the
// vertices before it and its data moved by its transform (positions as
// points, normals by the inverse transpose of the linear part, tangents and
// binormals by the linear part, those three renormalised). A group beyond
// 65536 vertices is reported and still built; a null returnNode is
// reported and nothing is built.
void MergeLGeometries(const Array<MergeEntry>& entries, Node* returnNode, int32_t vertexHint, int32_t effectHint,
                      int32_t indexHint);

// The one geometry merged with its own local transform: a lockable copy with
// its data in the parent's space; null when none results.
Ptr<LMesh> MergeToLMesh(LockableGeometry* geometry, int32_t vertexHint, int32_t effectHint, int32_t indexHint);

// Copies count elements of one vertex element between accesses, moving it
// by the transform as its usage asks (see MergeLGeometries). Element types
// the copy does not handle (the three larger short types and undefined) are
// reported and the target's elements zeroed.
void CopyData(const VertexAccess& source, const VertexAccess& target, int32_t count, int32_t usage,
              const Transform& transform);

// The matrix that maps normals under the transform: the linear part's inverse
// transpose (the rotation itself for a uniform scale); results still need
// renormalising.
Matrix3f GetNormalMatrix(const Transform& transform);

} // namespace SceneUtils

} // namespace Ro3
