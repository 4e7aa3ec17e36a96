/*
 * Shows one child of a switch node according to its distance from a camera. An update refreshes
 * the world data of the children first and then runs the selection, which brings the centre and
 * the ranges into world space, clears the active child and activates the one whose range holds the
 * measured value. The range table stores, scales and searches the ranges; the node supplies the
 * centre, the offset and the camera. Loading takes two steps: Load queues the camera's id and Link
 * later turns it into a reference.
 */
#include "scene/DlodNode.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DlodNode, "Ro3.DlodNode", SwitchNode);
RO3_REGISTER_FACTORY(DlodNode);

DlodNode::DlodNode(int32_t capacity, int32_t growStep)
    : SwitchNode(capacity, growStep), mModelCenter(0, 0, 0), mWorldCenter(0, 0, 0), mDistanceOffset(0.0f),
      mCurrentDistance(0.0f), mNoCameraReported(false)
{
}

DlodNode::~DlodNode() = default;

void DlodNode::SetModelDistance(int32_t index, float minimum, float maximum)
{
    mRanges.SetModelDistance("DlodNode", index, minimum, maximum);
}

// A child beyond the stored ranges gets an empty range.
constexpr LodDistanceTable::MissingRange kMissingRange = LodDistanceTable::MissingRange::Empty;

float DlodNode::GetModelMinDistance(int32_t index) const { return mRanges.GetModelMinDistance(index); }
float DlodNode::GetModelMaxDistance(int32_t index) const { return mRanges.GetModelMaxDistance(index); }
float DlodNode::GetWorldMinDistance(int32_t index) const { return mRanges.GetWorldMinDistance(index, kMissingRange); }
float DlodNode::GetWorldMaxDistance(int32_t index) const { return mRanges.GetWorldMaxDistance(index, kMissingRange); }

void DlodNode::ReportNoCamera(const char* operation)
{
    if (mNoCameraReported)
        return;
    mNoCameraReported = true;
    LogError("%s: '%s' has no camera; no level is selected", operation, GetName().GetText());
}

// The centre, the world ranges and the cleared selection are brought up to date even without
// children or a camera; mCurrentDistance then keeps its last value.
void DlodNode::SelectLevelOfDetail(Camera* camera)
{
    const Transform& world = GetWorld();
    mWorldCenter = world.ApplyForward(mModelCenter);
    float scale = 1.0f;
    // A transform that is not rotation and scale leaves the factor at 1. With scale components (1,
    // 3, 2) the factor is 3, so a model range of 0 to 10 becomes 0 to 30.
    if (world.IsRSMatrix()) {
        const Vector3f& components = world.GetScale();
        scale = std::max(components.x, std::max(components.y, components.z));
    }
    const int32_t slots = GetQuantity();
    mRanges.ScaleToWorld(scale, slots, kMissingRange);
    SetActiveChild(NO_ACTIVE_CHILD);
    if (slots == 0)
        return;
    if (camera == nullptr) {
        ReportNoCamera("DlodNode::SelectLevelOfDetail");
        return;
    }
    const float distance = (mWorldCenter - camera->GetWorldLocation()).Length();
    // A field-of-view scale of 0.5, a distance of 40 and an offset of -5 give 15. A negative sum
    // is raised to 0, so that a range starting at 0 can still hold it.
    float value = camera->GetFovScale() * distance + mDistanceOffset;
    if (value < 0.0f)
        value = 0.0f;
    const int32_t level = mRanges.Select(value, slots);
    if (level >= 0)
        SetActiveChild(level);
    mCurrentDistance = value;
}

void DlodNode::UpdateWorldData(double appTime)
{
    // Goes past SwitchNode to Node's update, so that whichever level is chosen next already has
    // current world data.
    Node::UpdateWorldData(appTime);
    SelectLevelOfDetail(mLodCamera.Get());
}

void DlodNode::Load(Stream& stream, StreamLink& link)
{
    SwitchNode::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    ReadStreamElements(stream, 1, &mModelCenter);
    stream.Read4(mDistanceOffset);
    if (!mRanges.Load(stream, "DlodNode"))
        return;
    // The camera's id is queued after the base class's ids, and Link asks for it in the same
    // order.
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void DlodNode::Link(Stream& stream, StreamLink& link)
{
    SwitchNode::Link(stream, link);
    link.LinkNext(stream, mLodCamera);
}

bool DlodNode::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SwitchNode::Register(stream, owner, referenceText))
        return false;
    if (mLodCamera)
        stream.RegisterReference(mLodCamera.Get(), this, referenceText);
    return true;
}

void DlodNode::Save(Stream& stream)
{
    SwitchNode::Save(stream);
    WriteStreamElements(stream, 1, &mModelCenter);
    stream.Write4(mDistanceOffset);
    mRanges.Save(stream);
    stream.WritePointer(mLodCamera.Get());
}

int32_t DlodNode::GetMemoryUsed() const
{
    return SwitchNode::GetMemoryUsed() + static_cast<int32_t>(sizeof(DlodNode) - sizeof(SwitchNode)) +
           mRanges.GetMemoryUsed();
}

int32_t DlodNode::GetDiskUsed(const Stream& stream) const
{
    // The centre (12 bytes), the offset and the camera's reference, then the ranges.
    return SwitchNode::GetDiskUsed(stream) + 20 + mRanges.GetDiskUsed();
}

void DlodNode::BreakLinks()
{
    SwitchNode::BreakLinks();
    mLodCamera = nullptr;
}

} // namespace Ro3
