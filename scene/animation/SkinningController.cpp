/*
 * Deforms a mesh on the CPU by moving each vertex with the weighted matrices of its bones. Update
 * refreshes the mesh's world bound and skins at once if asked to skin every frame; otherwise
 * OnVisible does the skinning. Skin gathers the bone matrices and a flat copy of the influences,
 * then passes them to one path for Geometry or another for LockableGeometry, and both call
 * SkinVertex. The first successful capture of positions and normals is kept as the bind pose, from
 * which later results are computed, so deformations do not build up.
 */
#include "scene/animation/SkinningController.h"

#include "core/objects/Stream.h"
#include "core/profiling/TimerProfiler.h"
#include "core/system/Log.h"
#include "render/buffers/VertexAccess.h"
#include "scene/geometry/Geometry.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexDeclaration.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkinningController, "Ro3.SkinningController", Controller);
RO3_REGISTER_FACTORY(SkinningController);

// Shared by all skinning controllers. When false, OnVisible reports success without skinning;
// controllers that skin every frame are not affected.
bool SkinningController::sSkinOnVisibility = true;

namespace {

const char* const kProfileName = "SkinningController::Update";

// Null counts as no mesh, so callers need no null test of their own before casting.
bool IsMesh(const SceneObject* object)
{
    return object != nullptr && (object->IsDerived(Geometry::TYPE) || object->IsDerived(LockableGeometry::TYPE));
}

// The skinning reads and writes three floats per vertex, so both layouts fit; a fourth component
// is left untouched.
bool HasFloatPositions(const VertexAccess& access)
{
    return access.GetType() == VertexDeclaration::TYPE_FLOAT3 || access.GetType() == VertexDeclaration::TYPE_FLOAT4;
}

// Times the skinning on the mesh's own profiling node.
class ProfileScope {
public:
    // The node is looked up once and kept, so Stop reaches the same node as Start. A mesh without
    // a node is simply not timed.
    explicit ProfileScope(Spatial& mesh) : mNode(mesh.GetProfilingNode())
    {
        if (mNode != nullptr)
            mNode->Start(kProfileName);
    }
    // Stopping in the destructor covers the early returns of the skinning functions as well.
    ~ProfileScope()
    {
        if (mNode != nullptr)
            mNode->Stop(kProfileName);
    }
    // A copy would stop the same timing a second time.
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    TimerProfiler* mNode;
};

} // namespace

SkinningController::SkinningController()
    : mSkinEveryFrame(false), mUseSimd(__builtin_cpu_supports("sse")), mBindCaptured(false), mReported(false),
      mSkinCount(0)
{
}

SkinningController::~SkinningController() = default;

// One flag serves all messages: after the first problem is logged, a different one stays silent
// too.
void SkinningController::ReportOnce(const char* operation, const char* what)
{
    if (mReported)
        return;
    mReported = true;
    LogError("%s: '%s' %s", operation, GetName().GetText(), what);
}

void SkinningController::SetObject(SceneObject* object)
{
    if (object != nullptr && !IsMesh(object))
        ReportOnce("SkinningController::SetObject", "is attached to an object that is no mesh");
    Controller::SetObject(object);
}

// Missing data, no bones or no bound fail without a message; too many bones are logged. Passing
// this test means at least one bone, which the index clamping in FlattenInfluences relies on.
bool SkinningController::HasUsableData()
{
    if (!mSkinData || mSkinData->GetBoneCount() == 0 || mSkinData->GetSkinBound() == nullptr)
        return false;
    if (mSkinData->GetBoneCount() > SkinningData::MAX_BONES) {
        ReportOnce("SkinningController::Skin", "has skinning data with more bones than skinning handles");
        return false;
    }
    return true;
}

bool SkinningController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    SceneObject* object = GetObject();
    if (!IsMesh(object)) {
        if (object != nullptr)
            ReportOnce("SkinningController::Update", "drives an object that is no mesh");
        return false;
    }
    if (!HasUsableData())
        return false;
    auto* mesh = static_cast<Spatial*>(object);
    const Bone* boundBone = mSkinData->GetBoundBone();
    if (boundBone != nullptr) {
        // The bound follows the skeleton; the mesh keeps it through its own
        // bound update.
        mSkinData->GetSkinBound()->TransformBy(boundBone->GetWorld(), *mesh->GetWorldBound());
        mesh->SetWorldBoundIsCurrent(true);
    }
    // Here a failed skinning makes the update fail; otherwise the vertex work is left to
    // OnVisible.
    if (mSkinEveryFrame)
        return Skin();
    return true;
}

bool SkinningController::OnVisible(Camera* /*camera*/)
{
    // A controller that skins every frame has its vertices handled in Update, so skinning here
    // would repeat the work.
    if (mSkinEveryFrame || !IsActive())
        return false;
    if (sSkinOnVisibility)
        return Skin();
    return true;
}

bool SkinningController::Skin()
{
    SceneObject* object = GetObject();
    if (!IsMesh(object) || !HasUsableData())
        return false;
    // SkinVertex reads only the arrays that these two calls fill, so both must run before either
    // mesh path.
    ComputeBoneMatrices();
    FlattenInfluences();
    bool skinned;
    if (object->IsDerived(Geometry::TYPE))
        skinned = SkinGeometry(*static_cast<Geometry*>(object));
    else
        skinned = SkinLockable(*static_cast<LockableGeometry*>(object));
    // Counts completed skinnings only; a failed attempt leaves the number as it was.
    if (skinned)
        ++mSkinCount;
    return skinned;
}

// Runs for every skinning because the bones may have moved, unlike the influences, which are kept
// until the data changes.
void SkinningController::ComputeBoneMatrices()
{
    const int32_t count = mSkinData->GetBoneCount();
    mBoneMatrices.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        mBoneMatrices[static_cast<size_t>(i)] = mSkinData->GetBoneMatrix(i);
}

void SkinningController::FlattenInfluences()
{
    // The flat copy is reused while both the data object and its revision are the same, so a
    // change to the influences that leaves the revision alone would not be seen here.
    if (mFlattenedData == mSkinData.Get() && mFlattenedRevision == mSkinData->GetRevision())
        return;
    const int32_t vertices = mSkinData->GetVertexCount();
    const int32_t lastBone = mSkinData->GetBoneCount() - 1;
    mInfluences.clear();
    // One entry more than there are vertices, so each vertex's influences run from its own entry
    // up to the next. Influence counts of 2, 0 and 3 give 0, 2, 2, 5: vertex 1 is empty and vertex
    // 2 uses entries 2 to 4.
    mFirstInfluence.assign(static_cast<size_t>(vertices) + 1, 0);
    mDominantBone.assign(static_cast<size_t>(vertices), 0);
    for (int32_t v = 0; v < vertices; ++v) {
        const std::vector<BoneInfluence>& influences = mSkinData->GetVertexInfluences(v);
        mFirstInfluence[static_cast<size_t>(v)] = static_cast<int32_t>(mInfluences.size());
        size_t dominant = 0;
        for (size_t i = 0; i < influences.size(); ++i) {
            // Clamping keeps later matrix lookups in range: with 10 bones, index 12 becomes 9 and
            // index -1 becomes 0.
            mInfluences.push_back({std::clamp(influences[i].InfluenceBone, 0, lastBone),
                                   static_cast<float>(influences[i].InfluenceWeight)});
            // The largest weight; the first of equal ones.
            if (influences[i].InfluenceWeight > influences[dominant].InfluenceWeight)
                dominant = i;
        }
        // Without influences the dominant bone stays 0 and is not used, because SkinVertex returns
        // before reading it.
        if (!influences.empty())
            mDominantBone[static_cast<size_t>(v)] = std::clamp(influences[dominant].InfluenceBone, 0, lastBone);
    }
    // Closes the range of the last vertex.
    mFirstInfluence[static_cast<size_t>(vertices)] = static_cast<int32_t>(mInfluences.size());
    // Marked as current only after the rebuild is complete.
    mFlattenedData = mSkinData.Get();
    mFlattenedRevision = mSkinData->GetRevision();
}

void SkinningController::SkinVertex(int32_t vertex, Vector3f& position, Vector3f* normal) const
{
    // A vertex the data does not describe, or one without influences, is
    // left as it is.
    if (vertex >= static_cast<int32_t>(mDominantBone.size()))
        return;
    // The vertex must also lie inside the bind pose; both callers limit their loops to its size.
    const int32_t begin = mFirstInfluence[static_cast<size_t>(vertex)];
    const int32_t end = mFirstInfluence[static_cast<size_t>(vertex) + 1];
    if (begin == end)
        return;
    const Vector3f& bind = mBindPositions[static_cast<size_t>(vertex)];
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    for (int32_t i = begin; i < end; ++i) {
        const FlatInfluence& influence = mInfluences[static_cast<size_t>(i)];
        // The matrix is three rows of four, with the translation in elements 3, 7 and 11. For x =
        // 1 and two bones that shift x by 2 and 4 with weights 0.75 and 0.25, the result is 0.75 *
        // 3 + 0.25 * 5 = 3.5. Weights are not normalised here, so a sum other than 1 scales the
        // position.
        const float* m = mBoneMatrices[static_cast<size_t>(influence.bone)].m;
        const float weight = influence.weight;
        x += weight * (m[0] * bind.x + m[1] * bind.y + m[2] * bind.z + m[3]);
        y += weight * (m[4] * bind.x + m[5] * bind.y + m[6] * bind.z + m[7]);
        z += weight * (m[8] * bind.x + m[9] * bind.y + m[10] * bind.z + m[11]);
    }
    position = Vector3f(x, y, z);
    if (normal == nullptr)
        return;
    // The normal follows the dominant bone alone, without blending, and leaves out the translation
    // because it is a direction. It is not rescaled, so any scale in the matrix shows in its
    // length.
    const float* m = mBoneMatrices[static_cast<size_t>(mDominantBone[static_cast<size_t>(vertex)])].m;
    const Vector3f& n = mBindNormals[static_cast<size_t>(vertex)];
    *normal = Vector3f(m[0] * n.x + m[1] * n.y + m[2] * n.z, m[4] * n.x + m[5] * n.y + m[6] * n.z,
                       m[8] * n.x + m[9] * n.y + m[10] * n.z);
}

bool SkinningController::SkinGeometry(Geometry& mesh)
{
    ProfileScope profile(mesh);
    Vector3fArray* vertices = mesh.GetVertices();
    if (vertices == nullptr)
        return false;
    Vector3fArray* normals = mesh.GetNormals();
    // The arrays' usage values tell the conversion to lockable meshes what it
    // may share: the skinned positions and normals are this mesh's own (0),
    // the indices (2) and the first effect's coordinates (1) stay shareable.
    vertices->SetExternal(0);
    if (normals != nullptr)
        normals->SetExternal(0);
    if (IntArray* indices = mesh.GetIndices())
        indices->SetExternal(2);
    if (Effect* effect = mesh.GetEffectQuantity() > 0 ? mesh.GetEffect(0) : nullptr) {
        for (int32_t unit = 0; unit < effect->GetUVQuantity(); ++unit)
            if (Vector2fArray* uvs = effect->GetUVs(unit))
                uvs->SetExternal(1);
    }
    // Taken from the mesh's own arrays before they are first overwritten; capturing again later
    // would take deformed vertices as the bind pose. Normals are captured only at this moment, so
    // normals added to the mesh afterwards are not skinned.
    if (mBindPositions.empty()) {
        mBindPositions.assign(vertices->GetData(), vertices->GetData() + vertices->GetQuantity());
        if (normals != nullptr)
            mBindNormals.assign(normals->GetData(), normals->GetData() + normals->GetQuantity());
    }
    const int32_t count = std::min(vertices->GetQuantity(), static_cast<int32_t>(mBindPositions.size()));
    // Normals are skinned for all handled vertices or for none: 100 vertices with 90 normals leave
    // every normal as it is.
    const bool withNormals = normals != nullptr && normals->GetQuantity() >= count &&
                             static_cast<int32_t>(mBindNormals.size()) >= count && normals->GetQuantity() > 0;
    Vector3f* positions = vertices->GetData();
    Vector3f* normalData = withNormals ? normals->GetData() : nullptr;
    for (int32_t v = 0; v < count; ++v)
        SkinVertex(v, positions[v], withNormals ? &normalData[v] : nullptr);
    return true;
}

bool SkinningController::SkinLockable(LockableGeometry& mesh)
{
    ProfileScope profile(mesh);
    VertexInterface* vertices = mesh.GetVertices();
    if (vertices == nullptr)
        return false;
    if (!mBindCaptured) {
        const int32_t count = vertices->GetMaxVertexQuantity();
        const bool hasNormals = vertices->HasElement(VertexDeclaration::USAGE_NORMAL, 0);
        // Read into local arrays and swapped in only after both passes succeed, so a failed read
        // of the normals cannot leave a half-captured bind pose.
        std::vector<Vector3f> positions(static_cast<size_t>(std::max(count, 0)));
        std::vector<Vector3f> normals(hasNormals ? positions.size() : 0);
        // Pass 0 reads the positions; pass 1 reads the normals and runs only if the vertices have
        // them.
        for (int32_t pass = 0; pass < (hasNormals ? 2 : 1); ++pass) {
            std::vector<Vector3f>& target = pass == 0 ? positions : normals;
            const int32_t usage = pass == 0 ? VertexDeclaration::USAGE_POSITION : VertexDeclaration::USAGE_NORMAL;
            VertexAccess* access = vertices->GetVertexAccess(BufferPair<VertexBuffer>::READ, usage, 0, 0, count, false);
            if (access == nullptr || !HasFloatPositions(*access) || access->GetQuantity() < count) {
                vertices->ReleaseVertexAccess(access);
                // Captured only after a good read: the next skinning tries again.
                return false;
            }
            for (int32_t v = 0; v < count; ++v) {
                const float* value = access->Get<float>(v);
                target[static_cast<size_t>(v)] = Vector3f(value[0], value[1], value[2]);
            }
            vertices->ReleaseVertexAccess(access);
        }
        mBindPositions.swap(positions);
        mBindNormals.swap(normals);
        // Must be set only once, before the first write below, since the buffer holds skinned
        // values from then on.
        mBindCaptured = true;
    }
    const int32_t count = static_cast<int32_t>(mBindPositions.size());
    VertexAccess* positions = vertices->GetVertexAccess(BufferPair<VertexBuffer>::WRITE,
                                                        VertexDeclaration::USAGE_POSITION, 0, 0, count, false);
    if (positions == nullptr)
        return false;
    VertexAccess* normals = nullptr;
    // An empty array means that no normals were captured, and then only positions are written.
    if (!mBindNormals.empty()) {
        normals = vertices->GetVertexAccess(BufferPair<VertexBuffer>::WRITE, VertexDeclaration::USAGE_NORMAL, 0, 0,
                                            count, false);
        if (normals == nullptr) {
            // Each exit from here on has to release whatever access was already obtained.
            vertices->ReleaseVertexAccess(positions);
            return false;
        }
    }
    // Checked again for the write accesses, because the capture above, with its own check, is
    // skipped on later calls.
    if (!HasFloatPositions(*positions) || (normals != nullptr && !HasFloatPositions(*normals))) {
        vertices->ReleaseVertexAccess(normals);
        vertices->ReleaseVertexAccess(positions);
        return false;
    }
    const int32_t reach = std::min(count, positions->GetQuantity());
    for (int32_t v = 0; v < reach; ++v) {
        float* position = positions->Get<float>(v);
        // Starts from the present value because SkinVertex leaves a vertex without influences
        // unchanged, and the result is written back in either case.
        Vector3f skinned(position[0], position[1], position[2]);
        // Vertices beyond the end of the normals still have their positions skinned.
        if (normals != nullptr && v < normals->GetQuantity()) {
            float* normal = normals->Get<float>(v);
            Vector3f turned(normal[0], normal[1], normal[2]);
            SkinVertex(v, skinned, &turned);
            normal[0] = turned.x;
            normal[1] = turned.y;
            normal[2] = turned.z;
        } else {
            SkinVertex(v, skinned, nullptr);
        }
        position[0] = skinned.x;
        position[1] = skinned.y;
        position[2] = skinned.z;
    }
    // Normals may be null here when none were captured.
    vertices->ReleaseVertexAccess(normals);
    vertices->ReleaseVertexAccess(positions);
    return true;
}

void SkinningController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    // Only the id of the skinning data is queued; Link turns it into a pointer after the base
    // class has taken its own ids.
    link.Add(id);
}

void SkinningController::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    link.LinkNext(stream, mSkinData);
}

bool SkinningController::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    if (mSkinData)
        stream.RegisterReference(mSkinData.Get(), this, referenceText);
    return true;
}

void SkinningController::Save(Stream& stream)
{
    Controller::Save(stream);
    // Written even when null, so the record keeps its fixed size of one reference.
    stream.WritePointer(mSkinData.Get());
}

int32_t SkinningController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(SkinningController) - sizeof(Controller)) +
           static_cast<int32_t>((mBindPositions.capacity() + mBindNormals.capacity()) * sizeof(Vector3f));
}

// The 4 bytes are the single reference to the skinning data.
int32_t SkinningController::GetDiskUsed(const Stream& stream) const { return Controller::GetDiskUsed(stream) + 4; }

// Without skinning data HasUsableData fails, so Update and Skin return false from then on. The
// captured bind pose is kept.
void SkinningController::BreakLinks()
{
    Controller::BreakLinks();
    mSkinData = nullptr;
}

} // namespace Ro3
