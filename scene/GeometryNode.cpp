/*
 * Draws the plain triangle meshes below a node as combined meshes, so that meshes with matching
 * textures and states share a draw. A draw walks the subtree and files the visible meshes in
 * batches, then refills the batches' buffers with world-space vertices, and last draws the
 * batches. Batches live on between draws: a frame stamp tells which members were seen this time, a
 * running sequence number gives their order, and mPlaces maps a mesh to its batch and member
 * index. Other drawable objects draw themselves during the walk, before the batches.
 */
#include "scene/GeometryNode.h"

#include "core/system/Log.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/states/AlphaState.h"
#include "render/states/FogState.h"
#include "render/states/MaterialState.h"
#include "render/textures/LTexture.h"
#include "scene/Camera.h"
#include "scene/SceneUtils.h"
#include "scene/StateStack.h"
#include "scene/geometry/IndexValues.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GeometryNode, "Ro3.GeometryNode", Node);
RO3_REGISTER_FACTORY(GeometryNode);

namespace {

using VD = VertexDeclaration;

// Compares only what takes effect: blend factors count only while blending is on, the test
// function and reference only while the test is on. Two states with both switched off are equal
// whatever their other fields hold. A missing state equals only another missing state.
bool SameAlpha(const GlobalState* a, const GlobalState* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const auto& first = static_cast<const AlphaState&>(*a);
    const auto& second = static_cast<const AlphaState&>(*b);
    if (first.BlendEnabled != second.BlendEnabled || first.TestEnabled != second.TestEnabled)
        return false;
    if (first.BlendEnabled && (first.SrcBlend != second.SrcBlend || first.DstBlend != second.DstBlend))
        return false;
    return !first.TestEnabled || (first.Test == second.Test && first.Reference == second.Reference);
}

// Two disabled fogs are equal whatever their ranges and colours; otherwise every field listed here
// must match exactly.
bool SameFog(const GlobalState* a, const GlobalState* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const auto& first = static_cast<const FogState&>(*a);
    const auto& second = static_cast<const FogState&>(*b);
    if (!first.Enabled && !second.Enabled)
        return true;
    return first.Enabled == second.Enabled && first.Start == second.Start && first.End == second.End &&
           first.Density == second.Density && first.Color == second.Color &&
           first.DensityFunction == second.DensityFunction && first.ApplyFunction == second.ApplyFunction;
}

// A mesh without the array counts as zero, so the totals and copies below need no separate case
// for it.
int32_t VertexCountOf(const TriMesh& mesh) { return mesh.GetVertices() != nullptr ? mesh.GetVertices()->GetQuantity() : 0; }
int32_t IndexCountOf(const TriMesh& mesh) { return mesh.GetIndices() != nullptr ? mesh.GetIndices()->GetQuantity() : 0; }

} // namespace

GeometryNode::GeometryNode() : GeometryNode(DEFAULT_MAX_VERTICES, DEFAULT_MAX_INDICES, false, 1, 1) {}

GeometryNode::GeometryNode(int32_t maxVertices, int32_t maxIndices, bool forceVertexColor, int32_t childQuantity,
                           int32_t childGrowBy)
    : Node(childQuantity, childGrowBy), mSequence(0), mFrameStamp(0), mMaxVertices(maxVertices), mMaxIndices(maxIndices),
      mForceVertexColor(forceVertexColor), mCurrentRenderer(nullptr)
{
    mBatches.reserve(20);
}

GeometryNode::~GeometryNode() = default;

// An attached effect takes precedence over the mesh's list, of which only the first entry is used.
// The result is null when the mesh has neither.
Effect* GeometryNode::GetBatchEffect(const Spatial& mesh)
{
    if (Effect* attached = mesh.GetAttachedEffect())
        return attached;
    return mesh.GetEffectQuantity() > 0 ? mesh.GetEffect(0) : nullptr;
}

void GeometryNode::Draw(Renderer* renderer, bool noCull)
{
    // Advancing the stamp makes all present members stale; Collect renews those it meets, and
    // Rebuild drops the rest.
    ++mFrameStamp;
    mCurrentRenderer = renderer;
    if (renderer == nullptr)
        return;
    if (GetAttachedEffect() != nullptr) {
        LogError("GeometryNode::Draw(): This codepath should not be reached.");
        renderer->AddDeferredGeometry(this);
        return;
    }
    Collect(*renderer, noCull);
    // Erasing moves the next batch into slot i, so the index advances only when the batch is kept.
    for (size_t i = 0; i < mBatches.size();) {
        if (Rebuild(mBatches[i]))
            ++i;
        else
            mBatches.erase(mBatches.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Erased batches and dropped or reordered members shift the indices, so the map is built anew.
    // It stays valid through the next Collect, which only appends to the batches and their
    // members. The raw pointers used as keys are kept alive by the members' own references.
    mPlaces.clear();
    for (size_t b = 0; b < mBatches.size(); ++b)
        for (size_t m = 0; m < mBatches[b].Members.size(); ++m)
            mPlaces[mBatches[b].Members[m].Mesh.Get()] = Place{b, m};
    for (Batch& batch : mBatches)
        batch.Mesh->Draw(renderer, noCull);
}

// Walks the subtree depth first, starting with this node itself. If this node is culled, no member
// gets a new stamp, and the rebuild that follows removes every batch.
void GeometryNode::Collect(Renderer& renderer, bool noCull)
{
    Camera* camera = renderer.GetCamera();
    // A growable stack: a subtree of any width is walked whole.
    std::vector<Spatial*> stack;
    stack.reserve(64);
    stack.push_back(this);
    while (!stack.empty()) {
        Spatial* element = stack.back();
        stack.pop_back();
        if (element->GetForceCull())
            continue;
        // The plane state is put back after each element, so what one test does to it does not
        // reach the next element. Children are therefore tested with the state the walk began
        // with, not one narrowed by their parent.
        const uint32_t planeState = camera != nullptr ? camera->GetPlaneState() : 0;
        if (camera != nullptr && !element->GetNoCull() && camera->Culled(*element->GetWorldBound())) {
            camera->SetPlaneState(planeState);
            continue;
        }
        if (element->GetControllerQuantity() > 0)
            element->NotifyControllersVisible(camera);
        if (element->IsDerived(Node::TYPE)) {
            auto* node = static_cast<Node*>(element);
            // Pushed last to first, so that the stack hands the children out in index order. A
            // nested GeometryNode is walked like any other node, and its meshes join this node's
            // batches instead of its own.
            for (int32_t i = node->GetQuantity() - 1; i >= 0; --i) {
                Spatial* child = node->GetChild(i);
                if (child == nullptr)
                    continue;
                // An empty node has nothing to draw and is skipped before any bound test or
                // controller notice.
                if (child->IsDerived(Node::TYPE) && static_cast<Node*>(child)->GetUsedQuantity() == 0)
                    continue;
                stack.push_back(child);
            }
        } else if (element->GetType().IsExactly(TriMesh::TYPE)) {
            // Only the exact TriMesh type is combined; an object of a derived class takes the
            // branch below and draws itself.
            AddToBatch(static_cast<TriMesh&>(*element));
        } else if (!element->IsDerived(GeometryNode::TYPE)) {
            element->Draw(&renderer, noCull);
        }
        if (camera != nullptr)
            camera->SetPlaneState(planeState);
    }
}

// Decides whether a mesh can share a batch: the same texture objects in the same order, the same
// number of UV sets, the same kinds of colour array, and equal alpha and fog. The comparison uses
// the batch's source effect because the combined effect holds newly made textures, whose pointers
// would never match. A mesh without an effect, or a batch whose mesh could not be made, suits
// nothing.
bool GeometryNode::Suits(const Batch& batch, TriMesh& mesh) const
{
    const Effect* mine = GetBatchEffect(mesh);
    const Effect* theirs = batch.SourceEffect.Get();
    if (mine == nullptr || theirs == nullptr || !batch.Mesh)
        return false;
    if (mine->GetTextureQuantity() != theirs->GetTextureQuantity())
        return false;
    for (int32_t i = 0; i < mine->GetTextureQuantity(); ++i)
        if (mine->GetTexture(i) != theirs->GetTexture(i))
            return false;
    if (mine->GetUVQuantity() != theirs->GetUVQuantity())
        return false;
    if ((mine->GetColorRGBs() != nullptr) != (theirs->GetColorRGBs() != nullptr) ||
        (mine->GetColorRGBAs() != nullptr) != (theirs->GetColorRGBAs() != nullptr))
        return false;
    return SameAlpha(mesh.GetState(GlobalState::ALPHA), batch.Mesh->GetState(GlobalState::ALPHA)) &&
           SameFog(mesh.GetState(GlobalState::FOG), batch.Mesh->GetState(GlobalState::FOG));
}

// Tries the mesh's batch from the last draw first, then the first batch that suits, and makes a
// new one only when none does. The usual case of an unchanged mesh thus costs one lookup and one
// comparison.
void GeometryNode::AddToBatch(TriMesh& mesh)
{
    const auto found = mPlaces.find(&mesh);
    if (found != mPlaces.end()) {
        Batch& batch = mBatches[found->second.batch];
        Member& member = batch.Members[found->second.member];
        if (Suits(batch, mesh)) {
            member.Stamp = mFrameStamp;
            // A fresh number on every sighting makes the order within a batch follow this draw's
            // walk, not the order in which the members once joined.
            member.Sequence = ++mSequence;
            return;
        }
        // It leaves that batch: the rebuild drops a member not seen this draw.
        member.Stamp = mFrameStamp - 1;
        mPlaces.erase(found);
    }
    for (size_t b = 0; b < mBatches.size(); ++b) {
        if (Suits(mBatches[b], mesh)) {
            mBatches[b].Members.push_back(Member{mFrameStamp, Ptr<TriMesh>(&mesh), ++mSequence});
            mPlaces[&mesh] = Place{b, mBatches[b].Members.size() - 1};
            return;
        }
    }
    Batch batch;
    batch.SourceEffect = GetBatchEffect(mesh);
    batch.HasNormals = mesh.GetNormals() != nullptr;
    // When this fails, the batch is still appended but has no mesh. Suits then refuses it, and
    // Rebuild returns false, so it is gone before the batches are drawn.
    if (MakeBatch(mesh, batch)) {
        batch.Mesh->Bind(mCurrentRenderer, nullptr);
        batch.Members.push_back(Member{mFrameStamp, Ptr<TriMesh>(&mesh), ++mSequence});
        // The batch is appended only below, so its index is the present size, and this mesh is its
        // member 0.
        mPlaces[&mesh] = Place{mBatches.size(), 0};
    }
    mBatches.push_back(std::move(batch));
}

// Builds an effect with writable vertex data for a whole batch. It returns null when the texture
// and UV counts differ or when there would be no vertex element at all, as for an effect without
// UVs and colours while vertex colour is not forced.
Ptr<LockableEffect> GeometryNode::MakeCombinedEffect(const Effect& effect)
{
    if (effect.GetTextureQuantity() != effect.GetUVQuantity()) {
        LogError("GeometryNode::CreateCombinedEffect(): Effect '%s' has %d Textures and %d UVs. Ignoring Effect.",
                 effect.GetName().GetText(), effect.GetTextureQuantity(), effect.GetUVQuantity());
        return Ptr<LockableEffect>();
    }
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    for (int32_t i = 0; i < effect.GetUVQuantity(); ++i)
        declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, i, VD::HINT_STREAMING);
    // RGB, RGBA and forced material colours all end up in one packed colour element, which
    // FillEffectData fills.
    if (effect.GetColorRGBs() != nullptr || effect.GetColorRGBAs() != nullptr || mForceVertexColor)
        declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_STREAMING);
    if (declaration->GetElementQuantity() == 0)
        return Ptr<LockableEffect>();
    // Room for the node's maximum is reserved at once, and the quantity starts at zero; Rebuild
    // sets it for each draw to match the positions.
    Ptr<VertexInterface> data(new VertexInterface(declaration.Get(), mMaxVertices));
    data->SetVertexQuantity(0);
    Ptr<LockableEffect> combined(new LockableEffect(data.Get(), nullptr));
    combined->SetName(effect.GetName());
    for (int32_t i = 0; i < effect.GetTextureQuantity(); ++i) {
        const Texture* texture = effect.GetTexture(i);
        Ptr<LTexture> converted(new LTexture(texture));
        combined->AppendTexture(converted.Get());
    }
    return combined;
}

// Creates the combined mesh with buffers of the node's full capacity but no contents yet. The
// limits are checked here against the one mesh that starts the batch: with a maximum of 1000
// vertices, 1000 pass and 1001 are refused. Later members are measured in Rebuild.
bool GeometryNode::MakeBatch(TriMesh& mesh, Batch& batch)
{
    const int32_t vertexCount = VertexCountOf(mesh);
    const int32_t indexCount = IndexCountOf(mesh);
    if (vertexCount > mMaxVertices) {
        LogError("GeometryNode '%s' was initialized to hold a maximum of %d Vertices. Geometry '%s' has %d Vertices. "
                 "Please increase the GeometryNode's value.",
                 GetName().GetText(), mMaxVertices, mesh.GetName().GetText(), vertexCount);
        return false;
    }
    if (indexCount > mMaxIndices) {
        LogError("GeometryNode '%s' was initialized to hold a maximum of %d Indices. Geometry '%s' has %d Indices. "
                 "Please increase the GeometryNode's value.",
                 GetName().GetText(), mMaxIndices, mesh.GetName().GetText(), indexCount);
        return false;
    }
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING,
                            mesh.GetVertices() != nullptr ? mesh.GetVertices()->GetName() : String());
    if (mesh.GetNormals() != nullptr)
        declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING, mesh.GetNormals()->GetName());
    Ptr<VertexInterface> vertices(new VertexInterface(declaration.Get(), mMaxVertices));
    Ptr<IndexInterface> indices(new IndexInterface(IndexBuffer::HINT_DYNAMIC_WRITE, mMaxIndices));
    vertices->SetVertexQuantity(0);
    indices->SetIndexQuantity(0);
    Ptr<LMesh> combined(new LMesh(indices.Get(), vertices.Get()));
    combined->SetName(mesh.GetName());
    if (batch.SourceEffect) {
        if (Ptr<LockableEffect> effect = MakeCombinedEffect(*batch.SourceEffect))
            combined->AttachEffect(effect.Get());
    }
    combined->UpdateRS();
    // The members' own effective states, so that the combined mesh draws as they would.
    GlobalStateStack stacks[GlobalState::MAX_STATE_TYPE];
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type)
        if (GlobalState* state = mesh.GetState(type))
            stacks[type].Push(state);
    // Suits later compares a mesh's alpha and fog with the states that the combined mesh receives
    // here.
    combined->UpdateState(stacks, nullptr);
    batch.Mesh = combined;
    return true;
}

// Writes one member's UVs and colours into the slice of the effect's vertex data that starts at
// vertexOffset. Rebuild passes the offset used for the positions, so both buffers describe the
// same vertex at the same index.
void GeometryNode::FillEffectData(Batch& batch, const Member& member, int32_t vertexOffset, int32_t count)
{
    LockableEffect* combined = batch.Mesh->GetActiveEffect();
    if (combined == nullptr)
        combined = batch.Mesh->GetEffect(0);
    const Effect* effect = GetBatchEffect(*member.Mesh);
    if (combined == nullptr || combined->GetVertexData() == nullptr || effect == nullptr || count <= 0)
        return;
    VertexInterface& data = *combined->GetVertexData();
    const VertexDeclaration* declaration = data.GetDeclaration();
    for (int32_t e = 0; e < declaration->GetElementQuantity(); ++e) {
        const int32_t usage = declaration->GetElementUsage(e);
        const int32_t usageIndex = declaration->GetElementUsageIndex(e);
        // The access is opened at vertexOffset, so the loops below count from 0, whereas Rebuild
        // opens its buffers at 0 and adds the offset itself.
        VertexAccess* access = data.GetVertexAccess(VertexInterface::WRITE, usage, usageIndex, vertexOffset, count, true);
        if (access == nullptr)
            continue;
        // Writes stop at the shortest of the member's vertex count, the opened range and the
        // source array.
        const int32_t writable = std::min(count, access->GetQuantity());
        if (usage == VD::USAGE_TEXCOORD) {
            const Vector2fArray* uvs = effect->GetUVs(usageIndex);
            const int32_t n = uvs != nullptr && uvs->GetData() != nullptr ? std::min(writable, uvs->GetQuantity()) : 0;
            for (int32_t i = 0; i < n; ++i) {
                float* values = access->Get<float>(i);
                values[0] = uvs->GetData()[i].x;
                values[1] = uvs->GetData()[i].y;
            }
        } else if (usage == VD::USAGE_COLOR) {
            const ColorRGBArray* rgb = effect->GetColorRGBs();
            const ColorRGBAArray* rgba = effect->GetColorRGBAs();
            // RGB colours get an alpha of 1. RGBA is written second and wins where both exist:
            // with four RGB and two RGBA entries, vertices 0 and 1 take the RGBA values and 2 and
            // 3 keep the RGB ones.
            if (rgb != nullptr && rgb->GetData() != nullptr) {
                for (int32_t i = 0; i < std::min(writable, rgb->GetQuantity()); ++i) {
                    const ColorRGB& c = rgb->GetData()[i];
                    access->SetColor(i, ColorRGBA(c.r, c.g, c.b, 1.0f));
                }
            }
            if (rgba != nullptr && rgba->GetData() != nullptr) {
                for (int32_t i = 0; i < std::min(writable, rgba->GetQuantity()); ++i)
                    access->SetColor(i, rgba->GetData()[i]);
            }
            const auto* material = static_cast<const MaterialState*>(member.Mesh->GetState(GlobalState::MATERIAL));
            // The material's ambient colour stands in only when the effect has neither colour
            // array. It is the same for the whole member, so it is packed once and stored as a
            // 32-bit word.
            if (mForceVertexColor && rgb == nullptr && rgba == nullptr && material != nullptr) {
                const uint32_t packed = Renderer::PackColorForRenderer(material->Ambient);
                for (int32_t i = 0; i < writable; ++i)
                    *access->Get<uint32_t>(i) = packed;
            }
        }
        data.ReleaseVertexAccess(access);
    }
}

// Works in two passes: the first drops stale members and adds up the sizes, the second copies the
// remaining ones one after another into the shared buffers. A false result tells Draw to erase the
// batch, because no vertices are left or its mesh was never made.
bool GeometryNode::Rebuild(Batch& batch)
{
    // The sums are 64-bit so that many large members cannot overflow them; they are narrowed only
    // after being limited to the buffers' capacity.
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    std::vector<Member> kept;
    kept.reserve(batch.Members.size());
    for (Member& member : batch.Members) {
        // A member only the batch still holds has left the scene.
        if (member.Mesh->GetReferenceCount() <= 1 || member.Stamp != mFrameStamp)
            continue;
        vertexTotal += VertexCountOf(*member.Mesh);
        indexTotal += IndexCountOf(*member.Mesh);
        kept.push_back(std::move(member));
    }
    // Sequence numbers differ between members, so the order is fully determined although std::sort
    // is not stable.
    std::sort(kept.begin(), kept.end(),
              [](const Member& a, const Member& b) { return a.Sequence < b.Sequence; });
    batch.Members = std::move(kept);
    if (vertexTotal == 0 || !batch.Mesh)
        return false;
    LMesh& mesh = *batch.Mesh;
    VertexInterface& vertices = *mesh.GetVertices();
    IndexInterface& indices = *mesh.GetIndices();
    const int32_t vertexCount = static_cast<int32_t>(std::min<int64_t>(vertexTotal, vertices.GetMaxVertexQuantity()));
    const int32_t indexCount = static_cast<int32_t>(std::min<int64_t>(indexTotal, indices.GetMaxIndexQuantity()));
    indices.SetIndexQuantity(indexCount);
    vertices.SetVertexQuantity(vertexCount);
    // The effect keeps its vertex data apart from the mesh's, so its quantity has to be set to the
    // same value. FillEffectData picks the effect by the same rule.
    LockableEffect* effect = mesh.GetActiveEffect() != nullptr ? mesh.GetActiveEffect() : mesh.GetEffect(0);
    if (effect != nullptr && effect->GetVertexData() != nullptr)
        effect->GetVertexData()->SetVertexQuantity(vertexCount);

    VertexAccess* indexAccess = indices.GetIndexAccess(IndexInterface::WRITE, 0, indexCount, true);
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, 0, vertexCount, true);
    VertexAccess* normals =
        batch.HasNormals ? vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, 0, vertexCount, true)
                         : nullptr;
    // Both offsets advance by the member's full counts, even if one of its arrays or an access is
    // missing, so vertices, effect data and indices stay aligned for the members that follow.
    int32_t vertexOffset = 0;
    int32_t indexOffset = 0;
    // A flag instead of a test for index 0, because the first member in the list may be skipped.
    // The bound thus starts from, and grows by, only the members that are copied.
    bool first = true;
    for (const Member& member : batch.Members) {
        TriMesh& source = *member.Mesh;
        const int32_t count = VertexCountOf(source);
        const int32_t indexQuantity = IndexCountOf(source);
        // Members that no longer fit (their arrays grew) are left out of this draw.
        if (count > vertexCount - vertexOffset || indexQuantity > indexCount - indexOffset)
            continue;
        if (first) {
            mesh.GetWorldBound()->CopyFrom(*source.GetWorldBound());
            first = false;
        } else {
            mesh.GetWorldBound()->GrowToContain(*source.GetWorldBound());
        }
        if (indexAccess != nullptr && source.GetIndices() != nullptr && source.GetIndices()->GetData() != nullptr) {
            const int32_t* from = source.GetIndices()->GetData();
            // Indices are moved to where the member's vertices now lie: after a member with 4
            // vertices, the next one's triangle 0, 1, 2 becomes 4, 5, 6.
            for (int32_t j = 0; j < indexQuantity; ++j)
                WriteIndexValue(*indexAccess, indexOffset + j, static_cast<uint32_t>(from[j] + vertexOffset));
        }
        const Transform& world = source.GetWorld();
        const Vector3f* points = source.GetVertices() != nullptr ? source.GetVertices()->GetData() : nullptr;
        if (positions != nullptr && points != nullptr) {
            for (int32_t i = 0; i < count; ++i) {
                // Positions are stored in world space, since members with different transforms
                // share one mesh.
                const Vector3f p = world.IsIdentity() ? points[i] : world.ApplyForward(points[i]);
                float* values = positions->Get<float>(vertexOffset + i);
                values[0] = p.x;
                values[1] = p.y;
                values[2] = p.z;
            }
        }
        const Vector3f* sourceNormals = source.GetNormals() != nullptr ? source.GetNormals()->GetData() : nullptr;
        if (normals != nullptr && sourceNormals != nullptr) {
            const int32_t n = std::min(count, source.GetNormals()->GetQuantity());
            // The way a normal is turned is chosen once per member. With rotation and uniform
            // scale the matrix alone is applied, without the scale, and the length is left as it
            // is. Other transforms go through the normal matrix, which can change the length, so
            // the result is normalized. With an identity transform the normal keeps its direction.
            const bool identity = world.IsIdentity();
            const bool rotation = world.IsRSMatrix() && world.IsUniformScale();
            const Matrix3f matrix = identity ? Matrix3f() : SceneUtils::GetNormalMatrix(world);
            for (int32_t i = 0; i < n; ++i) {
                Vector3f normal = sourceNormals[i];
                if (rotation) {
                    normal = world.GetMatrix().TimesVector(normal);
                } else if (!identity) {
                    normal = matrix.TimesVector(normal);
                    normal.Normalize();
                }
                float* values = normals->Get<float>(vertexOffset + i);
                values[0] = normal.x;
                values[1] = normal.y;
                values[2] = normal.z;
            }
        }
        FillEffectData(batch, member, vertexOffset, count);
        vertexOffset += count;
        indexOffset += indexQuantity;
    }
    // The bound was merged by hand from the members above, so it is marked as current.
    mesh.SetWorldBoundIsCurrent(true);
    vertices.ReleaseVertexAccess(normals);
    vertices.ReleaseVertexAccess(positions);
    indices.ReleaseIndexAccess(indexAccess);
    return true;
}

} // namespace Ro3
