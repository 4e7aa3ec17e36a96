#pragma once
// Deforms a mesh from the world transforms of a skeleton's bones. Each run
// sets the mesh's world bound from the skinning data's bound carried by its
// bound bone; the vertices are rewritten either in every update
// (SkinEveryFrame) or when the mesh turns out to be visible, from the
// positions and normals the mesh had at its first skinning. A position is
// the weighted sum of its bones' matrices applied to it; a normal follows
// the dominant bone only (the first of equal weights), unblended. Plain and
// lockable meshes are both handled; anything else is left alone (logged).
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "scene/animation/SkinningData.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Geometry;
class LockableGeometry;

class SkinningController : public Controller {
    RO3_DECLARE_RTTI
public:
    SkinningController();
    ~SkinningController() override;

    SkinningData* GetSkinData() const { return mSkinData.Get(); }
    void SetSkinData(SkinningData* data) { mSkinData = data; }
    bool GetSkinEveryFrame() const { return mSkinEveryFrame; }
    void SetSkinEveryFrame(bool every) { mSkinEveryFrame = every; }
    bool UsesSimd() const { return mUseSimd; }
    bool IsBindCaptured() const { return mBindCaptured; }
    const std::vector<Vector3f>& GetBindPositions() const { return mBindPositions; }
    const std::vector<Vector3f>& GetBindNormals() const { return mBindNormals; }
    // How many skinnings ran (plain or lockable).
    int32_t GetSkinCount() const { return mSkinCount; }

    // While off, controllers without SkinEveryFrame never skin.
    static bool GetSkinOnVisibility() { return sSkinOnVisibility; }
    static void SetSkinOnVisibility(bool on) { sSkinOnVisibility = on; }

    bool Update(double appTime) override;
    bool OnVisible(Camera* camera) override;
    // Logs once when the object is no mesh.
    void SetObject(SceneObject* object) override;
    // Skins the controlled mesh; false when it is no mesh, the data cannot
    // skin it, or a vertex lock fails.
    bool Skin();

    // Record after the controller part: the skinning data's reference.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    // The data can skin: present, with bones, a bound and at most MAX_BONES bones.
    bool HasUsableData();
    bool SkinGeometry(Geometry& mesh);
    bool SkinLockable(LockableGeometry& mesh);
    void ComputeBoneMatrices();
    // The influences in one block, weights in single precision and bones
    // clamped, with each vertex's dominant bone: made again whenever the
    // data changes.
    void FlattenInfluences();
    // The per-vertex step: position and, when normal is not null, normal.
    void SkinVertex(int32_t vertex, Vector3f& position, Vector3f* normal) const;
    void ReportOnce(const char* operation, const char* what);

    bool mSkinEveryFrame;
    Ptr<SkinningData> mSkinData;
    std::vector<Vector3f> mBindPositions;
    std::vector<Vector3f> mBindNormals;
    bool mUseSimd;
    bool mBindCaptured;
    bool mReported;
    int32_t mSkinCount;
    // The bone matrices of the skinning under way.
    std::vector<Matrix4f> mBoneMatrices;
    struct FlatInfluence {
        int32_t bone;
        float weight;
    };
    std::vector<FlatInfluence> mInfluences;
    // Vertex v's influences are [mFirstInfluence[v], mFirstInfluence[v + 1]).
    std::vector<int32_t> mFirstInfluence;
    std::vector<int32_t> mDominantBone;
    const SkinningData* mFlattenedData = nullptr;
    uint32_t mFlattenedRevision = 0;

    static bool sSkinOnVisibility;
};

} // namespace Ro3
