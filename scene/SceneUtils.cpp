/*
 * Joins meshes that can share a render state into new meshes, and provides the vertex copying this
 * needs. MergeLGeometries sorts the items into groups, checks each group's totals and lets
 * BuildGroup make one mesh per group, which goes to the return node. BuildGroup takes the layout,
 * effects and states from the group's first geometry, then copies every geometry behind the
 * previous one; running vertex and index offsets keep indices, vertices and the effects' own
 * vertex data in step. CopyData does the element work and transforms positions and directions.
 * MergeToLMesh runs the same path with a single item.
 */
#include "scene/SceneUtils.h"

#include "core/scene/Controller.h"
#include "core/system/Log.h"
#include "render/LockableEffect.h"
#include "render/shaders/ShaderDef.h"
#include "scene/Node.h"
#include "scene/geometry/IndexValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Ro3 {

namespace SceneUtils {

namespace {

using VD = VertexDeclaration;

// The transform without its translation, as one matrix. An RS transform keeps rotation and scale
// apart, so they are multiplied here with the scale applied first; otherwise the matrix is taken
// as it stands.
Matrix3f LinearPart(const Transform& transform)
{
    const Matrix3f& matrix = transform.GetMatrix();
    if (!transform.IsRSMatrix())
        return matrix;
    const Vector3f& scale = transform.GetScale();
    return matrix * Matrix3f(scale.x, 0, 0, 0, scale.y, 0, 0, 0, scale.z);
}

// Copies every element of one vertex interface into the same elements of
// another from the offset on.
void CopyElements(VertexInterface& source, VertexInterface& target, int32_t offset, int32_t count,
                  const Transform& transform, Vector3f* positions)
{
    const VertexDeclaration* declaration = source.GetDeclaration();
    if (declaration == nullptr || count <= 0)
        return;
    for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i) {
        const int32_t usage = declaration->GetElementUsage(i);
        const int32_t usageIndex = declaration->GetElementUsageIndex(i);
        VertexAccess* from = source.GetVertexAccess(VertexInterface::READ, usage, usageIndex, 0, count, true);
        if (from == nullptr)
            continue;
        // The target is opened from element 0 to the end of this mesh's range, so CopyData's start
        // is an absolute vertex number: with offset 10 and count 4 the access covers 14 elements
        // and 10 to 13 are written.
        VertexAccess* to = target.GetVertexAccess(VertexInterface::WRITE, usage, usageIndex, 0, offset + count, true);
        // An element that the target lacks or stores as another type is skipped, and the target
        // keeps what it had there.
        if (to != nullptr && to->GetType() == from->GetType()) {
            const int32_t copied = std::min({count, from->GetQuantity(), to->GetQuantity() - offset});
            // Only the first position element feeds the bound.
            CopyData(from, to, usageIndex == 0 ? positions : nullptr, from->GetType(), usage, copied, offset,
                     transform);
        }
        target.ReleaseVertexAccess(to);
        source.ReleaseVertexAccess(from);
    }
}

void CopyIndices(IndexInterface& source, IndexInterface& target, int32_t indexOffset, int32_t count,
                 int32_t vertexOffset)
{
    if (count <= 0)
        return;
    VertexAccess* from = source.GetIndexAccess(IndexInterface::READ, 0, count, true);
    VertexAccess* to = target.GetIndexAccess(IndexInterface::WRITE, indexOffset, count, true);
    if (from != nullptr && to != nullptr) {
        const int32_t copied = std::min({count, from->GetQuantity(), to->GetQuantity()});
        // Each mesh numbers its vertices from 0; adding the vertices placed before it keeps its
        // triangles on its own vertices. With 10 vertices before it, index 3 becomes 13.
        for (int32_t j = 0; j < copied; ++j)
            WriteIndexValue(*to, j, ReadIndexValue(*from, j) + static_cast<uint32_t>(vertexOffset));
    }
    target.ReleaseIndexAccess(to);
    source.ReleaseIndexAccess(from);
}

// Needs a group that is not empty, whose geometries all have vertices with a declaration, and
// counts that are the group's sums; MergeLGeometries ensures this. The effects are made before any
// data is copied, because the copy loop looks up its targets among the mesh's effects.
Ptr<LMesh> BuildGroup(const MergeList& group, int32_t vertexCount, int32_t indexCount, int32_t vertexHint,
                      int32_t effectHint, int32_t indexHint)
{
    LockableGeometry& first = *group[0].Geometry;
    Ptr<VertexDeclaration> declaration = CopyDeclarationWithHint(first.GetVertices()->GetDeclaration(), vertexHint);
    Ptr<VertexInterface> vertices(new VertexInterface(declaration.Get(), vertexCount));
    Ptr<IndexInterface> indices(new IndexInterface(indexHint, indexCount));
    Ptr<LMesh> mesh(new LMesh(indices.Get(), vertices.Get()));

    for (int32_t e = 0; e < first.GetEffects().GetQuantity(); ++e) {
        const LockableEffect* effect = first.GetEffects()[e].Get();
        if (effect == nullptr)
            continue;
        // An effect's own vertex data gets room for the whole group as well, so one vertex number
        // addresses the same vertex in it and in the main buffer.
        Ptr<VertexInterface> own;
        if (effect->GetVertexData() != nullptr && effect->GetVertexData()->GetDeclaration() != nullptr) {
            Ptr<VertexDeclaration> ownDeclaration =
                CopyDeclarationWithHint(effect->GetVertexData()->GetDeclaration(), effectHint);
            own = new VertexInterface(ownDeclaration.Get(), vertexCount);
        }
        Ptr<ShaderDef> shader;
        if (effect->GetShaderDef() != nullptr)
            shader = effect->GetShaderDef()->Clone();
        Ptr<LockableEffect> combined(new LockableEffect(own.Get(), shader.Get()));
        combined->SetName(effect->GetName());
        for (int32_t t = 0; t < effect->GetTextureQuantity(); ++t) {
            combined->AppendTexture(effect->GetTexture(t));
            if (const TextureTransform* transform = effect->GetTextureTransform(t))
                combined->SetTextureTransform(t, *transform);
        }
        mesh->AttachEffect(combined.Get());
    }

    // One point per merged vertex, for the model bound.
    std::vector<Vector3f> positions(static_cast<size_t>(vertexCount), Vector3f(0.0f, 0.0f, 0.0f));
    bool hasPositions = false;
    // Both offsets grow in list order. With meshes of 10 vertices and 36 indices, then 4 and 6,
    // the second fills vertices 10 to 13 and indices 36 to 41.
    int32_t vertexOffset = 0;
    int32_t indexOffset = 0;
    for (const MergeItem& item : group) {
        LockableGeometry& geometry = *item.Geometry;
        const int32_t count = geometry.GetVertices()->GetVertexQuantity();
        const int32_t indexQuantity = geometry.GetIndices() != nullptr ? geometry.GetIndices()->GetIndexQuantity() : 0;
        if (geometry.GetIndices() != nullptr)
            CopyIndices(*geometry.GetIndices(), *indices, indexOffset, indexQuantity, vertexOffset);
        CopyElements(*geometry.GetVertices(), *vertices, vertexOffset, count, item.Transform, positions.data());
        hasPositions = hasPositions || geometry.GetVertices()->HasElement(VD::USAGE_POSITION, 0);
        for (int32_t e = 0; e < geometry.GetEffects().GetQuantity(); ++e) {
            const LockableEffect* effect = geometry.GetEffects()[e].Get();
            if (effect == nullptr)
                continue;
            // The first effect of the merged mesh that equals this one takes its vertex data;
            // without a match only this effect's data is left out and the merge goes on.
            LockableEffect* match = nullptr;
            for (int32_t m = 0; m < mesh->GetEffects().GetQuantity() && match == nullptr; ++m) {
                if (mesh->GetEffects()[m] && mesh->GetEffects()[m]->IsEqual(effect))
                    match = mesh->GetEffects()[m].Get();
            }
            if (match == nullptr) {
                LogError("SceneUtils::MergeLGeometries: failed to get according effect");
                continue;
            }
            // No positions are passed: the bound comes from the main vertices alone.
            if (effect->GetVertexData() != nullptr && match->GetVertexData() != nullptr)
                CopyElements(*effect->GetVertexData(), *match->GetVertexData(), vertexOffset, count, item.Transform,
                             nullptr);
        }
        vertexOffset += count;
        indexOffset += indexQuantity;
    }

    for (int32_t i = first.GetGlobalStateQuantity() - 1; i >= 0; --i)
        mesh->SetGlobalState(first.GetGlobalStateAt(i));
    for (int32_t i = first.GetLightQuantity() - 1; i >= 0; --i)
        mesh->AttachLight(first.GetLight(i));
    for (int32_t i = first.GetControllerQuantity() - 1; i >= 0; --i)
        mesh->AttachController(first.GetController(i));
    // If no geometry has a position element, the array holds only its initial zeros and the bound
    // is left as it was.
    if (hasPositions && !positions.empty())
        mesh->GetModelBound()->ComputeFromData(positions.data(), static_cast<int32_t>(positions.size()));
    return mesh;
}

} // namespace

// Under an uneven scale the inverse transpose keeps normals perpendicular to their surface: with
// scale (2, 1, 1) and no rotation it is diag(0.5, 1, 1), so (1, 1, 0) becomes (0.5, 1, 0). A scale
// of -2 on all axes takes the short way and gives the negated rotation.
Matrix3f GetNormalMatrix(const Transform& transform)
{
    if (transform.IsRSMatrix() && transform.IsUniformScale()) {
        // A uniform scale only lengthens; its sign still turns the normal.
        return transform.GetScale().x < 0.0f ? transform.GetMatrix() * Matrix3f(-1, 0, 0, 0, -1, 0, 0, 0, -1)
                                             : transform.GetMatrix();
    }
    const Matrix3f linear = LinearPart(transform);
    const float determinant = linear.Determinant();
    // A scale of 0 on an axis gives determinant 0 and no inverse; the linear part is returned
    // instead.
    if (determinant == 0.0f || !std::isfinite(determinant))
        return linear;
    return linear.Inverse().Transpose();
}

void CopyData(const VertexAccess* source, const VertexAccess* destination, Vector3f* positions, int32_t dataType,
              int32_t usage, int32_t count, int32_t start, const Transform& transform)
{
    if (source == nullptr || destination == nullptr)
        return;
    int32_t size = 0;
    switch (dataType) {
    case VD::TYPE_FLOAT1:
    case VD::TYPE_PACKED_COLOR:
    case VD::TYPE_UBYTE4:
    case VD::TYPE_RESERVED11:
    case VD::TYPE_RESERVED12:
        size = 4;
        break;
    case VD::TYPE_FLOAT2:
        size = 8;
        break;
    case VD::TYPE_FLOAT3:
        size = 12;
        break;
    case VD::TYPE_FLOAT4:
        size = 16;
        break;
    case VD::TYPE_SHORT1:
        size = 2;
        break;
    default:
        LogError("SceneUtils::CopyData: unsupported VEType specified.");
        return;
    }
    // Only three-float elements are transformed; a position stored as four floats, for example, is
    // copied as it is.
    const bool point = dataType == VD::TYPE_FLOAT3 && usage == VD::USAGE_POSITION;
    const bool direction = dataType == VD::TYPE_FLOAT3 && (usage == VD::USAGE_NORMAL ||
                                                           usage == VD::USAGE_BINORMAL || usage == VD::USAGE_TANGENT);
    if (!point && !direction) {
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(destination->GetElement(start + i), source->GetElement(i), static_cast<size_t>(size));
        return;
    }
    const Matrix3f& m = transform.GetMatrix();
    for (int32_t i = 0; i < count; ++i) {
        const float* from = source->Get<float>(i);
        const Vector3f value(from[0], from[1], from[2]);
        Vector3f result;
        if (point) {
            result = transform.ApplyForward(value);
            // The array is indexed like the destination, so it must hold at least start + count
            // points.
            if (positions != nullptr)
                positions[start + i] = result;
        } else {
            // The vector as a row times the matrix.
            result = Vector3f(value.x * m(0, 0) + value.y * m(1, 0) + value.z * m(2, 0),
                              value.x * m(0, 1) + value.y * m(1, 1) + value.z * m(2, 1),
                              value.x * m(0, 2) + value.y * m(1, 2) + value.z * m(2, 2));
        }
        float* to = destination->Get<float>(start + i);
        to[0] = result.x;
        to[1] = result.y;
        to[2] = result.z;
    }
}

Ptr<VertexDeclaration> CopyDeclarationWithHint(const VertexDeclaration* declaration, int32_t hint)
{
    if (declaration == nullptr)
        return Ptr<VertexDeclaration>();
    Ptr<VertexDeclaration> copy(new VertexDeclaration());
    for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i) {
        int32_t usage = 0;
        int32_t type = 0;
        int32_t usageIndex = 0;
        int32_t oldHint = 0;
        const String name = declaration->GetElementInfo(i, usage, type, usageIndex, oldHint);
        copy->AddElement(usage, type, usageIndex, hint, name);
    }
    return copy;
}

void MergeLGeometries(const MergeList& items, Node* returnNode, int32_t vertexHint, int32_t effectHint,
                      int32_t indexHint)
{
    if (items.GetQuantity() == 0)
        return;
    if (returnNode == nullptr) {
        LogError("SceneUtils::MergeLGeometries: return node is NULL");
        return;
    }
    MergeGroups groups(0, 1);
    for (const MergeItem& item : items) {
        if (item.Geometry == nullptr || item.Geometry->GetVertices() == nullptr ||
            item.Geometry->GetVertices()->GetDeclaration() == nullptr)
            continue;
        MergeList* match = nullptr;
        // An item joins the first group whose first geometry matches, so groups stand in the order
        // of their first items: A1, B1, A2 give {A1, A2} and {B1}.
        for (MergeList& group : groups) {
            if (group[0].Geometry->HasSameRenderState(item.Geometry)) {
                match = &group;
                break;
            }
        }
        // The pointer leads into groups, so it is used before the next Append, which may move the
        // lists.
        if (match == nullptr)
            match = groups.Append(MergeList(0, 1));
        match->Append(item);
    }
    for (const MergeList& group : groups) {
        // 64-bit sums, because int32_t counts added up could overflow before the limit check
        // below.
        int64_t vertexCount = 0;
        int64_t indexCount = 0;
        for (const MergeItem& item : group) {
            vertexCount += item.Geometry->GetVertices()->GetVertexQuantity();
            if (item.Geometry->GetIndices() != nullptr)
                indexCount += item.Geometry->GetIndices()->GetIndexQuantity();
        }
        if (vertexCount == 0)
            continue;
        // Too large for the int32_t counts of the buffers: this group is given up, and the others
        // are still built.
        if (vertexCount > INT32_MAX || indexCount > INT32_MAX) {
            LogError("SceneUtils::MergeLGeometries: vertex count (= %lld) or index count (= %lld) is too large",
                     static_cast<long long>(vertexCount), static_cast<long long>(indexCount));
            continue;
        }
        if (vertexCount > LockableGeometry::MAX_SHORT_INDEX_VERTICES)
            LogError("SceneUtils::MergeLGeometries: vertex count (= %i) exceeds 16-bit index buffer limit",
                     static_cast<int32_t>(vertexCount));
        Ptr<LMesh> mesh = BuildGroup(group, static_cast<int32_t>(vertexCount), static_cast<int32_t>(indexCount),
                                     vertexHint, effectHint, indexHint);
        returnNode->AttachChild(mesh.Get());
    }
}

Ptr<LMesh> MergeToLMesh(LockableGeometry* geometry, int32_t vertexHint, int32_t effectHint, int32_t indexHint)
{
    if (geometry == nullptr)
        return Ptr<LMesh>();
    MergeList items;
    items.Append(MergeItem{geometry, geometry->GetLocal()});
    // A temporary parent to receive the result. It starts without children and gets at most one
    // mesh, so that mesh is in slot 0.
    Ptr<Node> holder(new Node());
    MergeLGeometries(items, holder.Get(), vertexHint, effectHint, indexHint);
    Spatial* child = holder->GetQuantity() > 0 ? holder->GetChild(0) : nullptr;
    if (child == nullptr || !child->IsDerived(LMesh::TYPE))
        return Ptr<LMesh>();
    // This reference is taken before the mesh leaves the holder, so detaching cannot destroy it;
    // the caller gets a mesh without a parent.
    Ptr<LMesh> mesh(static_cast<LMesh*>(child));
    holder->DetachChild(child);
    return mesh;
}

} // namespace SceneUtils

} // namespace Ro3
