/*
 * Joins many geometries into one mesh with shared buffers and, for billboards, rewrites parts of
 * those buffers while running. AddInstance collects the sources with their transforms;
 * GenerateInstances then adds up sizes, declares the buffers and has WriteInstance fill them.
 * Later UpdateWorldData refreshes animated texture coordinates and Draw turns the vertices to the
 * camera, both reading from the sources again. No instance stores its place in the buffers: each
 * pass walks the list in order and adds up vertex counts. The list and the sources' vertex counts
 * must therefore stay unchanged after GenerateInstances until it is called again.
 */
#include "effects/ecogrid/EcoMesh.h"

#include "core/scene/Controller.h"
#include "core/system/Log.h"
#include "effects/eco/EcoAnimatedBillboardsController.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "scene/Camera.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/VertexDeclaration.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(EcoMesh, "Ro3.EcoMesh", LMesh);
RO3_REGISTER_FACTORY(EcoMesh);

namespace {

using VD = VertexDeclaration;

bool HasElement(const VertexInterface* vertices, int32_t usage)
{
    return vertices != nullptr && vertices->HasElement(usage, 0);
}

// Texture coordinates and colours are read from the vertex data of a geometry's first effect,
// apart from the positions and normals in its own vertices. Null when there is no effect or the
// effect has no such data.
VertexInterface* EffectData(const LockableGeometry& geometry)
{
    const LockableEffect* effect = geometry.GetEffects().GetQuantity() > 0 ? geometry.GetEffect(0) : nullptr;
    return effect != nullptr ? effect->GetVertexData() : nullptr;
}

// A geometry without vertices counts as 0, so it takes no room in the merged buffer and shifts
// nothing behind it.
int32_t VertexCount(const LockableGeometry& geometry)
{
    return geometry.GetVertices() != nullptr ? geometry.GetVertices()->GetVertexQuantity() : 0;
}

int32_t IndexCount(const LockableGeometry& geometry)
{
    return geometry.GetIndices() != nullptr ? geometry.GetIndices()->GetIndexQuantity() : 0;
}

// Copies one element of count vertices unchanged, when both sides have it
// with the same type.
void CopyElement(VertexInterface* source, VertexInterface* target, int32_t usage, int32_t base, int32_t count)
{
    // Null is accepted on both sides so that callers can pass the answer of EffectData untested.
    if (source == nullptr || target == nullptr || count <= 0)
        return;
    VertexAccess* from = source->GetVertexAccess(VertexInterface::READ, usage, 0, 0, count, true);
    VertexAccess* to = from != nullptr ? target->GetVertexAccess(VertexInterface::WRITE, usage, 0, base, count, true)
                                       : nullptr;
    // If either side lacks the element or the types differ, nothing is converted and the target
    // range stays as it was.
    if (to != nullptr && to->GetType() == from->GetType())
        to->LoadFromOffset(*from, 0, count);
    target->ReleaseVertexAccess(to);
    source->ReleaseVertexAccess(from);
}

} // namespace

EcoMesh::EcoMesh() : EcoMesh(false, false) {}

// Animation applies to billboards only: asking for it without billboard gives a mesh that is not
// animated.
EcoMesh::EcoMesh(bool billboard, bool animated)
    : mInstances(0, 1), mDirty(false), mBillboard(billboard), mAnimated(billboard && animated)
{
}

EcoMesh::~EcoMesh() = default;

void EcoMesh::AddInstance(LockableGeometry* geometry, const Transform& transform)
{
    if (geometry == nullptr)
        return;
    // The shared pointer is needed beyond GenerateInstances, because FaceCamera and
    // AnimateTextureCoordinates go on reading the source geometry.
    mInstances.Append(EcoMeshInstance{Ptr<LockableGeometry>(geometry), transform});
    mDirty = true;
}

void EcoMesh::GenerateInstances()
{
    if (mInstances.GetQuantity() == 0)
        return;
    // 64-bit sums, so that adding many 32-bit counts cannot wrap before the limits are tested
    // below.
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    bool normals = false;
    bool coordinates = false;
    bool colors = false;
    for (const EcoMeshInstance& instance : mInstances) {
        vertexTotal += VertexCount(*instance.Geometry);
        indexTotal += IndexCount(*instance.Geometry);
        // One instance with an element is enough for the merged mesh to declare it; CopyElement
        // passes over the instances that lack it.
        normals = normals || HasElement(instance.Geometry->GetVertices(), VD::USAGE_NORMAL);
        coordinates = coordinates || HasElement(EffectData(*instance.Geometry), VD::USAGE_TEXCOORD);
        colors = colors || HasElement(EffectData(*instance.Geometry), VD::USAGE_COLOR);
    }
    if (vertexTotal > MAX_SHORT_INDEX_VERTICES)
        LogError("EcoMesh::GenerateInstances: Instance %s with %d vertices does not fit 16-bit index buffers.",
                 GetName().GetText(), static_cast<int32_t>(std::min<int64_t>(vertexTotal, INT32_MAX)));
    // Counts past 32 bits cannot be addressed by any index buffer.
    if (vertexTotal == 0 || vertexTotal > INT32_MAX || indexTotal > INT32_MAX)
        return;
    const int32_t vertexCount = static_cast<int32_t>(vertexTotal);
    const int32_t indexCount = static_cast<int32_t>(indexTotal);

    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    // FaceCamera rewrites the positions on each draw of a billboard mesh, hence the streaming
    // hint; otherwise they are written once, by WriteInstance.
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, mBillboard ? VD::HINT_STREAMING : VD::HINT_STATIC);
    if (normals)
        declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0,
                                mAnimated ? VD::HINT_DYNAMIC_WRITE : VD::HINT_STATIC);
    SetVertexInterface(new VertexInterface(declaration.Get(), vertexCount));
    SetIndexInterface(new IndexInterface(2, indexCount));

    Ptr<VertexDeclaration> effectDeclaration(new VertexDeclaration());
    if (coordinates)
        effectDeclaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0,
                                      mAnimated ? VD::HINT_STREAMING : VD::HINT_STATIC);
    if (colors)
        effectDeclaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0,
                                      mAnimated ? VD::HINT_DYNAMIC_WRITE : VD::HINT_STATIC);
    // Without this a second call would put another effect beside the one from the call before.
    RemoveAllEffects();
    // Textures and shader are taken from the first instance alone, so the instances are expected
    // to share them. EcoGrid::MergeCell prepares this by grouping on first texture and shader
    // name.
    const LockableEffect* firstEffect = mInstances[0].Geometry->GetEffects().GetQuantity() > 0
                                            ? mInstances[0].Geometry->GetEffect(0)
                                            : nullptr;
    Ptr<LockableEffect> effect;
    // Three cases: with coordinates or colours the effect carries vertex data as long as the
    // mesh's own; with neither, it exists only to pass on the first instance's textures and
    // shader; and if that instance has no effect either, the mesh gets none.
    if (coordinates || colors)
        effect = new LockableEffect(new VertexInterface(effectDeclaration.Get(), vertexCount), nullptr);
    else if (firstEffect != nullptr)
        effect = new LockableEffect(nullptr, nullptr);

    int32_t vertexBase = 0;
    int32_t indexBase = 0;
    for (const EcoMeshInstance& instance : mInstances) {
        // With two instances of 4 vertices and 6 indices each, the second is written from vertex 4
        // and index 6.
        WriteInstance(instance, vertexBase, indexBase, normals, effect.Get());
        vertexBase += VertexCount(*instance.Geometry);
        indexBase += IndexCount(*instance.Geometry);
    }
    if (effect != nullptr) {
        if (firstEffect != nullptr) {
            for (int32_t t = 0; t < firstEffect->GetTextureQuantity(); ++t)
                effect->AppendTexture(firstEffect->GetTexture(t));
            effect->SetShaderDef(firstEffect->GetShaderDef());
        }
        AttachEffect(effect.Get());
    }
    // The bound is computed from the vertices, so it has to wait until every instance is written.
    UpdateModelBound();
    mDirty = false;
}

void EcoMesh::WriteInstance(const EcoMeshInstance& instance, int32_t vertexBase, int32_t indexBase,
                            bool copyNormals, LockableEffect* effect)
{
    LockableGeometry& source = *instance.Geometry;
    const int32_t count = VertexCount(source);
    const int32_t indices = IndexCount(source);
    if (indices > 0) {
        VertexAccess* from = source.GetIndices()->GetIndexAccess(IndexInterface::READ, 0, indices, true);
        VertexAccess* to = GetIndices()->GetIndexAccess(IndexInterface::WRITE, indexBase, indices, true);
        if (from != nullptr && to != nullptr) {
            // The accesses may cover fewer entries than asked for; the smallest of the three
            // counts keeps the loop inside both.
            const int32_t copied = std::min({indices, from->GetQuantity(), to->GetQuantity()});
            for (int32_t j = 0; j < copied; ++j)
                WriteIndexValue(*to, j, ReadIndexValue(*from, j) + static_cast<uint32_t>(vertexBase));
        }
        GetIndices()->ReleaseIndexAccess(to);
        source.GetIndices()->ReleaseIndexAccess(from);
    }
    // Also protects the lines below from a source without a vertex buffer, for which VertexCount
    // answers 0.
    if (count <= 0)
        return;
    VertexAccess* from = source.GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, 0,
                                                               count, true);
    VertexAccess* to = GetVertices()->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, vertexBase,
                                                      count, true);
    // Sources may store three or four floats per position; the fourth is ignored, as the merged
    // buffer holds three.
    if (from != nullptr && to != nullptr &&
        (from->GetType() == VD::TYPE_FLOAT3 || from->GetType() == VD::TYPE_FLOAT4)) {
        const int32_t copied = std::min({count, from->GetQuantity(), to->GetQuantity()});
        for (int32_t v = 0; v < copied; ++v) {
            const float* p = from->Get<float>(v);
            // The instance's transform is worked into the vertices, since the merged mesh has a
            // single transform for all its instances.
            const Vector3f moved = instance.Transform.ApplyForward(Vector3f(p[0], p[1], p[2]));
            float* q = to->Get<float>(v);
            q[0] = moved.x;
            q[1] = moved.y;
            q[2] = moved.z;
        }
    }
    GetVertices()->ReleaseVertexAccess(to);
    source.GetVertices()->ReleaseVertexAccess(from);
    if (copyNormals)
        CopyElement(source.GetVertices(), GetVertices(), VD::USAGE_NORMAL, vertexBase, count);
    if (effect != nullptr) {
        CopyElement(EffectData(source), effect->GetVertexData(), VD::USAGE_TEXCOORD, vertexBase, count);
        CopyElement(EffectData(source), effect->GetVertexData(), VD::USAGE_COLOR, vertexBase, count);
    }
}

void EcoMesh::FaceCamera(const Camera& camera)
{
    VertexInterface* vertices = GetVertices();
    if (vertices == nullptr)
        return;
    // A direction: only the linear part of the world transform applies.
    const Vector3f direction = GetWorld().ApplyInverseVector(camera.GetWorld().GetMatrix().GetColumn(2));
    // The turn about the y axis that brings +z onto the direction. Its y part is left out, so
    // billboards stay upright when the camera looks up or down.
    const float angle = std::atan2(direction.x, direction.z);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    int32_t vertexBase = 0;
    for (const EcoMeshInstance& instance : mInstances) {
        LockableGeometry& source = *instance.Geometry;
        const int32_t count = VertexCount(source);
        VertexAccess* from =
            count > 0 ? source.GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, 0,
                                                              count, true)
                      : nullptr;
        VertexAccess* to = from != nullptr ? vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION,
                                                                       0, vertexBase, count, true)
                                           : nullptr;
        if (to != nullptr && (from->GetType() == VD::TYPE_FLOAT3 || from->GetType() == VD::TYPE_FLOAT4)) {
            // Only the translation is used: the camera's angle replaces the rotation that
            // WriteInstance applied.
            const Vector3f& offset = instance.Transform.GetTranslate();
            const int32_t copied = std::min({count, from->GetQuantity(), to->GetQuantity()});
            for (int32_t v = 0; v < copied; ++v) {
                // Read from the source and not from the merged buffer, so turns do not add up from
                // one draw to the next.
                const float* p = from->Get<float>(v);
                float* q = to->Get<float>(v);
                // For a direction of (1, 0, 0) the angle is 90 degrees, so c = 0 and s = 1, and
                // the point (0, 0, 1) moves to (1, 0, 0) before the offset is added.
                q[0] = p[0] * c + p[2] * s + offset.x;
                q[1] = p[1] + offset.y;
                q[2] = -p[0] * s + p[2] * c + offset.z;
            }
        }
        vertices->ReleaseVertexAccess(to);
        if (from != nullptr)
            source.GetVertices()->ReleaseVertexAccess(from);
        // Advances even when the instance was skipped, so that the following ones still find their
        // own vertices.
        vertexBase += count;
    }
}

bool EcoMesh::AnimateTextureCoordinates(double time)
{
    LockableEffect* effect = GetEffects().GetQuantity() > 0 ? GetEffect(0) : nullptr;
    VertexInterface* merged = effect != nullptr ? effect->GetVertexData() : nullptr;
    // Covers a mesh not generated yet and one whose sources had no texture coordinates.
    if (merged == nullptr || !merged->HasElement(VD::USAGE_TEXCOORD, 0))
        return false;
    bool changed = false;
    int32_t vertexBase = 0;
    for (const EcoMeshInstance& instance : mInstances) {
        LockableGeometry& source = *instance.Geometry;
        const int32_t count = VertexCount(source);
        // An instance with several controllers is logged and keeps the coordinates it has; the
        // others are still animated.
        if (source.GetControllerQuantity() > 1) {
            LogError("Animated billboard '%s' has more than one controller", source.GetName().GetText());
        } else if (source.GetControllerQuantity() == 1) {
            Controller* controller = source.GetController(0);
            // Sources merged by EcoGrid have been detached from their cell, so their controllers
            // are driven from here. The type is tested before Update is called, and coordinates
            // are copied only when Update answers true, which saves writing to the buffer for
            // instances whose picture did not change.
            if (controller != nullptr && controller->IsDerived(EcoAnimatedBillboardsController::TYPE) &&
                controller->Update(time)) {
                CopyElement(EffectData(source), merged, VD::USAGE_TEXCOORD, vertexBase, count);
                changed = true;
            }
        }
        vertexBase += count;
    }
    return changed;
}

void EcoMesh::UpdateWorldData(double appTime)
{
    if (mAnimated)
        AnimateTextureCoordinates(appTime);
    LMesh::UpdateWorldData(appTime);
}

void EcoMesh::Draw(Renderer* renderer, bool noCull)
{
    // Done at draw time because the angle depends on the camera in use: a mesh drawn for two
    // cameras is turned anew for each. It has to precede the base class's Draw, which would
    // otherwise show the angle of the previous draw. Without a renderer or camera the vertices
    // keep their last state.
    if (mBillboard && renderer != nullptr && renderer->GetCamera() != nullptr)
        FaceCamera(*renderer->GetCamera());
    LMesh::Draw(renderer, noCull);
}

} // namespace Ro3
