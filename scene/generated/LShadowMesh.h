#pragma once
// A flattened copy of caster meshes, projected along a light onto the ground
// and laid just above the terrain, drawn dark through a stencil test so that
// overlapping triangles darken a pixel once. Its vertices are world
// coordinates, so its world transform stays the identity. The controller
// holds its sources and ground counted: once the owner lets go of any of
// them, the shadow ends instead of reading what is gone.
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "scene/generated/ShadowProjector.h"
#include "scene/geometry/LMesh.h"
#include "scene/Light.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class LShadowMesh : public LMesh {
    RO3_DECLARE_RTTI
public:
    // For loading: no interfaces, no caster.
    LShadowMesh();
    // A caster that is lockable geometry goes to CasterGeometry, any other
    // element to CasterNode. Attaches the stencil state: test and writes on,
    // "equal" to reference 0 with mask 15, increment on pass.
    LShadowMesh(Spatial* caster, IndexInterface* indices, VertexInterface* vertices, int32_t group);
    ~LShadowMesh() override;

    // A shadow mesh over the combined sources with its controller attached
    // and active; null without sources. A null caster makes the first
    // source the caster.
    static Ptr<LShadowMesh> Create(const std::vector<LockableGeometry*>& sources, Light* light, ShadowGround* ground,
                                   int32_t group, Spatial* caster);

    LockableGeometry* GetCasterGeometry() const { return mCasterGeometry.Get(); }
    Spatial* GetCasterNode() const { return mCasterNode.Get(); }
    int32_t GetGroup() const { return mGroup; }

    // Renames the first controller to the name + "_controller" as well.
    void SetName(const String& name) override;

    // Record after the lockable mesh: references to CasterGeometry and
    // CasterNode; the group is not stored.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Ptr<LockableGeometry> mCasterGeometry;
    Ptr<Spatial> mCasterNode;
    int32_t mGroup;
};

class LShadowMeshController : public Controller {
    RO3_DECLARE_RTTI
public:
    // For loading.
    LShadowMeshController();
    LShadowMeshController(const std::vector<LockableGeometry*>& sources, Light* light, ShadowGround* ground);
    ~LShadowMeshController() override;

    // The per-frame hook: with a fade set the rebuild waits for OnVisible.
    bool Update(double appTime) override;
    // The rebuild: false when nothing was written.
    bool Update();
    // With a fade set: fades the material's alphas by the camera distance
    // and rebuilds while the shadow shows at all.
    bool OnVisible(Camera* camera) override;

    void SetFade(float start, float end)
    {
        mFadeStart = start;
        mFadeEnd = end;
    }
    void SetFadeAlphas(float ambient, float diffuse, float specular);
    void SetGroundOffset(float offset) { mGroundOffset = offset; }
    int32_t GetSourceQuantity() const { return static_cast<int32_t>(mSources.size()); }
    // The light the shadow is cast along from the next rebuild on; without
    // one the shadow keeps its last shape.
    void SetLight(Light* light) { mLight = light; }
    Light* GetLight() const { return mLight.Get(); }
    ShadowGround* GetGround() const { return mGround.Get(); }
    // Set once a released source or ground ended the shadow.
    bool HasEnded() const { return mEnded; }
    const std::vector<Vector3f>& GetProjectedPoints() const { return mProjectedPoints; }
    ShadowProjector::Outcome GetLastOutcome() const { return mLastOutcome; }

    // Record after the controller: references to the light, the source count
    // and one reference per source, the ground, FadeStart and FadeEnd.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    // True (after letting everything go and emptying the shadow) when the
    // owner has released a source or the ground: only this controller holds
    // it then.
    bool EndIfReleased(LShadowMesh& mesh);
    bool GatherSourcePoints();

    float mGroundOffset;
    Ptr<Light> mLight;
    std::vector<Ptr<LockableGeometry>> mSources;
    Ptr<ShadowGround> mGround;
    bool mUseSse;
    std::vector<Vector3f> mProjectedPoints;
    float mFadeAlphas[3];
    float mFadeStart;
    float mFadeEnd;
    bool mEnded;
    int32_t mSourcesToLink;
    ShadowProjector::Outcome mLastOutcome;
};

} // namespace Ro3
