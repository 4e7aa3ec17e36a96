/*
 * Keeps bones and offset matrices as two parallel arrays, so that one index serves both, and hands
 * out their product for each bone. Influences refer to bones by that same index. Edits to bones,
 * vertices or influences and both loading steps advance one revision counter, by which users
 * notice that what they derived is stale. Reading a record takes two steps: Load takes in the
 * numbers and queues the reference ids, then Link turns the ids into pointers in the same order.
 * Until Link has run there are offset matrices but no bones.
 */
#include "scene/animation/SkinningData.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkinningData, "Ro3.SkinningData", SceneObject);
RO3_REGISTER_FACTORY(SkinningData);

namespace {
// GetVertexInfluences returns a reference, so the empty answer has to be an object that outlives
// the call.
const std::vector<BoneInfluence> kNoInfluences;
} // namespace

// A bound bone index of -1 stands for no choice; ClampBone turns it into 0, the first bone.
SkinningData::SkinningData()
    : mBones(0, 1), mOffsetMatrices(0, 1), mBoundBoneIndex(-1), mBonesToLink(0), mRevision(0)
{
}

SkinningData::~SkinningData() = default;

// Entry (row, column) sits at 4 * row + column. For instance m[6], row 1 and column 2, sums a.m[4]
// to a.m[7] times b.m[2], b.m[6], b.m[10] and b.m[14].
Matrix4f SkinningData::Multiply(const Matrix4f& a, const Matrix4f& b)
{
    Matrix4f product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product.m[4 * row + column] = a.m[4 * row] * b.m[column] + a.m[4 * row + 1] * b.m[4 + column] +
                                          a.m[4 * row + 2] * b.m[8 + column] + a.m[4 * row + 3] * b.m[12 + column];
    return product;
}

// With 5 bones, -1 becomes 0 and 9 becomes 4. Callers must rule out an empty array first: with no
// bones the result is 0 or -1, and neither is a valid index.
int32_t SkinningData::ClampBone(int32_t index) const
{
    const int32_t count = mBones.GetQuantity();
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

Bone* SkinningData::GetBone(int32_t index) const
{
    if (index < 0 || index >= mBones.GetQuantity())
        return nullptr;
    return mBones[index].Get();
}

bool SkinningData::AddBone(Bone* bone, const Matrix4f& offset)
{
    if (bone == nullptr) {
        LogError("SkinningData::AddBone: bone is null");
        return false;
    }
    if (mBones.GetQuantity() >= MAX_BONES) {
        LogError("SkinningData::AddBone: '%s' already has %d bones, the most skinning handles",
                 GetName().GetText(), MAX_BONES);
        return false;
    }
    // Bone and matrix are appended together, after both checks, so a refused bone leaves the
    // arrays equally long and the revision unchanged.
    mBones.Append(Ptr<Bone>(bone));
    mOffsetMatrices.Append(offset);
    ++mRevision;
    return true;
}

Matrix4f SkinningData::GetBoneMatrix(int32_t index) const
{
    Matrix4f result;
    result.MakeIdentity();
    if (mBones.GetQuantity() == 0)
        return result;
    const int32_t bone = ClampBone(index);
    // A slot may hold a null bone, for example after linking a null reference. The offset matrix
    // alone is then returned, as if the bone's world matrix were the identity.
    if (!mBones[bone])
        return mOffsetMatrices[bone];
    // The offset matrix is the right-hand factor, so it acts first: bind-pose mesh position to
    // bone frame, then bone frame to world. Swapping the factors would give a different transform.
    return Multiply(mBones[bone]->GetWorld().GetHomogeneous(), mOffsetMatrices[bone]);
}

// Vertices that remain keep their influences and added ones start with none. A negative count is
// taken as 0. Resizing may move the lists, so references from GetVertexInfluences must not be held
// across this call.
void SkinningData::SetVertexCount(int32_t count)
{
    mVertexInfluences.resize(count > 0 ? static_cast<size_t>(count) : 0);
    ++mRevision;
}

const std::vector<BoneInfluence>& SkinningData::GetVertexInfluences(int32_t vertex) const
{
    if (mVertexInfluences.empty())
        return kNoInfluences;
    const int32_t last = static_cast<int32_t>(mVertexInfluences.size()) - 1;
    return mVertexInfluences[static_cast<size_t>(vertex < 0 ? 0 : (vertex > last ? last : vertex))];
}

// The vertex must already exist, so SetVertexCount comes first. The bone index is stored
// unchecked, which lets influences be added before their bones, but Load refuses a saved record
// whose index lies outside its bones.
void SkinningData::AddInfluence(int32_t vertex, int32_t bone, double weight)
{
    if (vertex < 0 || vertex >= GetVertexCount()) {
        LogError("SkinningData::AddInfluence: vertex %d is outside the %d vertices", vertex, GetVertexCount());
        return;
    }
    BoneInfluence influence;
    influence.InfluenceBone = bone;
    influence.InfluenceWeight = weight;
    mVertexInfluences[static_cast<size_t>(vertex)].push_back(influence);
    ++mRevision;
}

Bone* SkinningData::GetBoundBone() const
{
    if (mBones.GetQuantity() == 0)
        return nullptr;
    return mBones[ClampBone(mBoundBoneIndex)].Get();
}

void SkinningData::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Cleared before the first early return, so that a Link after a load that stopped halfway does
    // not append bones from an earlier one.
    mBonesToLink = 0;
    mSkinBound = nullptr;
    ++mRevision;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t boneCount = 0;
    if (!stream.ReadCount(boneCount, BONE_BYTES, "SkinningData bone"))
        return;
    if (boneCount > MAX_BONES) {
        LogError("SkinningData::Load: '%s' has %d bones; skinning handles at most %d", GetName().GetText(),
                 boneCount, MAX_BONES);
        stream.FailLoad();
        return;
    }
    mBones.Reserve(0, false);
    mOffsetMatrices.Reserve(boneCount, false);
    for (int32_t i = 0; i < boneCount; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
        Matrix4f offset;
        ReadStreamElements(stream, 1, &offset);
        mOffsetMatrices.Append(offset);
    }
    int32_t vertexCount = 0;
    // A vertex without influences still stores its 4-byte influence count, hence 4 as the element
    // size.
    if (!stream.ReadCount(vertexCount, 4, "SkinningData vertex"))
        return;
    mVertexInfluences.clear();
    mVertexInfluences.resize(static_cast<size_t>(vertexCount));
    for (int32_t v = 0; v < vertexCount; ++v) {
        int32_t influenceCount = 0;
        if (!stream.ReadCount(influenceCount, INFLUENCE_BYTES, "SkinningData influence"))
            return;
        std::vector<BoneInfluence>& influences = mVertexInfluences[static_cast<size_t>(v)];
        influences.resize(static_cast<size_t>(influenceCount));
        for (BoneInfluence& influence : influences) {
            stream.Read4(influence.InfluenceBone);
            stream.Read8(influence.InfluenceWeight);
            // Compared with the count just read, not with mBones, which stays empty until Link.
            if (influence.InfluenceBone < 0 || influence.InfluenceBone >= boneCount) {
                LogError("SkinningData::Load: vertex %d of '%s' names bone %d of %d", v, GetName().GetText(),
                         influence.InfluenceBone, boneCount);
                stream.FailLoad();
                return;
            }
        }
    }
    // The ids go into the link in stored order, the bones first and the bound last. Link must ask
    // for them in exactly that order.
    stream.Read4(mBoundBoneIndex);
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
    // Set only when the whole record has been read; each early return above leaves it at 0.
    mBonesToLink = boneCount;
}

void SkinningData::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    mBones.Reserve(mBonesToLink, false);
    for (int32_t i = 0; i < mBonesToLink; ++i) {
        Ptr<Bone> bone;
        link.LinkNext(stream, bone);
        // A null bone is appended as well. Skipping it would shift the later bones away from their
        // offset matrices.
        mBones.Append(bone);
    }
    mBonesToLink = 0;
    link.LinkNext(stream, mSkinBound);
    // The revision moves again because the bones arrive only now; anything derived between Load
    // and Link was made without them.
    ++mRevision;
}

bool SkinningData::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    if (mSkinBound)
        stream.RegisterReference(mSkinBound.Get(), this, referenceText);
    return true;
}

void SkinningData::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mBones.GetQuantity());
    for (int32_t i = 0; i < mBones.GetQuantity(); ++i) {
        stream.WritePointer(mBones[i].Get());
        // Offset matrices are written by bone index, interleaved with the references, which is the
        // layout Load reads back.
        WriteStreamElements(stream, 1, &mOffsetMatrices[i]);
    }
    stream.Write4(GetVertexCount());
    for (const std::vector<BoneInfluence>& influences : mVertexInfluences) {
        stream.Write4(static_cast<int32_t>(influences.size()));
        for (const BoneInfluence& influence : influences) {
            stream.Write4(influence.InfluenceBone);
            stream.Write8(influence.InfluenceWeight);
        }
    }
    stream.Write4(mBoundBoneIndex);
    stream.WritePointer(mSkinBound.Get());
}

// Counts capacities rather than quantities, since spare room occupies memory too. An offset matrix
// takes 64 bytes, 16 floats of 4.
int32_t SkinningData::GetMemoryUsed() const
{
    int64_t influences = 0;
    for (const std::vector<BoneInfluence>& list : mVertexInfluences)
        influences += 12 + static_cast<int64_t>(list.capacity() * sizeof(BoneInfluence));
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(SkinningData) - sizeof(SceneObject)) +
           4 * mBones.GetCapacity() + 64 * mOffsetMatrices.GetCapacity() + static_cast<int32_t>(influences);
}

// Must follow Save field by field. With 2 bones and 3 vertices of 2 influences each, the part
// after the base is 4 + 136 + 4 + 84 + 4 + 4 = 236 bytes.
int32_t SkinningData::GetDiskUsed(const Stream& stream) const
{
    int64_t influences = 0;
    for (const std::vector<BoneInfluence>& list : mVertexInfluences)
        influences += 4 + INFLUENCE_BYTES * static_cast<int64_t>(list.size());
    return SceneObject::GetDiskUsed(stream) + 4 + BONE_BYTES * mBones.GetQuantity() + 4 +
           static_cast<int32_t>(influences) + 4 + 4;
}

void SkinningData::BreakLinks()
{
    SceneObject::BreakLinks();
    mBones.Reserve(0, false);
    mSkinBound = nullptr;
}

} // namespace Ro3
