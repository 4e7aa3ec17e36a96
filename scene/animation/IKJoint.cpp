/*
 * Moves one element along or about a single axis so that the effectors of its goals come nearer to
 * their targets. Each step computes the best movement in closed form from the goals' world
 * positions, cuts it to the axis limits, predicts the resulting distances, and writes the
 * element's local transform only if their sum shrinks. World transforms are read but not updated
 * by a step, so the caller has to refresh the joint and what hangs below it before the next step.
 * Streaming keeps the element as a plain pointer and the goals as counted ones, both resolved in
 * Link from ids queued by Load.
 */
#include "scene/animation/IKJoint.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/Node.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(IKJoint, "Ro3.IKJoint", SceneObject);
RO3_REGISTER_FACTORY(IKJoint);

namespace {

const float kLargest = 3.4028235e38f;

// The limit rule: inside the open range the value moves freely; at or past
// a limit it stops there and the step is cut to reach it exactly.
void ApplyLimit(float current, float minimum, float maximum, float& step, float& value)
{
    const float desired = current + step;
    if (desired > minimum && desired < maximum) {
        value = desired;
    } else if (desired >= maximum) {
        step = maximum - current;
        value = maximum;
    } else if (desired <= minimum) {
        step = minimum - current;
        value = minimum;
    } else {
        // Reached only when a comparison involves a value that is not a number; the joint then
        // stays where it is.
        step = 0.0f;
        value = current;
    }
}

} // namespace

// A new joint may not move on any axis. Its translation limits are the largest finite floats, in
// effect no limit, and its angles may span a full turn.
IKJoint::IKJoint() : mJointObject(nullptr), mJointGoals(0, 1), mGoalsToLink(0), mSearching(false)
{
    for (int32_t i = 0; i < 3; ++i) {
        mAllowTranslation[i] = false;
        mMinTranslation[i] = -kLargest;
        mMaxTranslation[i] = kLargest;
        mAllowRotation[i] = false;
        mMinRotation[i] = -Mathf::PI;
        mMaxRotation[i] = Mathf::PI;
    }
}

IKJoint::~IKJoint() = default;

IKGoal* IKJoint::GetGoal(int32_t index) const
{
    if (index < 0 || index >= mJointGoals.GetQuantity())
        return nullptr;
    return mJointGoals[index].Get();
}

void IKJoint::AllowTranslation(int32_t axis, bool allow, float minimum, float maximum)
{
    if (axis < 0 || axis > 2)
        return;
    mAllowTranslation[axis] = allow;
    mMinTranslation[axis] = minimum;
    mMaxTranslation[axis] = maximum;
}

void IKJoint::AllowRotation(int32_t axis, bool allow, float minimum, float maximum)
{
    if (axis < 0 || axis > 2)
        return;
    mAllowRotation[axis] = allow;
    mMinRotation[axis] = minimum;
    mMaxRotation[axis] = maximum;
}

// The result is in world space, since it is combined with the goals' world positions; it depends
// on the parent's world transform being current.
Vector3f IKJoint::GetJointAxis(int32_t axis) const
{
    const Node* parent = mJointObject != nullptr ? mJointObject->GetParent() : nullptr;
    if (parent != nullptr)
        return parent->GetWorld().GetMatrix().GetColumn(axis);
    return axis == 0 ? Vector3f(1, 0, 0) : (axis == 1 ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1));
}

// Reads the parent's stored world transform, so a chain has to be refreshed from the root down.
void IKJoint::RefreshWorld()
{
    if (mJointObject == nullptr)
        return;
    const Node* parent = mJointObject->GetParent();
    if (parent != nullptr)
        mJointObject->GetWorld().SetProduct(parent->GetWorld(), mJointObject->GetLocal());
    else
        mJointObject->GetWorld() = mJointObject->GetLocal();
}

void IKJoint::RefreshWorldMotion()
{
    if (mJointObject == nullptr)
        return;
    const Transform& local = mJointObject->GetLocal();
    Transform& world = mJointObject->GetWorld();
    const Node* parent = mJointObject->GetParent();
    if (parent != nullptr) {
        world.SetRotate(parent->GetWorld().GetMatrix() * local.GetMatrix());
        // The parent's whole transform is applied here, so its scale still affects where the
        // element lands even though the element's own world scale is not rewritten.
        world.SetTranslate(parent->GetWorld().ApplyForward(local.GetTranslate()));
    } else {
        world.SetRotate(local.GetMatrix());
        world.SetTranslate(local.GetTranslate());
    }
}

// Does not look at mAllowTranslation; the caller asks IsTranslationAllowed first. Only the local
// translation changes on success, and nothing changes on false.
bool IKJoint::StepTranslation(int32_t axis)
{
    if (mJointObject == nullptr || axis < 0 || axis > 2)
        return false;
    const Vector3f direction = GetJointAxis(axis);
    float before = 0.0f;
    float numerator = 0.0f;
    float denominator = 0.0f;
    for (int32_t g = 0; g < mJointGoals.GetQuantity(); ++g) {
        const IKGoal* goal = mJointGoals[g].Get();
        if (goal == nullptr || !goal->IsComplete())
            continue;
        const Vector3f difference = goal->GetTargetWorldPosition() - goal->GetEffectorWorldPosition();
        // The distance sums used to accept a step are unweighted; the weights only steer the size
        // of the step.
        before += difference.SquaredLength();
        numerator += goal->GetWeight() * direction.Dot(difference);
        denominator += goal->GetWeight();
    }
    // Without complete goals, or with weights that cancel out, there is nothing to divide by.
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // The weighted mean of the gaps measured along the axis, which for a unit axis minimizes the
    // weighted squared distances. Gaps of 2 and 4 with weights 1 and 3 give (2 + 12) / 4 = 3.5;
    // the squared distances along the axis fall from 20 to 2.5.
    float step = numerator / denominator;
    Vector3f translation = mJointObject->GetLocal().GetTranslate();
    float value = translation[axis];
    // The step is cut together with the value, so the prediction below tests the movement that
    // would really be made.
    ApplyLimit(translation[axis], mMinTranslation[axis], mMaxTranslation[axis], step, value);
    translation[axis] = value;
    float after = 0.0f;
    for (int32_t g = 0; g < mJointGoals.GetQuantity(); ++g) {
        const IKGoal* goal = mJointGoals[g].Get();
        if (goal == nullptr || !goal->IsComplete())
            continue;
        after += (goal->GetTargetWorldPosition() - (goal->GetEffectorWorldPosition() + direction * step))
                     .SquaredLength();
    }
    // Also refuses a step that is not a number.
    if (!(after < before))
        return false;
    mJointObject->GetLocal().SetTranslate(translation);
    return true;
}

// In Rz · Ry · Rx the element (2, 0) is -sin(y), and the other two angles come from elements that
// share the factor cos(y), which atan2 cancels.
void IKJoint::ToEulerZYX(const Matrix3f& rotation, float angles[3])
{
    const float m20 = rotation(2, 0);
    if (m20 > -1.0f && m20 < 1.0f) {
        angles[2] = std::atan2(rotation(1, 0), rotation(0, 0));
        angles[1] = std::asin(-m20);
        angles[0] = std::atan2(rotation(2, 1), rotation(2, 2));
    } else if (m20 >= 1.0f) {
        // At y = -90 degrees cos(y) is 0 and only the sum x + z can be recovered; x is set to 0
        // and z takes it all.
        angles[2] = std::atan2(-rotation(0, 1), -rotation(0, 2));
        angles[1] = -Mathf::HALF_PI;
        angles[0] = 0.0f;
    } else {
        // At y = +90 degrees only the difference z - x is left, and z takes it, again with x at 0.
        angles[2] = -std::atan2(rotation(0, 1), rotation(0, 2));
        angles[1] = Mathf::HALF_PI;
        angles[0] = 0.0f;
    }
}

Matrix3f IKJoint::FromEulerZYX(const float angles[3])
{
    return Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), angles[2]) *
           Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), angles[1]) *
           Matrix3f::FromAxisAngle(Vector3f(1, 0, 0), angles[0]);
}

// Does not look at mAllowRotation; the caller asks IsRotationAllowed first. The turn is about an
// axis through the element's world position, so that position must be current.
bool IKJoint::StepRotation(int32_t axis)
{
    if (mJointObject == nullptr || axis < 0 || axis > 2)
        return false;
    const Vector3f direction = GetJointAxis(axis);
    const Vector3f pivot = mJointObject->GetWorld().GetTranslate();
    float before = 0.0f;
    float numerator = 0.0f;
    float denominator = 0.0f;
    for (int32_t g = 0; g < mJointGoals.GetQuantity(); ++g) {
        const IKGoal* goal = mJointGoals[g].Get();
        if (goal == nullptr || !goal->IsComplete())
            continue;
        const Vector3f target = goal->GetTargetWorldPosition();
        const Vector3f effector = goal->GetEffectorWorldPosition();
        before += (target - effector).SquaredLength();
        const Vector3f a = effector - pivot;
        const Vector3f b = target - pivot;
        const Vector3f m = direction.Cross(a);
        // m is the effector's offset turned a quarter about the axis, and n is the negated part of
        // that offset perpendicular to the axis. Turning by an angle moves the offset to its part
        // along the axis, minus cos times n, plus sin times m.
        const Vector3f n = direction.Cross(m);
        numerator += goal->GetWeight() * b.Dot(m);
        denominator -= goal->GetWeight() * b.Dot(n);
    }
    // Both sums vanish when there are no complete goals, or when effectors or targets lie on the
    // axis; no angle is then better than another.
    if (numerator * numerator + denominator * denominator <= 1e-6f)
        return false;
    // Turning keeps the offsets' lengths, so the weighted squared distances are least where
    // numerator · sin + denominator · cos is greatest, which is this angle. About z, an effector
    // offset (1, 0, 0) and a target offset (0, 1, 0) give numerator 1 and denominator 0, a quarter
    // turn.
    float angle = std::atan2(numerator, denominator);
    float angles[3];
    ToEulerZYX(mJointObject->GetLocal().GetMatrix(), angles);
    float value = angles[axis];
    // Angles stop at a limit and do not wrap: with the default maximum of pi, a current angle of
    // 3.0 and a step of 0.5 end at pi, the step cut to about 0.14.
    ApplyLimit(angles[axis], mMinRotation[axis], mMaxRotation[axis], angle, value);
    angles[axis] = value;
    const Matrix3f turn = Matrix3f::FromAxisAngle(direction, angle);
    float after = 0.0f;
    for (int32_t g = 0; g < mJointGoals.GetQuantity(); ++g) {
        const IKGoal* goal = mJointGoals[g].Get();
        if (goal == nullptr || !goal->IsComplete())
            continue;
        const Vector3f moved = turn * (goal->GetEffectorWorldPosition() - pivot) + pivot;
        after += (goal->GetTargetWorldPosition() - moved).SquaredLength();
    }
    // An equal sum is refused as well, so a step cut to zero does not count as progress.
    if (!(after < before))
        return false;
    mJointObject->GetLocal().SetRotate(FromEulerZYX(angles));
    return true;
}

Object* IKJoint::GetObjectByName(const String& name)
{
    Object* found = SceneObject::GetObjectByName(name);
    if (found != nullptr || mSearching)
        return found;
    // The goals and the element may lead back to this joint; the flag keeps such a nested search
    // from descending again.
    mSearching = true;
    for (int32_t i = 0; found == nullptr && i < mJointGoals.GetQuantity(); ++i)
        if (mJointGoals[i])
            found = mJointGoals[i]->GetObjectByName(name);
    if (found == nullptr && mJointObject != nullptr)
        found = mJointObject->GetObjectByName(name);
    mSearching = false;
    return found;
}

void IKJoint::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    SceneObject::GetAllObjectsByName(name, objects);
    if (mSearching)
        return;
    mSearching = true;
    for (int32_t i = 0; i < mJointGoals.GetQuantity(); ++i)
        if (mJointGoals[i])
            mJointGoals[i]->GetAllObjectsByName(name, objects);
    if (mJointObject != nullptr)
        mJointObject->GetAllObjectsByName(name, objects);
    mSearching = false;
}

void IKJoint::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Stays 0 on each early return below, so that Link then appends no goals.
    mGoalsToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.ReadBoolArray(3, mAllowTranslation);
    stream.Read4Array(3, mMinTranslation);
    stream.Read4Array(3, mMaxTranslation);
    stream.ReadBoolArray(3, mAllowRotation);
    stream.Read4Array(3, mMinRotation);
    stream.Read4Array(3, mMaxRotation);
    int32_t goals = 0;
    stream.Read4(goals);
    // The count is checked by itself first, because goals + 1 would overflow for the largest
    // int32. The extra reference is the joint's element, whose id precedes those of the goals.
    if (stream.HasLoadFailed() || !stream.CheckCount(goals, 4, "IKJoint goal") ||
        !stream.CheckCount(goals + 1, 4, "IKJoint reference"))
        return;
    mJointGoals.Reserve(0, false);
    for (int32_t i = 0; i < goals + 1; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    mGoalsToLink = goals;
}

void IKJoint::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    Object* object = stream.GetLinkedObject(link.GetNext());
    // The element is a plain pointer and bypasses the typed LinkNext, so its type has to be tested
    // before the static_cast; an object of another type is logged and dropped.
    if (object != nullptr && !object->IsDerived(Spatial::TYPE)) {
        LogErrorObjectType(object, Spatial::TYPE);
        object = nullptr;
    }
    mJointObject = static_cast<Spatial*>(object);
    mJointGoals.Reserve(mGoalsToLink, false);
    for (int32_t i = 0; i < mGoalsToLink; ++i) {
        Ptr<IKGoal> goal;
        link.LinkNext(stream, goal);
        mJointGoals.Append(goal);
    }
    mGoalsToLink = 0;
}

bool IKJoint::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    if (mJointObject != nullptr)
        stream.RegisterReference(mJointObject, this, referenceText);
    for (int32_t i = 0; i < mJointGoals.GetQuantity(); ++i)
        if (mJointGoals[i])
            stream.RegisterReference(mJointGoals[i].Get(), this, referenceText);
    return true;
}

void IKJoint::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBoolArray(3, mAllowTranslation);
    stream.Write4Array(3, mMinTranslation);
    stream.Write4Array(3, mMaxTranslation);
    stream.WriteBoolArray(3, mAllowRotation);
    stream.Write4Array(3, mMinRotation);
    stream.Write4Array(3, mMaxRotation);
    stream.Write4(mJointGoals.GetQuantity());
    stream.WritePointer(mJointObject);
    for (int32_t i = 0; i < mJointGoals.GetQuantity(); ++i)
        stream.WritePointer(mJointGoals[i].Get());
}

int32_t IKJoint::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(IKJoint) - sizeof(SceneObject)) +
           4 * mJointGoals.GetCapacity();
}

int32_t IKJoint::GetDiskUsed(const Stream& stream) const
{
    // The fixed 62 bytes are 6 for the flags, 48 for the twelve limits, 4 for the goal count and 4
    // for the element's reference; each goal adds 4.
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES + 4 * mJointGoals.GetQuantity();
}

void IKJoint::BreakLinks()
{
    SceneObject::BreakLinks();
    mJointObject = nullptr;
    mJointGoals.Reserve(0, false);
}

} // namespace Ro3
