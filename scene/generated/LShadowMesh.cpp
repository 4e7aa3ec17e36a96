/*
 * Makes a shadow by merging the triangles of several source geometries into one mesh and
 * projecting their vertices onto a ground. Create builds the index list once and attaches a
 * controller that holds the sources, the light and the ground. From then on the controller
 * collects the source vertices in world space, has ShadowProjector flatten them and writes the
 * result into the mesh. Without fade distances this happens in the timed update; with them it
 * waits for OnVisible, which knows the camera. Once a source or the ground is released, the shadow
 * ends for good.
 */
#include "scene/generated/LShadowMesh.h"

#include "scene/generated/ShadowRecords.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/states/MaterialState.h"
#include "render/states/StencilBufferState.h"
#include "scene/Camera.h"
#include "scene/BoundingVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LShadowMesh, "Ro3.LShadowMesh", LMesh);
RO3_REGISTER_FACTORY(LShadowMesh);

RO3_IMPLEMENT_RTTI(LShadowMeshController, "Ro3.LShadowMeshController", Controller);
RO3_REGISTER_FACTORY(LShadowMeshController);

namespace {

using VD = VertexDeclaration;

bool ProcessorHasSse() { return __builtin_cpu_supports("sse"); }

// A null geometry or one without vertices counts as 0, so callers can add up or skip sources
// without further tests.
int32_t VertexCount(const LockableGeometry* geometry)
{
    return geometry != nullptr && geometry->GetVertices() != nullptr ? geometry->GetVertices()->GetVertexQuantity() : 0;
}

int32_t IndexCount(const LockableGeometry* geometry)
{
    return geometry != nullptr && geometry->GetIndices() != nullptr ? geometry->GetIndices()->GetIndexQuantity() : 0;
}

// Reading 16-bit indices as unsigned keeps values above 32767 from turning negative.
int32_t ReadIndex(const VertexAccess& access, int32_t i)
{
    return access.GetType() == VD::TYPE_SHORT1 ? *access.Get<uint16_t>(i) : *access.Get<int32_t>(i);
}

} // namespace

LShadowMesh::LShadowMesh() : mGroup(0) {}

// The caster goes into one of two references, by its type. The controller depends on this split:
// it takes the reference point from a node's position, but from a geometry's first vertex.
LShadowMesh::LShadowMesh(Spatial* caster, IndexInterface* indices, VertexInterface* vertices, int32_t group)
    : LMesh(indices, vertices), mGroup(group)
{
    if (caster != nullptr && caster->IsDerived(LockableGeometry::TYPE))
        mCasterGeometry = static_cast<LockableGeometry*>(caster);
    else
        mCasterNode = caster;
    // The stencil test passes where the value is still 0, and drawing there raises it. A pixel
    // covered by one triangle of the shadow therefore fails for the next, so overlapping triangles
    // darken it once.
    SetGlobalState(new StencilBufferState(true, true, GlobalState::CF_EQUAL, 0, 15, StencilBufferState::OT_KEEP,
                                          StencilBufferState::OT_KEEP, StencilBufferState::OT_INCREMENT));
}

LShadowMesh::~LShadowMesh() = default;

// Returns null when no source is present or the total is too large. The vertices get their
// positions from the controller's first successful update, not here.
Ptr<LShadowMesh> LShadowMesh::Create(const std::vector<LockableGeometry*>& sources, Light* light,
                                     ShadowGround* ground, int32_t group, Spatial* caster)
{
    std::vector<LockableGeometry*> present;
    for (LockableGeometry* source : sources) {
        if (source != nullptr)
            present.push_back(source);
    }
    if (present.empty())
        return Ptr<LShadowMesh>();
    // Summed in 64 bits so that the limits below are tested before the totals are narrowed to 32
    // bits.
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    for (LockableGeometry* source : present) {
        vertexTotal += VertexCount(source);
        indexTotal += IndexCount(source);
    }
    if (vertexTotal > (1 << 24) || indexTotal > (1 << 26)) {
        LogError("LShadowMesh::Create: %lld vertices and %lld indices are too many for one shadow",
                 static_cast<long long>(vertexTotal), static_cast<long long>(indexTotal));
        return Ptr<LShadowMesh>();
    }
    Ptr<VD> declaration(new VD());
    // Positions are rewritten at each projection, hence streaming; the indices below stay as
    // built, hence static.
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING);
    Ptr<VertexInterface> vertices(new VertexInterface(declaration.Get(), static_cast<int32_t>(vertexTotal)));
    Ptr<IndexInterface> indices(new IndexInterface(IndexBuffer::HINT_STATIC, static_cast<int32_t>(indexTotal)));
    if (VertexAccess* out = indices->GetIndexAccess(IndexInterface::WRITE, false)) {
        int32_t written = 0;
        // First vertex of the current source in the merged mesh. With sources of 8 and 4 vertices,
        // index 3 of the second becomes 11.
        int32_t offset = 0;
        for (LockableGeometry* source : present) {
            const int32_t count = IndexCount(source);
            const int32_t vertexCount = VertexCount(source);
            VertexAccess* in = count > 0 ? source->GetIndices()->GetIndexAccess(IndexInterface::READ, false) : nullptr;
            // If the source's indices cannot be read, its slots are still filled, with the
            // source's first vertex, so its triangles collapse to a point and later sources stay
            // in place.
            for (int32_t i = 0; i < count; ++i) {
                // An index outside its source would reach another source's vertices.
                const int32_t index = in != nullptr ? ReadIndex(*in, i) : 0;
                *out->Get<int32_t>(written++) = (index >= 0 && index < vertexCount ? index : 0) + offset;
            }
            if (in != nullptr)
                source->GetIndices()->ReleaseIndexAccess(in);
            // Advances even for a source without indices, because GatherSourcePoints emits its
            // vertices all the same. Both walk the sources in the same order; changing one alone
            // would join triangles to the wrong points.
            offset += vertexCount;
        }
        indices->ReleaseIndexAccess(out);
    }
    // With no caster given, the first source stands in and supplies the reference point.
    Spatial* casting = caster != nullptr ? caster : present[0];
    Ptr<LShadowMesh> mesh(new LShadowMesh(casting, indices.Get(), vertices.Get(), group));
    Ptr<LShadowMeshController> controller(new LShadowMeshController(present, light, ground));
    controller->SetActive(true);
    // As the first one attached, this becomes controller 0, the one SetName renames.
    mesh->AttachController(controller.Get());
    mesh->SetWorldIsCurrent(true);
    return mesh;
}

// Keeps the controller's name in step with the mesh: "tree" gives "tree_controller".
void LShadowMesh::SetName(const String& name)
{
    LMesh::SetName(name);
    if (GetControllerQuantity() > 0 && GetController(0) != nullptr)
        GetController(0)->SetName(name + String("_controller"));
}

void LShadowMesh::Load(Stream& stream, StreamLink& link)
{
    LMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The two ids are the caster as geometry and the caster as node, the same pair that Link and
    // Save handle.
    ShadowRecords::ReadIds(stream, link, 2);
}

void LShadowMesh::Link(Stream& stream, StreamLink& link)
{
    LMesh::Link(stream, link);
    ShadowRecords::LinkCaster(stream, link, mCasterGeometry, mCasterNode);
}

bool LShadowMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!LMesh::Register(stream, owner, referenceText))
        return false;
    ShadowRecords::RegisterCaster(stream, this, referenceText, mCasterGeometry.Get(), mCasterNode.Get());
    return true;
}

void LShadowMesh::Save(Stream& stream)
{
    LMesh::Save(stream);
    ShadowRecords::SaveCaster(stream, mCasterGeometry.Get(), mCasterNode.Get());
}

int32_t LShadowMesh::GetMemoryUsed() const { return LMesh::GetMemoryUsed() + 12; }

int32_t LShadowMesh::GetDiskUsed(const Stream& stream) const { return LMesh::GetDiskUsed(stream) + 8; }

// ---- The controller

LShadowMeshController::LShadowMeshController()
    : mGroundOffset(0.05f), mUseSse(ProcessorHasSse()), mFadeAlphas{1.0f, 1.0f, 1.0f}, mFadeStart(0.0f),
      mFadeEnd(0.0f), mEnded(false), mSourcesToLink(0), mLastOutcome(ShadowProjector::PROJECTED)
{
}

// The sources must be in the order used for the merged index list; Create passes the same list to
// both.
LShadowMeshController::LShadowMeshController(const std::vector<LockableGeometry*>& sources, Light* light,
                                             ShadowGround* ground)
    : LShadowMeshController()
{
    for (LockableGeometry* source : sources)
        mSources.emplace_back(source);
    mLight = light;
    mGround = ground;
}

LShadowMeshController::~LShadowMeshController() = default;

void LShadowMeshController::SetFadeAlphas(float ambient, float diffuse, float specular)
{
    mFadeAlphas[0] = ambient;
    mFadeAlphas[1] = diffuse;
    mFadeAlphas[2] = specular;
}

// With either fade distance set, nothing is projected here: OnVisible does it, so a shadow that is
// not seen or is fully faded costs no projection.
bool LShadowMeshController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    if (mFadeStart != 0.0f || mFadeEnd != 0.0f)
        return true;
    return Update();
}

// Returns true when the shadow is over and the caller must stop. The ended flag is tested first
// and stays set, so the message is logged once and the release check is not repeated on the
// emptied list.
bool LShadowMeshController::EndIfReleased(LShadowMesh& mesh)
{
    if (!mEnded && !ShadowRecords::IsAnyReleased(mSources, mesh.GetCasterGeometry(), mGround.Get()))
        return false;
    if (!mEnded)
        LogInfo("LShadowMeshController::Update: '%s' lost a source or its ground, the shadow ends",
                mesh.GetName().GetText());
    mEnded = true;
    // Lets go of the sources and the ground, so that the dead shadow does not keep them alive.
    mSources.clear();
    mGround = nullptr;
    // Clearing the indices and forcing the cull both keep the last projected shape from staying on
    // screen.
    if (mesh.GetIndices() != nullptr)
        mesh.GetIndices()->SetIndexQuantity(0);
    mesh.SetForceCull(true);
    return true;
}

// Fills mProjectedPoints with the vertices of all sources, one source after another, in the layout
// the merged indices expect. On false the list may be partly filled and must not be used.
bool LShadowMeshController::GatherSourcePoints()
{
    mProjectedPoints.clear();
    for (const Ptr<LockableGeometry>& source : mSources) {
        const int32_t count = VertexCount(source.Get());
        if (count == 0)
            continue;
        VertexInterface* vertices = source->GetVertices();
        VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, false);
        if (access == nullptr)
            return false;
        const Transform& world = source->GetWorld();
        for (int32_t i = 0; i < count && i < access->GetQuantity(); ++i) {
            Vector3f point;
            std::memcpy(&point.x, access->GetElement(i), sizeof(float) * 3);
            // The identity test saves a transform per vertex for sources that already lie in world
            // space.
            mProjectedPoints.push_back(world.IsIdentity() ? point : world.ApplyForward(point));
        }
        vertices->ReleaseVertexAccess(access);
    }
    return true;
}

// Runs one projection and returns true only if new vertices were written. On a failed attempt the
// mesh keeps the vertices of the last good one.
bool LShadowMeshController::Update()
{
    SceneObject* object = GetObject();
    // The type test has to come before the cast below, since a controller can be attached to other
    // objects.
    if (mSources.empty() || mEnded || object == nullptr || !object->IsDerived(LShadowMesh::TYPE))
        return false;
    LShadowMesh& mesh = *static_cast<LShadowMesh*>(object);
    if (EndIfReleased(mesh) || !mLight || !mGround || mesh.GetVertices() == nullptr)
        return false;
    VertexInterface* shadow = mesh.GetVertices();
    // From here on, each way out has to release this access.
    VertexAccess* out = shadow->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    if (out == nullptr) {
        LogError("LShadowMeshController::Update: could not obtain vertexaccessto shadowmesh");
        return false;
    }
    // A point that stands for the caster as a whole, in world space: the node's position, or the
    // first vertex of a caster geometry.
    Vector3f reference(0, 0, 0);
    bool haveReference = false;
    if (mesh.GetCasterNode() != nullptr) {
        reference = mesh.GetCasterNode()->GetWorld().GetTranslate();
        haveReference = true;
    } else if (LockableGeometry* caster = mesh.GetCasterGeometry(); VertexCount(caster) > 0) {
        VertexAccess* first =
            caster->GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, false);
        if (first != nullptr) {
            std::memcpy(&reference.x, first->GetElement(0), sizeof(float) * 3);
            caster->GetVertices()->ReleaseVertexAccess(first);
            reference = caster->GetWorld().ApplyForward(reference);
            haveReference = true;
        }
    }
    // The reference is tested first, so the source vertices are not collected for a projection
    // that cannot run.
    if (!haveReference || !GatherSourcePoints()) {
        shadow->ReleaseVertexAccess(out);
        return false;
    }
    // A mesh without a bound passes a radius of 0.
    const float radius = mesh.GetWorldBound() != nullptr ? mesh.GetWorldBound()->GetRadius() : 0.0f;
    // Works in place: mProjectedPoints goes in as world-space source vertices and comes out as the
    // shadow's vertices.
    mLastOutcome = ShadowProjector::Project(mProjectedPoints, reference, *mLight, *mGround, mesh.GetGroup(), radius,
                                            mGroundOffset, mesh.GetName().GetText());
    if (mLastOutcome != ShadowProjector::PROJECTED) {
        shadow->ReleaseVertexAccess(out);
        return false;
    }
    // Bounded by both sides, as a source may have gained or lost vertices since Create sized the
    // buffer.
    const int32_t count = std::min(static_cast<int32_t>(mProjectedPoints.size()), out->GetQuantity());
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(out->GetElement(i), &mProjectedPoints[static_cast<size_t>(i)].x, sizeof(float) * 3);
    shadow->ReleaseVertexAccess(out);
    // The bound is fitted to the points in memory, which saves reading the vertex buffer back.
    if (mesh.GetModelBound() != nullptr && count > 0)
        mesh.GetModelBound()->ComputeFromData(mProjectedPoints.data(), count);
    // The class name in the call picks LockableGeometry's version and bypasses any override.
    mesh.LockableGeometry::UpdateModelNormals();
    // In fade mode the projection does not run in the timed update, so the mesh's bounds are
    // brought up to date here.
    if (mFadeStart != 0.0f || mFadeEnd != 0.0f)
        mesh.UpdateBS();
    return true;
}

// Fades the shadow by camera distance and projects it while some of it can still be seen. Returns
// false when fading does not apply: inactive, both distances 0, no camera or no sources.
bool LShadowMeshController::OnVisible(Camera* camera)
{
    if (!IsActive() || (mFadeStart == 0.0f && mFadeEnd == 0.0f) || camera == nullptr || mSources.empty())
        return false;
    // The distance is measured to the first source's bound, not to the shadow, whose own vertices
    // may be out of date at this point. Without a bound the world origin is used.
    const Ptr<LockableGeometry>& first = mSources[0];
    const Vector3f centre = first && first->GetWorldBound() != nullptr ? first->GetWorldBound()->GetCenter()
                                                                        : Vector3f(0, 0, 0);
    // The camera's field-of-view scale makes a zoomed view count as nearer or farther than the
    // plain distance.
    const float dist = (camera->GetWorldLocation() - centre).Length() * camera->GetFovScale();
    const float span = mFadeEnd - mFadeStart;
    // From 10 to 20, distance 15 gives 0.5. Equal distances would divide by zero, so they switch
    // from 0 to 1 at that distance.
    const float t =
        span != 0.0f ? std::clamp((dist - mFadeStart) / span, 0.0f, 1.0f) : (dist >= mFadeEnd ? 1.0f : 0.0f);
    const float k = 1.0f - t;
    SceneObject* object = GetObject();
    if (object != nullptr && object->IsDerived(Spatial::TYPE)) {
        // A mesh without a material state is left as it is; the shadow is then not faded but is
        // still projected.
        if (GlobalState* state = static_cast<Spatial*>(object)->GetGlobalState(GlobalState::MATERIAL)) {
            MaterialState* material = static_cast<MaterialState*>(state);
            // Computed from the stored full alphas, not from the material's current ones, so
            // repeated calls do not fade it further: 0.8 at k = 0.5 gives 0.4 each time.
            material->Ambient.a = mFadeAlphas[0] * k;
            material->Diffuse.a = mFadeAlphas[1] * k;
            material->Specular.a = mFadeAlphas[2] * k;
        }
    }
    // A fully faded shadow skips the projection, the costly part.
    if (k > 0.0f)
        Update();
    return true;
}

void LShadowMeshController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Leaves the number of sources in mSourcesToLink for Link. The fade distances follow the ids,
    // so they cannot be read if this step fails.
    if (!ShadowRecords::ReadSourceIds(stream, link, mSourcesToLink, "LShadowMeshController source"))
        return;
    stream.Read4(mFadeStart);
    stream.Read4(mFadeEnd);
}

void LShadowMeshController::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    // The light, the sources and the ground are resolved together, using the source count that
    // Load kept.
    ShadowRecords::LinkSources(stream, link, mLight, mSources, mSourcesToLink, mGround);
}

bool LShadowMeshController::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    ShadowRecords::RegisterSources(stream, this, referenceText, mLight.Get(), mSources, mGround.Get());
    return true;
}

void LShadowMeshController::Save(Stream& stream)
{
    Controller::Save(stream);
    // The references come before the fade distances, as Load expects. The fade alphas are not
    // written, so a loaded controller starts with 1 for all three.
    ShadowRecords::SaveSources(stream, mLight.Get(), mSources, mGround.Get());
    stream.Write4(mFadeStart);
    stream.Write4(mFadeEnd);
}

int32_t LShadowMeshController::GetMemoryUsed() const { return Controller::GetMemoryUsed() + 80; }

int32_t LShadowMeshController::GetDiskUsed(const Stream& stream) const
{
    // The 20 fixed bytes are the light, the source count, the ground and the two fade distances at
    // 4 each; each source adds a 4-byte reference, so three sources give 32.
    return Controller::GetDiskUsed(stream) + 20 + 4 * static_cast<int32_t>(mSources.size());
}

} // namespace Ro3
