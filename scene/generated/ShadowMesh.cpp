/*
 * Keeps a shadow mesh in step with the meshes that cast it and saves both the mesh and its
 * controller in streams. Once per accepted update the controller checks that its sources and
 * ground are still held elsewhere, gathers the source vertices in world space, has ShadowProjector
 * lay them on the ground and copies the result into the mesh's own vertex array. The mesh supplies
 * the caster that fixes the reference point. Loading takes two steps, ids first and pointers
 * afterwards, with ShadowRecords doing the shared record work for both classes.
 */
#include "scene/generated/ShadowMesh.h"

#include "scene/generated/ShadowRecords.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/BoundingVolume.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShadowMesh, "Ro3.ShadowMesh", TriMesh);
RO3_REGISTER_FACTORY(ShadowMesh);

RO3_IMPLEMENT_RTTI(ShadowMeshController, "Ro3.ShadowMeshController", Controller);
RO3_REGISTER_FACTORY(ShadowMeshController);

ShadowMesh::ShadowMesh() = default;

ShadowMesh::~ShadowMesh() = default;

void ShadowMesh::SetCaster(Spatial* caster)
{
    // Both references are cleared first, so at most one is set afterwards. A null caster falls to
    // the else branch and leaves both null, and Rebuild then stops for want of a reference point.
    mCasterGeometry = nullptr;
    mCasterNode = nullptr;
    if (caster != nullptr && caster->IsDerived(Geometry::TYPE))
        mCasterGeometry = static_cast<Geometry*>(caster);
    else
        mCasterNode = caster;
}

void ShadowMesh::Load(Stream& stream, StreamLink& link)
{
    TriMesh::Load(stream, link);
    // The two caster ids are read only when the base record came through, since they follow it
    // directly in the stream.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    ShadowRecords::ReadIds(stream, link, 2);
}

void ShadowMesh::Link(Stream& stream, StreamLink& link)
{
    TriMesh::Link(stream, link);
    ShadowRecords::LinkCaster(stream, link, mCasterGeometry, mCasterNode);
}

bool ShadowMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // The caster references are registered only if the base class accepts this object. A false
    // from it is passed on with nothing more done.
    if (!TriMesh::Register(stream, owner, referenceText))
        return false;
    ShadowRecords::RegisterCaster(stream, this, referenceText, mCasterGeometry.Get(), mCasterNode.Get());
    return true;
}

void ShadowMesh::Save(Stream& stream)
{
    TriMesh::Save(stream);
    ShadowRecords::SaveCaster(stream, mCasterGeometry.Get(), mCasterNode.Get());
}

int32_t ShadowMesh::GetMemoryUsed() const { return TriMesh::GetMemoryUsed() + 12; }

// Two references of four bytes each follow the base record, so this must change together with
// Save.
int32_t ShadowMesh::GetDiskUsed(const Stream& stream) const { return TriMesh::GetDiskUsed(stream) + 8; }

// ---- The controller

ShadowMeshController::ShadowMeshController()
    : mUseSse(__builtin_cpu_supports("sse")), mEnded(false), mSourcesToLink(0),
      mLastOutcome(ShadowProjector::PROJECTED)
{
}

ShadowMeshController::ShadowMeshController(const std::vector<TriMesh*>& sources, Light* light, ShadowGround* ground)
    : ShadowMeshController()
{
    // Null entries are dropped here because Rebuild dereferences each source without a check.
    for (TriMesh* source : sources) {
        if (source != nullptr)
            mSources.emplace_back(source);
    }
    mLight = light;
    mGround = ground;
}

ShadowMeshController::~ShadowMeshController() = default;

void ShadowMeshController::SetObject(SceneObject* object)
{
    Controller::SetObject(object);
    // With every vertex at the origin the triangles have no area, so nothing of the old shape
    // remains until a rebuild succeeds.
    if (object != nullptr && object->IsDerived(TriMesh::TYPE)) {
        if (Vector3fArray* vertices = static_cast<TriMesh*>(object)->GetVertices())
            std::fill(vertices->GetData(), vertices->GetData() + vertices->GetQuantity(), Vector3f(0, 0, 0));
    }
}

bool ShadowMeshController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    SceneObject* object = GetObject();
    if (object != nullptr && object->IsDerived(ShadowMesh::TYPE))
        Rebuild(*static_cast<ShadowMesh*>(object));
    return true;
}

// Writes the mesh only after every check and the projection have succeeded; on the other paths the
// vertices keep their last values. Ending is permanent: mEnded stays set, later calls only cull
// the mesh again, and the message is logged once.
void ShadowMeshController::Rebuild(ShadowMesh& mesh)
{
    const bool released = mEnded || ShadowRecords::IsAnyReleased(mSources, mesh.GetCasterGeometry(), mGround.Get());
    if (released) {
        if (!mEnded)
            LogInfo("ShadowMeshController::Update: '%s' lost a source or its ground, the shadow ends",
                    mesh.GetName().GetText());
        mEnded = true;
        mSources.clear();
        mGround = nullptr;
        mesh.SetForceCull(true);
        return;
    }
    Vector3fArray* out = mesh.GetVertices();
    if (mSources.empty() || !mLight || !mGround || out == nullptr)
        return;
    // A caster node gives its world position, caster geometry its first vertex in world space.
    // This point anchors the ground probes and, for a point light, the light's direction.
    Vector3f reference(0, 0, 0);
    if (mesh.GetCasterNode() != nullptr) {
        reference = mesh.GetCasterNode()->GetWorld().GetTranslate();
    } else if (Geometry* caster = mesh.GetCasterGeometry();
               caster != nullptr && caster->GetVertices() != nullptr && caster->GetVertices()->GetQuantity() > 0) {
        reference = caster->GetWorld().ApplyForward(caster->GetVertices()->GetData()[0]);
    } else {
        return;
    }
    mProjectedPoints.clear();
    // All sources go into one list in order, and the mesh's vertices have to follow that same
    // order. A source without a vertex array adds nothing, so the points of later sources move to
    // lower indices.
    for (const Ptr<TriMesh>& source : mSources) {
        const Vector3fArray* points = source->GetVertices();
        if (points == nullptr)
            continue;
        const Transform& world = source->GetWorld();
        for (int32_t i = 0; i < points->GetQuantity(); ++i)
            mProjectedPoints.push_back(world.IsIdentity() ? points->GetData()[i]
                                                          : world.ApplyForward(points->GetData()[i]));
    }
    // The radius is the one the mesh had before this rebuild. Without a bound it is 0, and the
    // five ground probes fall together on the reference point.
    const float radius = mesh.GetWorldBound() != nullptr ? mesh.GetWorldBound()->GetRadius() : 0.0f;
    mLastOutcome = ShadowProjector::Project(mProjectedPoints, reference, *mLight, *mGround, -1, radius, 0.05f,
                                            mesh.GetName().GetText());
    if (mLastOutcome != ShadowProjector::PROJECTED)
        return;
    // The smaller count keeps the copy inside both arrays. With 30 points and 24 vertices the last
    // 6 points are left out; with 24 points and 30 vertices the last 6 vertices stay as they were.
    const int32_t count = std::min(static_cast<int32_t>(mProjectedPoints.size()), out->GetQuantity());
    std::copy(mProjectedPoints.begin(), mProjectedPoints.begin() + count, out->GetData());
    mesh.UpdateMS(true);
}

void ShadowMeshController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The source count goes into mSourcesToLink, which Link needs to know how many source
    // references to resolve.
    ShadowRecords::ReadSourceIds(stream, link, mSourcesToLink, "ShadowMeshController source");
}

void ShadowMeshController::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    ShadowRecords::LinkSources(stream, link, mLight, mSources, mSourcesToLink, mGround);
}

bool ShadowMeshController::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    ShadowRecords::RegisterSources(stream, this, referenceText, mLight.Get(), mSources, mGround.Get());
    return true;
}

void ShadowMeshController::Save(Stream& stream)
{
    Controller::Save(stream);
    ShadowRecords::SaveSources(stream, mLight.Get(), mSources, mGround.Get());
}

int32_t ShadowMeshController::GetMemoryUsed() const { return Controller::GetMemoryUsed() + 40; }

int32_t ShadowMeshController::GetDiskUsed(const Stream& stream) const
{
    // The 12 bytes are the light, the source count and the ground at four each. Three sources add
    // another 12, giving 24 beyond the base record.
    return Controller::GetDiskUsed(stream) + 12 + 4 * static_cast<int32_t>(mSources.size());
}

} // namespace Ro3
