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

// One mesh to merge and the transform applied to its data. The item holds
// no reference: the caller keeps the geometry alive for the whole merge.
struct MergeItem {
    LockableGeometry* Geometry = nullptr;
    Ro3::Transform Transform;
};

// What callers fill; the merge sorts the items into groups of one render
// state each.
using MergeList = Array<MergeItem>;
using MergeGroups = Array<MergeList>;

// Groups the items by HasSameRenderState with each group's first and
// appends one combined LMesh per group (with vertices) to returnNode: the
// first geometry's declaration and effects with the given hints, its render
// states, lights and controllers, every geometry's indices offset by the
// vertices before it and its elements copied by CopyData. A group beyond
// 65536 vertices is reported and still built, with 32-bit indices; a null
// returnNode is reported and nothing is built.
void MergeLGeometries(const MergeList& items, Node* returnNode, int32_t vertexHint, int32_t effectHint,
                      int32_t indexHint);

// The one geometry merged with its own local transform: a lockable copy with
// its data in the parent's space; null when none results.
Ptr<LMesh> MergeToLMesh(LockableGeometry* geometry, int32_t vertexHint, int32_t effectHint, int32_t indexHint);

// Copies elements 0 to count - 1 of the source into elements start to
// start + count - 1 of the destination. Three-float positions go through
// Transform::ApplyForward and also into positions[start + i] (when given);
// three-float normals, binormals and tangents are taken as rows times the
// transform's matrix (its transpose applied: no scale, no translation, no
// renormalising); every other supported type is copied bytewise. Types 0,
// 7, 8, 9 and unknown ones copy nothing and log once per call; a missing
// access copies nothing.
void CopyData(const VertexAccess* source, const VertexAccess* destination, Vector3f* positions, int32_t dataType,
              int32_t usage, int32_t count, int32_t start, const Transform& transform);

// A new declaration with the source's elements (type, usage, usage index,
// name) in order, every one with the given buffer hint; null for none.
Ptr<VertexDeclaration> CopyDeclarationWithHint(const VertexDeclaration* declaration, int32_t hint);

// The matrix that maps normals under the transform: the linear part's inverse
// transpose (the rotation itself for a uniform scale); results still need
// renormalising.
Matrix3f GetNormalMatrix(const Transform& transform);

} // namespace SceneUtils

} // namespace Ro3
