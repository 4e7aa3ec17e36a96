#include "scene/DlodNode.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DlodNode, "Ro3.DlodNode", SwitchNode);
RO3_REGISTER_FACTORY(DlodNode);

namespace {

float EntryOrZero(const Array<float>& values, int32_t index)
{
    return index >= 0 && index < values.GetQuantity() ? values[index] : 0.0f;
}

// Reads a count of entries that the file does not back with values; false
// (logged, load failed) for a negative count or one the load cannot afford.
bool ReadUnbackedCount(Stream& stream, int32_t& count, const char* what)
{
    count = 0;
    stream.Read4(count);
    if (stream.HasLoadFailed())
        return false;
    if (count < 0 || !stream.GrantSpareBytes(static_cast<int64_t>(count) * 4)) {
        LogError("DlodNode::Load: %s count %d is not allowed", what, count);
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

void WriteRange(Stream& stream, const Array<float>& values)
{
    stream.Write4(values.GetQuantity());
    stream.Write4Array(values.GetQuantity(), values.GetElements());
}

} // namespace

DlodNode::DlodNode(int32_t capacity, int32_t growStep)
    : SwitchNode(capacity, growStep), mModelCenter(0, 0, 0), mWorldCenter(0, 0, 0), mDistanceOffset(0.0f),
      mCurrentDistance(0.0f), mModelMinDist(0, 1), mModelMaxDist(0, 1), mWorldMinDist(0, 1), mWorldMaxDist(0, 1),
      mNoCameraReported(false)
{
}

DlodNode::~DlodNode() = default;

void DlodNode::SetModelDistance(int32_t index, float minimum, float maximum)
{
    if (index < 0) {
        LogError("DlodNode::SetModelDistance: index %d is negative", index);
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

float DlodNode::GetModelMinDistance(int32_t index) const { return EntryOrZero(mModelMinDist, index); }
float DlodNode::GetModelMaxDistance(int32_t index) const { return EntryOrZero(mModelMaxDist, index); }
float DlodNode::GetWorldMinDistance(int32_t index) const { return EntryOrZero(mWorldMinDist, index); }
float DlodNode::GetWorldMaxDistance(int32_t index) const { return EntryOrZero(mWorldMaxDist, index); }

void DlodNode::ReportNoCamera(const char* operation)
{
    if (mNoCameraReported)
        return;
    mNoCameraReported = true;
    LogError("%s: '%s' has no camera; no level is selected", operation, GetName().GetText());
}

void DlodNode::SelectLevelOfDetail(Camera* camera)
{
    const Transform& world = GetWorld();
    mWorldCenter = world.ApplyForward(mModelCenter);
    float scale = 1.0f;
    if (world.IsRSMatrix()) {
        const Vector3f& components = world.GetScale();
        scale = std::max(components.x, std::max(components.y, components.z));
    }
    const int32_t slots = GetQuantity();
    if (mWorldMinDist.GetQuantity() < slots)
        mWorldMinDist.SetQuantity(slots);
    if (mWorldMaxDist.GetQuantity() < slots)
        mWorldMaxDist.SetQuantity(slots);
    // A child beyond the stored ranges gets an empty range.
    for (int32_t i = 0; i < slots; ++i) {
        mWorldMinDist[i] = scale * EntryOrZero(mModelMinDist, i);
        mWorldMaxDist[i] = scale * EntryOrZero(mModelMaxDist, i);
    }
    SetActiveChild(NO_ACTIVE_CHILD);
    if (slots == 0)
        return;
    if (camera == nullptr) {
        ReportNoCamera("DlodNode::SelectLevelOfDetail");
        return;
    }
    const float distance = (mWorldCenter - camera->GetWorldLocation()).Length();
    float value = camera->GetFovScale() * distance + mDistanceOffset;
    if (value < 0.0f)
        value = 0.0f;
    for (int32_t i = 0; i < slots; ++i) {
        if (mWorldMinDist[i] <= value && value < mWorldMaxDist[i]) {
            SetActiveChild(i);
            break;
        }
    }
    mCurrentDistance = value;
}

void DlodNode::UpdateWorldData(double appTime)
{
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
    int32_t worldMinimum = 0;
    int32_t worldMaximum = 0;
    if (!ReadUnbackedCount(stream, worldMinimum, "world minimum") ||
        !ReadUnbackedCount(stream, worldMaximum, "world maximum"))
        return;
    if (!ReadRange(stream, mModelMinDist, "DlodNode model minimum") ||
        !ReadRange(stream, mModelMaxDist, "DlodNode model maximum"))
        return;
    mWorldMinDist.Reserve(0, false);
    mWorldMinDist.SetQuantity(worldMinimum);
    mWorldMaxDist.Reserve(0, false);
    mWorldMaxDist.SetQuantity(worldMaximum);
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
    stream.Write4(mWorldMinDist.GetQuantity());
    stream.Write4(mWorldMaxDist.GetQuantity());
    WriteRange(stream, mModelMinDist);
    WriteRange(stream, mModelMaxDist);
    stream.WritePointer(mLodCamera.Get());
}

int32_t DlodNode::GetMemoryUsed() const
{
    return SwitchNode::GetMemoryUsed() + static_cast<int32_t>(sizeof(DlodNode) - sizeof(SwitchNode)) +
           4 * (mModelMinDist.GetCapacity() + mModelMaxDist.GetCapacity() + mWorldMinDist.GetCapacity() +
                mWorldMaxDist.GetCapacity());
}

int32_t DlodNode::GetDiskUsed(const Stream& stream) const
{
    return SwitchNode::GetDiskUsed(stream) + 36 + 4 * (mModelMinDist.GetQuantity() + mModelMaxDist.GetQuantity());
}

void DlodNode::BreakLinks()
{
    SwitchNode::BreakLinks();
    mLodCamera = nullptr;
}

} // namespace Ro3
