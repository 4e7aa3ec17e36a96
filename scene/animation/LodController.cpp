/*
 * When the node passes culling, OnVisible scales the model ranges to world units, hides every
 * child, measures from the camera to the surface of the node's world bound and activates the child
 * whose range holds the result. LodDistanceTable does the range storage, the lookup and its own
 * part of the record. Load and Save must keep one order: the offset, then the ranges.
 */
#include "scene/animation/LodController.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/BoxBV.h"
#include "scene/Camera.h"
#include "scene/SwitchNode.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LodController, "Ro3.LodController", Controller);
RO3_REGISTER_FACTORY(LodController);

namespace {

// A child past the stored ranges shows for the last stored range.
constexpr LodDistanceTable::MissingRange kMissingRange = LodDistanceTable::MissingRange::RepeatLast;

} // namespace

LodController::LodController()
    : mDistanceOffset(0.0f), mLastDistance(0.0f)
{
}

LodController::~LodController() = default;

void LodController::SetModelDistance(int32_t index, float minimum, float maximum)
{
    mRanges.SetModelDistance("LodController", index, minimum, maximum);
}

float LodController::GetWorldMinDistance(int32_t index) const { return mRanges.GetWorldMinDistance(index, kMissingRange); }

float LodController::GetWorldMaxDistance(int32_t index) const { return mRanges.GetWorldMaxDistance(index, kMissingRange); }

bool LodController::OnVisible(Camera* camera)
{
    SceneObject* object = GetObject();
    if (object == nullptr || !object->IsDerived(SwitchNode::TYPE) || camera == nullptr)
        return false;
    auto& node = *static_cast<SwitchNode*>(object);
    const Transform& world = node.GetWorld();
    // One factor serves all ranges, so a node scaled by (1, 3, 2) has them multiplied by 3. A
    // world matrix that fails IsRSMatrix leaves the factor at 1.
    float scale = 1.0f;
    if (world.IsRSMatrix()) {
        const Vector3f& components = world.GetScale();
        scale = std::max(components.x, std::max(components.y, components.z));
    }
    const int32_t children = node.GetQuantity();
    mRanges.ScaleToWorld(scale, children, kMissingRange);
    // Cleared before the selection, so a distance that no range holds shows nothing instead of the
    // child chosen last time.
    node.SetActiveChild(SwitchNode::NO_ACTIVE_CHILD);
    if (children == 0)
        return true;
    const Vector3f location = camera->GetWorldLocation();
    const BoundingVolume& bound = *node.GetWorldBound();
    float distance;
    if (bound.GetBVType() == BoundingVolume::BV_BOX) {
        const OrientedBox& box = static_cast<const BoxBV&>(bound).GetBox();
        const Vector3f offset = location - box.center;
        // The largest overshoot along one box axis, not the straight-line distance: extents (2, 1,
        // 1) and an offset of (5, 3, 0) along the axes give 3, 2 and -1, so 3. A camera inside the
        // box gets 0.
        distance = 0.0f;
        for (int k = 0; k < 3; ++k)
            distance = std::max(distance, std::fabs(offset.Dot(box.axis[k])) - box.extent[k]);
    } else {
        distance = (location - bound.GetCenter()).Length() - bound.GetRadius();
    }
    // The spherical distance is negative inside the bound. The offset goes in before the clamp, so
    // -5 with an offset of 2 still gives 0.
    float value = distance + mDistanceOffset;
    if (value < 0.0f)
        value = 0.0f;
    mLastDistance = value;
    const int32_t level = mRanges.Select(value, children);
    if (level >= 0)
        node.SetActiveChild(level);
    return true;
}

void LodController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mDistanceOffset);
    mRanges.Load(stream, "LodController");
}

void LodController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.Write4(mDistanceOffset);
    mRanges.Save(stream);
}

int32_t LodController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(LodController) - sizeof(Controller)) +
           mRanges.GetMemoryUsed();
}

int32_t LodController::GetDiskUsed(const Stream& stream) const
{
    // The offset, then the ranges.
    return Controller::GetDiskUsed(stream) + 4 + mRanges.GetDiskUsed();
}

} // namespace Ro3
