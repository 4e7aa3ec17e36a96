#pragma once
// What skinning needs of a skeleton for one mesh: the bones that move it,
// one offset matrix per bone (bind-pose mesh position into the bone's
// frame), the bone influences of every vertex, and a bound that holds the
// skinned mesh in every pose, in the frame of one of the bones. At most 256
// bones: data with more is refused (logged) when built or loaded.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "scene/BoundingVolume.h"
#include "scene/animation/Bone.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

struct BoneInfluence {
    // An index into the bones.
    int32_t InfluenceBone = 0;
    double InfluenceWeight = 0.0;
};

class SkinningData : public SceneObject {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t MAX_BONES = 256;
    // Stored bytes of one bone (reference, 16 floats) and one influence.
    static constexpr int32_t BONE_BYTES = 68;
    static constexpr int32_t INFLUENCE_BYTES = 12;

    SkinningData();
    ~SkinningData() override;

    int32_t GetBoneCount() const { return mBones.GetQuantity(); }
    Bone* GetBone(int32_t index) const;
    // Appends a bone with its offset matrix; false (logged) for null or past
    // MAX_BONES.
    bool AddBone(Bone* bone, const Matrix4f& offset);
    const Matrix4f& GetOffsetMatrix(int32_t index) const { return mOffsetMatrices[index]; }
    // The bone's homogeneous world matrix times its offset matrix (index
    // clamped into range); the identity without bones.
    Matrix4f GetBoneMatrix(int32_t index) const;

    int32_t GetVertexCount() const { return static_cast<int32_t>(mVertexInfluences.size()); }
    void SetVertexCount(int32_t count);
    // The influences of vertex v (clamped into range); empty without vertices.
    const std::vector<BoneInfluence>& GetVertexInfluences(int32_t vertex) const;
    void AddInfluence(int32_t vertex, int32_t bone, double weight);

    int32_t GetBoundBoneIndex() const { return mBoundBoneIndex; }
    void SetBoundBoneIndex(int32_t index) { mBoundBoneIndex = index; }
    // The bone carrying the bound (index clamped; −1 means the first); null without bones.
    Bone* GetBoundBone() const;
    BoundingVolume* GetSkinBound() const { return mSkinBound.Get(); }
    void SetSkinBound(BoundingVolume* bound) { mSkinBound = bound; }

    // Record after the scene-object part: bone count; per bone its
    // reference and offset matrix (16 floats, row by row); vertex count;
    // per vertex its influence count and per influence the bone (int32)
    // and the weight (double); BoundBoneIndex; the bound's reference. A
    // record with more than MAX_BONES bones, or an influence naming a bone
    // it lacks, fails the load.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

    // Changes with every change of bones, vertices or influences, so that
    // users can keep what they derive from the data until it changes.
    uint32_t GetRevision() const { return mRevision; }

    // Row-major 4 × 4 product a · b.
    static Matrix4f Multiply(const Matrix4f& a, const Matrix4f& b);

private:
    int32_t ClampBone(int32_t index) const;

    Array<Ptr<Bone>> mBones;
    Array<Matrix4f> mOffsetMatrices;
    std::vector<std::vector<BoneInfluence>> mVertexInfluences;
    int32_t mBoundBoneIndex;
    Ptr<BoundingVolume> mSkinBound;
    int32_t mBonesToLink;
    uint32_t mRevision;
};

} // namespace Ro3
