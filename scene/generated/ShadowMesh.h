#pragma once
// The older shadow mesh of scene files, on a plain triangle mesh: the same
// projection as the lockable shadow, reading the sources' arrays and writing
// the mesh's own. Its controller holds its sources and ground counted and
// ends the shadow once the owner lets go of any of them.
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "scene/generated/ShadowProjector.h"
#include "scene/geometry/TriMesh.h"
#include "scene/Light.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class ShadowMesh : public TriMesh {
    RO3_DECLARE_RTTI
public:
    ShadowMesh();
    ~ShadowMesh() override;

    Geometry* GetCasterGeometry() const { return mCasterGeometry.Get(); }
    Spatial* GetCasterNode() const { return mCasterNode.Get(); }
    // Plain geometry goes to CasterGeometry, any other element to CasterNode.
    void SetCaster(Spatial* caster);

    // Record after the triangle mesh: references to CasterGeometry and CasterNode.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Ptr<Geometry> mCasterGeometry;
    Ptr<Spatial> mCasterNode;
};

class ShadowMeshController : public Controller {
    RO3_DECLARE_RTTI
public:
    ShadowMeshController();
    ShadowMeshController(const std::vector<TriMesh*>& sources, Light* light, ShadowGround* ground);
    ~ShadowMeshController() override;

    // Rebuilds the shadow when the time is new; true also when it stops early.
    bool Update(double appTime) override;
    // Also sets every vertex of a triangle mesh to the origin.
    void SetObject(SceneObject* object) override;

    bool HasEnded() const { return mEnded; }
    ShadowProjector::Outcome GetLastOutcome() const { return mLastOutcome; }

    // Record after the controller: the light, the source count, one
    // reference per source, the ground.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void Rebuild(ShadowMesh& mesh);

    Ptr<Light> mLight;
    std::vector<Ptr<TriMesh>> mSources;
    Ptr<ShadowGround> mGround;
    bool mUseSse;
    std::vector<Vector3f> mProjectedPoints;
    bool mEnded;
    int32_t mSourcesToLink;
    ShadowProjector::Outcome mLastOutcome;
};

} // namespace Ro3
