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

// The entry at index clamped into the array; 0 for an empty one.
float ClampedEntry(const Array<float>& values, int32_t index)
{
    const int32_t count = values.GetQuantity();
    if (count == 0)
        return 0.0f;
    return values[std::clamp(index, 0, count - 1)];
}

bool ReadWorldCount(Stream& stream, int32_t& count)
{
    count = 0;
    stream.Read4(count);
    if (stream.HasLoadFailed())
        return false;
    if (count < 0 || !stream.GrantSpareBytes(static_cast<int64_t>(count) * 4)) {
        LogError("LodController::Load: world range count %d is not allowed", count);
        stream.FailLoad();
        return false;
    }
    return true;
}

bool ReadRange(Stream& stream, Array<float>& values, const char* what)
{
    int32_t count = 0;
    if (!stream.ReadCount(count, 4, what))
        return false;
    values.Reserve(0, false);
    values.SetQuantity(count);
    stream.Read4Array(count, values.GetElements());
    return !stream.HasLoadFailed();
}

} // namespace

LodController::LodController()
    : mDistanceOffset(0.0f), mLastDistance(0.0f), mModelMinDist(0, 1), mModelMaxDist(0, 1), mWorldMinDist(0, 1),
      mWorldMaxDist(0, 1)
{
}

LodController::~LodController() = default;

void LodController::SetModelDistance(int32_t index, float minimum, float maximum)
{
    if (index < 0) {
        LogError("LodController::SetModelDistance: index %d is negative", index);
        return;
    }
    for (Array<float>* values : {&mModelMinDist, &mModelMaxDist, &mWorldMinDist, &mWorldMaxDist})
        if (values->GetQuantity() <= index)
            values->SetQuantity(index + 1);
    mModelMinDist[index] = minimum;
    mModelMaxDist[index] = maximum;
    mWorldMinDist[index] = minimum;
    mWorldMaxDist[index] = maximum;
}

float LodController::GetWorldMinDistance(int32_t index) const { return ClampedEntry(mWorldMinDist, index); }

float LodController::GetWorldMaxDistance(int32_t index) const { return ClampedEntry(mWorldMaxDist, index); }

bool LodController::OnVisible(Camera* camera)
{
    SceneObject* object = GetObject();
    if (object == nullptr || !object->IsDerived(SwitchNode::TYPE) || camera == nullptr)
        return false;
    auto& node = *static_cast<SwitchNode*>(object);
    const Transform& world = node.GetWorld();
    float scale = 1.0f;
    if (world.IsRSMatrix()) {
        const Vector3f& components = world.GetScale();
        scale = std::max(components.x, std::max(components.y, components.z));
    }
    const int32_t children = node.GetQuantity();
    if (mWorldMinDist.GetQuantity() < children)
        mWorldMinDist.SetQuantity(children);
    if (mWorldMaxDist.GetQuantity() < children)
        mWorldMaxDist.SetQuantity(children);
    for (int32_t i = 0; i < children; ++i) {
        mWorldMinDist[i] = scale * ClampedEntry(mModelMinDist, i);
        mWorldMaxDist[i] = scale * ClampedEntry(mModelMaxDist, i);
    }
    node.SetActiveChild(SwitchNode::NO_ACTIVE_CHILD);
    if (children == 0)
        return true;
    const Vector3f location = camera->GetWorldLocation();
    const BoundingVolume& bound = *node.GetWorldBound();
    float distance;
    if (bound.GetBVType() == BoundingVolume::BV_BOX) {
        const OrientedBox& box = static_cast<const BoxBV&>(bound).GetBox();
        const Vector3f offset = location - box.center;
        distance = 0.0f;
        for (int k = 0; k < 3; ++k)
            distance = std::max(distance, std::fabs(offset.Dot(box.axis[k])) - box.extent[k]);
    } else {
        distance = (location - bound.GetCenter()).Length() - bound.GetRadius();
    }
    float value = distance + mDistanceOffset;
    if (value < 0.0f)
        value = 0.0f;
    mLastDistance = value;
    for (int32_t i = 0; i < children; ++i) {
        if (mWorldMinDist[i] <= value && value < mWorldMaxDist[i]) {
            node.SetActiveChild(i);
            break;
        }
    }
    return true;
}

void LodController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mDistanceOffset);
    int32_t worldMinimum = 0;
    int32_t worldMaximum = 0;
    if (!ReadWorldCount(stream, worldMinimum) || !ReadWorldCount(stream, worldMaximum))
        return;
    if (!ReadRange(stream, mModelMinDist, "LodController model minimum") ||
        !ReadRange(stream, mModelMaxDist, "LodController model maximum"))
        return;
    mWorldMinDist.Reserve(0, false);
    mWorldMinDist.SetQuantity(worldMinimum);
    mWorldMaxDist.Reserve(0, false);
    mWorldMaxDist.SetQuantity(worldMaximum);
}

void LodController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.Write4(mDistanceOffset);
    stream.Write4(mWorldMinDist.GetQuantity());
    stream.Write4(mWorldMaxDist.GetQuantity());
    stream.Write4(mModelMinDist.GetQuantity());
    stream.Write4Array(mModelMinDist.GetQuantity(), mModelMinDist.GetElements());
    stream.Write4(mModelMaxDist.GetQuantity());
    stream.Write4Array(mModelMaxDist.GetQuantity(), mModelMaxDist.GetElements());
}

int32_t LodController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(LodController) - sizeof(Controller)) +
           4 * (mModelMinDist.GetCapacity() + mModelMaxDist.GetCapacity() + mWorldMinDist.GetCapacity() +
                mWorldMaxDist.GetCapacity());
}

int32_t LodController::GetDiskUsed(const Stream& stream) const
{
    return Controller::GetDiskUsed(stream) + 20 + 4 * (mModelMinDist.GetQuantity() + mModelMaxDist.GetQuantity());
}

} // namespace Ro3
