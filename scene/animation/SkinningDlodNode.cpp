/*
 * Selects a level for the camera, carries the model bound into world space and tests it against
 * the view before any child is updated. Both methods find the skeleton by its position, so it must
 * stay in the last slot. InitModelBound has to run before the first update that is to show
 * anything.
 */
#include "scene/animation/SkinningDlodNode.h"

#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkinningDlodNode, "Ro3.SkinningDlodNode", SelectiveUpdateDlodNode);
RO3_REGISTER_FACTORY(SkinningDlodNode);

SkinningDlodNode::SkinningDlodNode() : SelectiveUpdateDlodNode(1, 1), mNoBoundReported(false) {}

SkinningDlodNode::~SkinningDlodNode() = default;

void SkinningDlodNode::UpdateWorldData(double appTime)
{
    Camera* camera = GetLodCamera();
    if (camera == nullptr)
        return;
    Spatial::UpdateWorldData(appTime);
    SelectLevelOfDetail(camera);
    if (GetActiveSpatial() == nullptr)
        return;
    BoundingVolume* modelBound = GetModelBound();
    if (modelBound == nullptr) {
        // Nothing to cull with: the node waits for InitModelBound.
        if (!mNoBoundReported) {
            mNoBoundReported = true;
            LogError("SkinningDlodNode::UpdateWorldData: InitModelBound() must be called to initialize '%s'.",
                     GetName().GetText());
        }
        SetActiveChild(NO_ACTIVE_CHILD);
        return;
    }
    // The world bound follows the node's current transform, so it is renewed before the culling
    // test reads it.
    modelBound->TransformBy(GetWorld(), *GetWorldBound());
    if (CulledWithAllPlanes(*camera, *GetWorldBound())) {
        SetActiveChild(NO_ACTIVE_CHILD);
        return;
    }
    // Skinning reads the bones' world transforms, so the skeleton goes first; otherwise the level
    // could be skinned with the previous pose.
    if (Spatial* skeleton = GetChild(GetQuantity() - 1))
        skeleton->UpdateGS(appTime, false);
    UpdateActiveChild(appTime);
}

void SkinningDlodNode::InitModelBound()
{
    if (GetQuantity() < 2) {
        LogError("SkinningDlodNode '%s' has only 1 child. Either the model or the skeleton is missing.",
                 GetName().GetText());
        SelectiveUpdateDlodNode::InitModelBound();
        return;
    }
    const int32_t last = GetQuantity() - 1;
    // The emptied slot is passed over by the levels' bound.
    Ptr<Spatial> skeleton = DetachChildAt(last);
    SelectiveUpdateDlodNode::InitModelBound();
    SetChild(last, skeleton.Get());
    // Both limits are the largest float, which leaves an empty range.
    SetModelDistance(last, 3.4028235e38f, 3.4028235e38f);
}

} // namespace Ro3
