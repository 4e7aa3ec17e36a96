/*
 * Builds the full index list once, in the constructor, then rewrites positions and colours for the
 * current camera at each rebuild. UpdateInstances takes its order from SortInstances, drops
 * instances behind the camera, packs the rest one after another and notes in mDrawn which instance
 * went into which copy. WriteColors follows that list, so it has to run after the positions are
 * done. The index count is then cut to the copies written. The source is not part of the stored
 * record, so a loaded mesh draws nothing.
 */
#include "scene/generated/GeomInstanceMesh.h"

#include "core/objects/Stream.h"
#include "render/Renderer.h"
#include "scene/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GeomInstanceMesh, "Ro3.GeomInstanceMesh", InstanceMesh);
RO3_REGISTER_FACTORY(GeomInstanceMesh);

namespace {

using VD = VertexDeclaration;

} // namespace

GeomInstanceMesh::GeomInstanceMesh() : mSway(false), mVerticesPerInstance(0), mIndicesPerInstance(0), mDrawnQuantity(0)
{
}

GeomInstanceMesh::GeomInstanceMesh(LMesh* source, int32_t count)
    : InstanceMesh(count), mSway(false), mVerticesPerInstance(0), mIndicesPerInstance(0), mDrawnQuantity(0)
{
    // The base has clamped the count to 0..MAX_INSTANCES; the raw argument could be negative or
    // too large for the arrays and buffers sized below.
    count = mMaxQuantity;
    mSizes = FilledArray<FloatArray>(count, 1.0f);
    mFrames = FilledArray<IntArray>(count, int32_t(0));
    mMotionVectors = FilledArray<Vector3fArray>(count, Vector3f(0.0f, 0.0f, 0.0f));
    mSource = source;
    VertexInterface* sourceVertices = source != nullptr ? source->GetVertices() : nullptr;
    IndexInterface* sourceIndices = source != nullptr ? source->GetIndices() : nullptr;
    if (sourceVertices != nullptr && sourceIndices != nullptr) {
        mVerticesPerInstance = sourceVertices->GetVertexQuantity();
        mIndicesPerInstance = sourceIndices->GetIndexQuantity();
    }
    // Counts whose buffers would pass the 32-bit range give an empty mesh.
    const int64_t vertexTotal = static_cast<int64_t>(mVerticesPerInstance) * count;
    // Both products are formed in 64 bits so the test sees the true total. At the full 1048576
    // instances a source of 256 vertices gives exactly 1 << 28 and passes; 257 does not.
    const int64_t indexTotal = static_cast<int64_t>(mIndicesPerInstance) * count;
    if (vertexTotal > (1 << 28) || indexTotal > (1 << 28)) {
        mVerticesPerInstance = 0;
        mIndicesPerInstance = 0;
    }
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING);
    declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_STREAMING);
    SetVertexInterface(new VertexInterface(declaration.Get(), mVerticesPerInstance * count));
    SetIndexInterface(new IndexInterface(IndexBuffer::HINT_STATIC, mIndicesPerInstance * count));
    // Past this point both source interfaces exist, because the index count is set above only when
    // neither is null.
    if (mIndicesPerInstance == 0)
        return;
    VertexAccess* from = sourceIndices->GetIndexAccess(IndexInterface::READ, false);
    VertexAccess* to = GetIndices()->GetIndexAccess(IndexInterface::WRITE, false);
    if (from != nullptr && to != nullptr) {
        for (int32_t i = 0; i < mIndicesPerInstance; ++i) {
            // Source indices may be 16 or 32 bits wide; the copies are written as 32 bits, since
            // the shifted values can pass 65535.
            const int32_t index = from->GetType() == VD::TYPE_SHORT1 ? *from->Get<uint16_t>(i) : *from->Get<int32_t>(i);
            // An index outside the source would reach into another copy.
            const int32_t held = index >= 0 && index < mVerticesPerInstance ? index : 0;
            // Copy k owns its own block of vertices, so its indices shift by k blocks. With 4
            // vertices and 6 indices per instance, source index 2 at i = 5 becomes 14 in slot 23
            // for k = 3.
            for (int32_t k = 0; k < count; ++k)
                *to->Get<int32_t>(k * mIndicesPerInstance + i) = held + k * mVerticesPerInstance;
        }
    }
    if (from != nullptr)
        sourceIndices->ReleaseIndexAccess(from);
    if (to != nullptr)
        GetIndices()->ReleaseIndexAccess(to);
}

GeomInstanceMesh::~GeomInstanceMesh() = default;

void GeomInstanceMesh::UpdateInstances(Camera* camera)
{
    if (camera == nullptr || GetVertices() == nullptr || GetIndices() == nullptr)
        return;
    SortInstances(camera);
    mDrawn.clear();
    mDrawnQuantity = 0;
    VertexInterface* vertices = GetVertices();
    VertexInterface* sourceVertices =
        mSource && mVerticesPerInstance > 0 ? mSource->GetVertices() : nullptr;
    VertexAccess* to = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    VertexAccess* from = sourceVertices != nullptr
                             ? sourceVertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, false)
                             : nullptr;
    // Either access may have been obtained without the other, so each is released on its own
    // before leaving.
    if (to == nullptr || from == nullptr || from->GetQuantity() < mVerticesPerInstance ||
        GetInstanceArrayQuantity() == 0) {
        if (to != nullptr)
            vertices->ReleaseVertexAccess(to);
        if (from != nullptr)
            sourceVertices->ReleaseVertexAccess(from);
        // With no indices nothing is drawn, instead of the copies left from the last rebuild.
        GetIndices()->SetIndexQuantity(0);
        return;
    }
    const int32_t slots = mVerticesPerInstance > 0 ? to->GetQuantity() / mVerticesPerInstance : 0;
    // Held to the active count, to the copies the vertex buffer has room for (400 vertices at 4
    // each make 100) and to the sorted list.
    const int32_t count = std::min({mActiveQuantity, slots, static_cast<int32_t>(mSortedIndices.size())});
    const int32_t readable = GetInstanceArrayQuantity();
    // Grows but does not shrink: after the active count drops, flags past it keep their old
    // values.
    mHidden.resize(std::max(mHidden.size(), mSortedIndices.size()), 0);
    const Vector3f* positions = GetPositions()->GetData();
    const Vector3f origin = GetWorld().GetTranslate();
    const Vector3f eye = camera->GetWorld().GetTranslate();
    const Vector3f view = camera->GetWorldDirection();
    const float time = static_cast<float>(mTime);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = mSortedIndices[static_cast<size_t>(i)];
        if (j >= readable)
            continue;
        const Vector3f m = positions[j] - origin;
        // A negative projection on the view direction means the point lies behind the eye; a point
        // level with the eye gives 0 and is kept.
        if (view.Dot(m - eye) < 0.0f) {
            mHidden[static_cast<size_t>(j)] = 1;
            continue;
        }
        mHidden[static_cast<size_t>(j)] = 0;
        // Counted from the copies drawn, not from i, so skipped instances leave no gap: with 4
        // vertices each, the third drawn copy fills vertices 8 to 11.
        const int32_t base = mDrawnQuantity * mVerticesPerInstance;
        for (int32_t v = 0; v < mVerticesPerInstance; ++v) {
            Vector3f vertex;
            std::memcpy(&vertex.x, from->GetElement(v), sizeof(float) * 3);
            Vector3f moved = vertex + positions[j];
            // The swing grows with the vertex's height in the source: at y = 0 it stays put, at y
            // = 2 it moves by up to 0.6 along x and z. Using the moved position as phase keeps
            // neighbouring copies out of step.
            if (mSway) {
                const float x = moved.x;
                const float y = moved.y;
                const float z = moved.z;
                moved.x = x + std::sin(time + x) * vertex.y * 0.3f;
                moved.z = z + std::sin(time * 0.3f + y) * vertex.y * 0.3f;
            }
            std::memcpy(to->GetElement(base + v), &moved.x, sizeof(float) * 3);
        }
        mDrawn.push_back(j);
        ++mDrawnQuantity;
    }
    // Both accesses go back before WriteColors takes its own access to the same vertex interface.
    sourceVertices->ReleaseVertexAccess(from);
    vertices->ReleaseVertexAccess(to);
    WriteColors(camera);
    // Copy k's indices refer to vertex block k, so a prefix of the static list matches the packed
    // copies: 3 drawn at 6 indices each gives 18.
    GetIndices()->SetIndexQuantity(mIndicesPerInstance * mDrawnQuantity);
    mPreviousCamera = camera->GetWorld();
}

// Gives all vertices of a copy one colour. The instances in mDrawn passed the array bound check in
// UpdateInstances, so they can be read here without another.
void GeomInstanceMesh::WriteColors(Camera* camera)
{
    VertexAccess* access = GetVertices()->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, false);
    if (access == nullptr)
        return;
    const Vector3f eye = camera->GetWorldLocation();
    const Vector3f* positions = GetPositions()->GetData();
    for (int32_t k = 0; k < mDrawnQuantity; ++k) {
        const int32_t j = mDrawn[static_cast<size_t>(k)];
        const float dist = (eye - positions[j]).Length();
        // Without the near fade, only the far distances lower the opacity, and the colour is not
        // multiplied by it.
        const uint32_t packed = Renderer::PackColorForRenderer(ComputeColor(j, dist, false));
        for (int32_t v = 0; v < mVerticesPerInstance; ++v)
            *access->Get<uint32_t>(k * mVerticesPerInstance + v) = packed;
    }
    GetVertices()->ReleaseVertexAccess(access);
}

void GeomInstanceMesh::Load(Stream& stream, StreamLink& link)
{
    InstanceMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // mTail is kept so that Save can write the same values back; drawing does not use it.
    LoadTail(stream, link, mTail);
}

void GeomInstanceMesh::Link(Stream& stream, StreamLink& link)
{
    InstanceMesh::Link(stream, link);
    // The tail's references come after the base's four, in the order Load queued them.
    LinkTail(stream, link);
}

bool GeomInstanceMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!InstanceMesh::Register(stream, owner, referenceText))
        return false;
    RegisterTail(stream, referenceText);
    return true;
}

void GeomInstanceMesh::Save(Stream& stream)
{
    InstanceMesh::Save(stream);
    SaveTail(stream, mTail);
}

int32_t GeomInstanceMesh::GetMemoryUsed() const { return InstanceMesh::GetMemoryUsed() + 128; }

int32_t GeomInstanceMesh::GetDiskUsed(const Stream& stream) const
{
    // The 37 bytes are six 4-byte values, one byte for the flag and three 4-byte references.
    return InstanceMesh::GetDiskUsed(stream) + TAIL_DISK_BYTES;
}

} // namespace Ro3
