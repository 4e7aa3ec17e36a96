/*
 * Reads, checks, links and writes one stored camera placement. Load fills the plain fields from a
 * fixed-size record but gets the two curves only as ids, which it queues in the StreamLink. Link
 * later turns them into mRail and mPath, and runs that step only if Load got to its end, which
 * mCurvesToLink records. Save writes the same words in the same order as Load reads them, so the
 * two have to change together, along with RECORD_BYTES.
 */
#include "scene/cameras/ReplayCamera.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ReplayCamera, "Ro3.ReplayCamera", SceneObject);
RO3_REGISTER_FACTORY(ReplayCamera);

namespace {
bool AllFinite(const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}
} // namespace

ReplayCamera::ReplayCamera()
{
    // In a 4 × 4 matrix stored as 16 floats the indices 0, 5, 10 and 15 form the diagonal, which
    // is what i % 5 == 0 picks.
    for (int32_t i = 0; i < 16; ++i)
        placement.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

ReplayCamera::~ReplayCamera() = default;

void ReplayCamera::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    mCurvesToLink = false;
    // Returning here leaves mCurvesToLink false, so Link does not ask for curves whose ids were
    // never queued.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // 16 placement floats, 15 for the region (3 + 3 × 4) and 9 settings; with three integers and
    // two ids that makes 45 words, or 180 bytes.
    float values[16 + 15 + 9];
    stream.Read4Array(16 + 15 + 9, values);
    stream.Read4(priority);
    stream.Read4(lookMode);
    stream.Read4(group);
    uint32_t railId = 0;
    uint32_t pathId = 0;
    stream.Read4(railId);
    stream.Read4(pathId);
    if (stream.HasLoadFailed())
        return;
    // Checked before the floats are copied, so a NaN or infinity does not reach the placement or
    // the region.
    if (!AllFinite(values, 16 + 15 + 9)) {
        LogError("ReplayCamera::Load: a value of camera placement '%s' is not finite", GetName().GetText());
        stream.FailLoad();
        return;
    }
    for (int32_t i = 0; i < 16; ++i)
        placement.m[i] = values[i];
    const float* box = values + 16;
    region.center = Vector3f(box[0], box[1], box[2]);
    for (int32_t axis = 0; axis < 3; ++axis) {
        // Each axis takes four floats after the centre: axis 1 starts at box + 7, with its extent
        // at box + 10.
        const float* entry = box + 3 + 4 * axis;
        region.axis[axis] = Vector3f(entry[0], entry[1], entry[2]);
        region.extent[axis] = entry[3];
        const float length = region.axis[axis].Length();
        if (std::fabs(length - 1.0f) > 0.001f || region.extent[axis] < 0.0f) {
            LogError("ReplayCamera::Load: camera placement '%s' has a region axis %d of length %g and extent %g",
                     GetName().GetText(), axis, static_cast<double>(length),
                     static_cast<double>(region.extent[axis]));
            stream.FailLoad();
            return;
        }
    }
    const float* rest = values + 31;
    startSpeed = rest[0];
    maxAcceleration = rest[1];
    deceleration = rest[2];
    startFov = rest[3];
    targetFov = rest[4];
    zoomPercent = rest[5];
    reserved = rest[6];
    fovRate = rest[7];
    roll = rest[8];
    // The rail goes first and the path second; Link takes them back in this order.
    link.Add(railId);
    link.Add(pathId);
    mCurvesToLink = true;
}

void ReplayCamera::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    if (!mCurvesToLink)
        return;
    mCurvesToLink = false;
    link.LinkNext(stream, mRail);
    link.LinkNext(stream, mPath);
}

bool ReplayCamera::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mRail.Get(), this, referenceText);
    stream.RegisterReference(mPath.Get(), this, referenceText);
    return true;
}

void ReplayCamera::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4Array(16, placement.m);
    stream.Write4(region.center.x);
    stream.Write4(region.center.y);
    stream.Write4(region.center.z);
    for (int32_t axis = 0; axis < 3; ++axis) {
        stream.Write4(region.axis[axis].x);
        stream.Write4(region.axis[axis].y);
        stream.Write4(region.axis[axis].z);
        stream.Write4(region.extent[axis]);
    }
    const float rest[9] = {startSpeed, maxAcceleration,
                           deceleration, startFov, targetFov, zoomPercent, reserved, fovRate, roll};
    stream.Write4Array(9, rest);
    stream.Write4(priority);
    stream.Write4(lookMode);
    stream.Write4(group);
    stream.WritePointer(mRail.Get());
    stream.WritePointer(mPath.Get());
}

int32_t ReplayCamera::GetMemoryUsed() const
{
    // Both curves count in full, so a curve shared by two placements is included in the figure of
    // each.
    int32_t bytes = SceneObject::GetMemoryUsed() + RECORD_BYTES;
    if (mRail)
        bytes += mRail->GetMemoryUsed();
    if (mPath)
        bytes += mPath->GetMemoryUsed();
    return bytes;
}

int32_t ReplayCamera::GetDiskUsed(const Stream& stream) const
{
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES;
}

void ReplayCamera::BreakLinks()
{
    SceneObject::BreakLinks();
    mRail = nullptr;
    mPath = nullptr;
}

} // namespace Ro3
