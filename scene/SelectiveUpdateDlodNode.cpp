/*
 * Chooses one child by distance and spends the geometric update on that child alone. With a
 * level-of-detail camera set, UpdateWorldData selects the level, places the bound, tests it for
 * culling and updates the child, in that order, and UpdateWorldBound then leaves the result alone.
 * With no such camera the update takes Node's path and Draw makes the selection. InitModelBound or
 * SetModelBound has to supply the model bound before an update with a camera, unless the owner
 * keeps the world bound itself.
 */
#include "scene/SelectiveUpdateDlodNode.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "scene/PolyBudgetNode.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SelectiveUpdateDlodNode, "Ro3.SelectiveUpdateDlodNode", DlodNode);
RO3_REGISTER_FACTORY(SelectiveUpdateDlodNode);

SelectiveUpdateDlodNode::SelectiveUpdateDlodNode(int32_t capacity, int32_t growStep) : DlodNode(capacity, growStep) {}

SelectiveUpdateDlodNode::~SelectiveUpdateDlodNode() = default;

bool SelectiveUpdateDlodNode::CulledWithAllPlanes(Camera& camera, const BoundingVolume& bound)
{
    const uint32_t saved = camera.GetPlaneState();
    camera.SetPlaneState(0xFFFFFFFFu);
    const bool culled = camera.Culled(bound);
    camera.SetPlaneState(saved);
    return culled;
}

void SelectiveUpdateDlodNode::UpdateActiveChild(double appTime)
{
    Spatial* child = GetActiveSpatial();
    if (child == nullptr)
        return;
    const Node* parent = GetParent();
    if (parent != nullptr && parent->IsDerived(PolyBudgetNode::TYPE))
        return;
    // False stops the child from refreshing the bounds above it: this node's bound comes from the
    // model bound or its owner, not from the child.
    child->UpdateGS(appTime, false);
}

void SelectiveUpdateDlodNode::UpdateWorldData(double appTime)
{
    Camera* camera = GetLodCamera();
    if (camera == nullptr) {
        Node::UpdateWorldData(appTime);
        return;
    }
    // Calls Spatial directly, past Node, so that no child is updated before the culling test has
    // passed.
    Spatial::UpdateWorldData(appTime);
    SelectLevelOfDetail(camera);
    if (GetActiveSpatial() == nullptr)
        return;
    // The bound must be placed here, before the test: the child is not updated yet, and
    // UpdateWorldBound does nothing while a camera is set.
    if (mModelBound) {
        if (!IsWorldBoundCurrent())
            mModelBound->TransformBy(GetWorld(), *GetWorldBound());
    } else if (!IsWorldBoundCurrent()) {
        LogError("InitModelBound() must be called to initialize '%s'.", GetName().GetText());
        return;
    }
    if (CulledWithAllPlanes(*camera, *GetWorldBound())) {
        SetActiveChild(NO_ACTIVE_CHILD);
        return;
    }
    UpdateActiveChild(appTime);
}

void SelectiveUpdateDlodNode::UpdateWorldBound()
{
    if (GetLodCamera() != nullptr)
        return;
    if (mModelBound) {
        mModelBound->TransformBy(GetWorld(), *GetWorldBound());
        return;
    }
    Node::UpdateWorldBound();
}

void SelectiveUpdateDlodNode::Draw(Renderer* renderer, bool noCull)
{
    // With a camera the update has already chosen; selecting again could bring back a child that
    // was culled and not updated.
    if (GetLodCamera() == nullptr)
        SelectLevelOfDetail(renderer != nullptr ? renderer->GetCamera() : nullptr);
    SwitchNode::Draw(renderer, noCull);
}

void SelectiveUpdateDlodNode::InitModelBound()
{
    bool first = true;
    Vector3f center = GetModelCenter();
    for (int32_t i = 0; i < GetQuantity(); ++i) {
        Spatial* child = GetChild(i);
        if (child == nullptr)
            continue;
        // The child's World is overwritten and stays identity until an update composes it again.
        child->GetWorld().MakeIdentity();
        child->UpdateBS();
        const BoundingVolume& bound = *child->GetWorldBound();
        if (first) {
            Ptr<Object> copy = const_cast<BoundingVolume&>(bound).Copy();
            if (copy && copy->IsDerived(BoundingVolume::TYPE))
                mModelBound = static_cast<BoundingVolume*>(copy.Get());
            center = bound.GetCenter();
            first = false;
            continue;
        }
        if (mModelBound)
            mModelBound->GrowToContain(bound);
        // Later children weigh more, so child order matters: centres at 0, 4 and 8 on one axis
        // give 2, then 5, not the mean 4.
        center = (center + bound.GetCenter()) * 0.5f;
    }
    SetModelCenter(center);
}

void SelectiveUpdateDlodNode::Load(Stream& stream, StreamLink& link)
{
    DlodNode::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    // Link takes ids in the order they are added, so this one must follow those of the base class.
    link.Add(id);
}

void SelectiveUpdateDlodNode::Link(Stream& stream, StreamLink& link)
{
    DlodNode::Link(stream, link);
    link.LinkNext(stream, mModelBound);
}

bool SelectiveUpdateDlodNode::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!DlodNode::Register(stream, owner, referenceText))
        return false;
    if (mModelBound)
        stream.RegisterReference(mModelBound.Get(), this, referenceText);
    return true;
}

void SelectiveUpdateDlodNode::Save(Stream& stream)
{
    DlodNode::Save(stream);
    stream.WritePointer(mModelBound.Get());
}

int32_t SelectiveUpdateDlodNode::GetMemoryUsed() const { return DlodNode::GetMemoryUsed() + 4; }

int32_t SelectiveUpdateDlodNode::GetDiskUsed(const Stream& stream) const { return DlodNode::GetDiskUsed(stream) + 4; }

void SelectiveUpdateDlodNode::BreakLinks()
{
    DlodNode::BreakLinks();
    mModelBound = nullptr;
}

} // namespace Ro3
