/*
 * Moves a point set and its points by speeds multiplied with the control time. Update confirms
 * that the object is a point set, then MoveGroup changes the set's local transform and MovePoints
 * changes its vertices and normals in place. The per-point data sits in four parallel arrays that
 * are resized together, so the length of one stands for all. SetObject normally clears and resizes
 * these arrays, except at the first attachment after a successful Load, which a flag lets pass
 * with the stored motion intact.
 */
#include "scene/animation/PointController.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "scene/geometry/Polypoint.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PointController, "Ro3.PointController", Controller);
RO3_REGISTER_FACTORY(PointController);

namespace {
// Per point: two speeds and two axes.
const int32_t kPointBytes = 32;
// A unit axis for slots not yet set; their speeds start at zero, so nothing moves until a speed is
// given.
const Vector3f kDefaultAxis(0.0f, 0.0f, 1.0f);
} // namespace

PointController::PointController()
    : mGroupLinearSpeed(0.0f), mGroupAngularSpeed(0.0f), mGroupLinearAxis(kDefaultAxis),
      mGroupAngularAxis(kDefaultAxis), mLoadedMotion(false)
{
}

PointController::~PointController() = default;

// Also clears the group motion, so speeds set before attaching are lost. A negative count is taken
// as zero.
void PointController::Reset(int32_t points)
{
    const size_t count = static_cast<size_t>(std::max(points, 0));
    mGroupLinearSpeed = 0.0f;
    mGroupAngularSpeed = 0.0f;
    mGroupLinearAxis = kDefaultAxis;
    mGroupAngularAxis = kDefaultAxis;
    mLinearSpeeds.assign(count, 0.0f);
    mAngularSpeeds.assign(count, 0.0f);
    mLinearAxes.assign(count, kDefaultAxis);
    mAngularAxes.assign(count, kDefaultAxis);
}

void PointController::SetObject(SceneObject* object)
{
    const bool pointSet = object != nullptr && object->IsDerived(Polypoint::TYPE);
    // The result is not used: the call only logs, and the object is attached whatever its type.
    mObjectCheck.Accepts(object, Polypoint::TYPE, *this,
                         "PointController::SetObject: '%s' is attached to '%s', which is no point set");
    Controller::SetObject(object);
    // A loaded controller is attached by its point set's link: it keeps the
    // motion it stored.
    if (mLoadedMotion && object != nullptr) {
        mLoadedMotion = false;
        return;
    }
    const Vector3fArray* vertices = pointSet ? static_cast<Polypoint*>(object)->GetVertices() : nullptr;
    // A wrong type or a set without vertices ends with zero points.
    Reset(vertices != nullptr ? vertices->GetQuantity() : 0);
}

void PointController::SetPointLinear(int32_t point, float speed, const Vector3f& axis)
{
    if (point < 0 || point >= GetPointCount())
        return;
    mLinearSpeeds[static_cast<size_t>(point)] = speed;
    mLinearAxes[static_cast<size_t>(point)] = axis;
}

void PointController::SetPointAngular(int32_t point, float speed, const Vector3f& axis)
{
    if (point < 0 || point >= GetPointCount())
        return;
    mAngularSpeeds[static_cast<size_t>(point)] = speed;
    mAngularAxes[static_cast<size_t>(point)] = axis;
}

Polypoint* PointController::GetPointSet()
{
    SceneObject* object = GetObject();
    if (object == nullptr)
        return nullptr;
    if (!mObjectCheck.Accepts(object, Polypoint::TYPE, *this,
                              "PointController::Update: '%s' drives '%s', which is no point set"))
        return nullptr;
    return static_cast<Polypoint*>(object);
}

bool PointController::Update(double appTime)
{
    // The base class decides first whether this update runs at all; the object is looked at only
    // after that.
    if (!Controller::Update(appTime) || GetPointSet() == nullptr)
        return false;
    const float controlTime = static_cast<float>(GetControlTime(appTime));
    MoveGroup(controlTime);
    MovePoints(controlTime);
    return true;
}

void PointController::MoveGroup(float controlTime)
{
    Polypoint* points = GetPointSet();
    if (points == nullptr)
        return;
    Transform& local = points->GetLocal();
    // The full control time is used, not the time since the last update: speed 2 at control times
    // 1 and 2 moves the set by 2 and then by 4, 6 in total.
    local.SetTranslate(local.GetTranslate() + mGroupLinearAxis * (mGroupLinearSpeed * controlTime));
    const Matrix3f turn = Matrix3f::FromAxisAngle(mGroupAngularAxis, controlTime * mGroupAngularSpeed);
    // The new turn is multiplied on the left, so it acts after the rotation already there, about
    // an axis in the parent's frame.
    local.SetRotate(turn * local.GetMatrix());
}

void PointController::MovePoints(float controlTime)
{
    // Looked up again because this method is public and virtual and can be called without Update.
    Polypoint* points = GetPointSet();
    if (points == nullptr || points->GetVertices() == nullptr)
        return;
    Vector3fArray& vertices = *points->GetVertices();
    // Only points that the set uses, the data describes and the array holds.
    const int32_t count =
        std::min({points->GetActiveQuantity(), GetPointCount(), vertices.GetQuantity()});
    // With 50 active points, data for 40 and an array of 60, the first 40 move. The axis is not
    // normalised, so an axis of length 2 doubles the distance.
    for (int32_t i = 0; i < count; ++i) {
        const size_t p = static_cast<size_t>(i);
        vertices.GetData()[i] += mLinearAxes[p] * (controlTime * mLinearSpeeds[p]);
    }
    Vector3fArray* normals = points->GetNormals();
    if (normals == nullptr)
        return;
    const int32_t turned = std::min(count, normals->GetQuantity());
    for (int32_t i = 0; i < turned; ++i) {
        const size_t p = static_cast<size_t>(i);
        // The angular motion turns only the point's normal; its position changes through the
        // linear part alone.
        const Matrix3f turn = Matrix3f::FromAxisAngle(mAngularAxes[p], controlTime * mAngularSpeeds[p]);
        Vector3f normal = turn * normals->GetData()[i];
        const float length = normal.Length();
        // The normal is stored back and turned again next time, so rescaling it to length 1 stops
        // rounding errors from building up. A zero normal is left alone to avoid dividing by zero.
        if (length > 0.0f)
            normal = normal / length;
        normals->GetData()[i] = normal;
    }
}

void PointController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mGroupLinearSpeed);
    stream.Read4(mGroupAngularSpeed);
    ReadStreamElements(stream, 1, &mGroupLinearAxis);
    ReadStreamElements(stream, 1, &mGroupAngularAxis);
    int32_t points = 0;
    // Returning here leaves the loaded flag unset, so the next attachment resets the motion,
    // including the group values already read.
    if (!stream.ReadCount(points, kPointBytes, "PointController point"))
        return;
    const size_t count = static_cast<size_t>(points);
    // The arrays must have their full size before the reads below write through their data
    // pointers.
    mLinearSpeeds.assign(count, 0.0f);
    mAngularSpeeds.assign(count, 0.0f);
    mLinearAxes.assign(count, kDefaultAxis);
    mAngularAxes.assign(count, kDefaultAxis);
    if (points > 0) {
        stream.Read4Array(points, mLinearSpeeds.data());
        stream.Read4Array(points, mAngularSpeeds.data());
        ReadStreamElements(stream, points, mLinearAxes.data());
        ReadStreamElements(stream, points, mAngularAxes.data());
    }
    mLoadedMotion = true;
}

// Each array is written whole, one after another, not point by point; Load reads them in the same
// order.
void PointController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.Write4(mGroupLinearSpeed);
    stream.Write4(mGroupAngularSpeed);
    WriteStreamElements(stream, 1, &mGroupLinearAxis);
    WriteStreamElements(stream, 1, &mGroupAngularAxis);
    const int32_t points = GetPointCount();
    stream.Write4(points);
    if (points > 0) {
        stream.Write4Array(points, mLinearSpeeds.data());
        stream.Write4Array(points, mAngularSpeeds.data());
        WriteStreamElements(stream, points, mLinearAxes.data());
        WriteStreamElements(stream, points, mAngularAxes.data());
    }
}

int32_t PointController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(PointController) - sizeof(Controller)) +
           kPointBytes * GetPointCount();
}

int32_t PointController::GetDiskUsed(const Stream& stream) const
{
    // 36 bytes are two group speeds (8), two group axes (24) and the count (4). Ten points add 10
    // * 32, giving 356.
    return Controller::GetDiskUsed(stream) + 36 + kPointBytes * GetPointCount();
}

} // namespace Ro3
