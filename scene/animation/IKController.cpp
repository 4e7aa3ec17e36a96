/*
 * Solves a chain of joints towards their goals by repeated small steps. Update first refreshes all
 * joints, then runs the passes; in each pass a joint tries its allowed translations and rotations
 * one axis at a time, and each step that succeeds refreshes that joint and those after it before
 * the next is tried. Both the number of passes and the total work in one update are limited.
 * Joints and goals are held by reference, queued in Load and resolved in Link, joints first.
 */
#include "scene/animation/IKController.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(IKController, "Ro3.IKController", Controller);
RO3_REGISTER_FACTORY(IKController);

IKController::IKController()
    : mIterationCount(0), mSolveFromEnd(false), mJoints(0, 1), mControllerGoals(0, 1), mJointsToLink(0),
      mGoalsToLink(0), mSearching(false), mIterationsReported(false), mWorkReported(false)
{
}

IKController::~IKController() = default;

IKJoint* IKController::GetJoint(int32_t index) const
{
    if (index < 0 || index >= mJoints.GetQuantity())
        return nullptr;
    return mJoints[index].Get();
}

// Joints before the position keep their world state. With 5 joints, a step at position 2 refreshes
// joints 2, 3 and 4.
void IKController::RefreshFrom(int32_t position)
{
    for (int32_t i = position; i < mJoints.GetQuantity(); ++i)
        if (mJoints[i])
            mJoints[i]->RefreshWorldMotion();
}

bool IKController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    const int32_t count = mJoints.GetQuantity();
    for (int32_t i = 0; i < count; ++i)
        if (mJoints[i])
            mJoints[i]->RefreshWorld();
    // The limit applies to this local copy, so Save still writes the count as it was set. A count
    // of zero or less runs no pass.
    int32_t iterations = mIterationCount;
    if (iterations > MAX_ITERATIONS) {
        // Update runs again and again, so the flag keeps the log to one message per controller.
        if (!mIterationsReported) {
            mIterationsReported = true;
            LogError("IKController::Update: '%s' asks for %d passes; %d are run", GetName().GetText(), iterations,
                     MAX_ITERATIONS);
        }
        iterations = MAX_ITERATIONS;
    }
    int64_t work = 0;
    for (int32_t pass = 0; pass < iterations; ++pass) {
        for (int32_t visit = 0; visit < count; ++visit) {
            // With 4 joints, solving from the end visits positions 3, 2, 1, 0.
            const int32_t position = mSolveFromEnd ? count - 1 - visit : visit;
            IKJoint* joint = mJoints[position].Get();
            ++work;
            if (joint == nullptr || joint->GetObject() == nullptr)
                continue;
            // Steps 0 to 2 are translations and 3 to 5 rotations, each on axes 0 to 2: step 4 is
            // the rotation on axis 1.
            for (int32_t step = 0; step < 6; ++step) {
                const int32_t axis = step % 3;
                const bool allowed = step < 3 ? joint->IsTranslationAllowed(axis) : joint->IsRotationAllowed(axis);
                if (!allowed)
                    continue;
                // The charge grows with the goals and is made whether or not the step succeeds.
                work += 1 + joint->GetGoalCount();
                if (step < 3 ? !joint->StepTranslation(axis) : !joint->StepRotation(axis))
                    continue;
                // Must come before the next axis is tried, so that its step starts from the joints
                // as just moved.
                RefreshFrom(position);
                work += count - position;
            }
            // Tested after all six steps of a joint, so the total can pass the limit by one
            // joint's work. At position 2 of 5 with 2 goals, six successful steps cost 1 + 6 × (3
            // + 3) = 37.
            if (work > MAX_WORK) {
                if (!mWorkReported) {
                    mWorkReported = true;
                    LogError("IKController::Update: '%s' stops solving after %lld steps of work in one update",
                             GetName().GetText(), static_cast<long long>(work));
                }
                // The joints keep the pose reached so far, and the caller gets the same answer as
                // after a full solve.
                return true;
            }
        }
    }
    return true;
}

Object* IKController::GetObjectByName(const String& name)
{
    Object* found = Controller::GetObjectByName(name);
    // If the search through a joint or goal leads back to this controller, it ends here instead of
    // recursing without end.
    if (found != nullptr || mSearching)
        return found;
    mSearching = true;
    for (int32_t i = 0; found == nullptr && i < mJoints.GetQuantity(); ++i)
        if (mJoints[i])
            found = mJoints[i]->GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mControllerGoals.GetQuantity(); ++i)
        if (mControllerGoals[i])
            found = mControllerGoals[i]->GetObjectByName(name);
    // Reset on the way out, or later searches would see only the controller's own part.
    mSearching = false;
    return found;
}

void IKController::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Controller::GetAllObjectsByName(name, objects);
    if (mSearching)
        return;
    mSearching = true;
    for (int32_t i = 0; i < mJoints.GetQuantity(); ++i)
        if (mJoints[i])
            mJoints[i]->GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mControllerGoals.GetQuantity(); ++i)
        if (mControllerGoals[i])
            mControllerGoals[i]->GetAllObjectsByName(name, objects);
    mSearching = false;
}

void IKController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    // Both counts are cleared before the early returns, so that a failed load leaves Link no
    // references to take.
    mJointsToLink = 0;
    mGoalsToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t joints = 0;
    int32_t goals = 0;
    stream.Read4(joints);
    stream.Read4(goals);
    stream.Read4(mIterationCount);
    stream.ReadBool(mSolveFromEnd);
    // Each count is checked alone before the sum is formed, and the sum is checked because two
    // counts may fit singly but not together.
    if (stream.HasLoadFailed() || !stream.CheckCount(joints, 4, "IKController joint") ||
        !stream.CheckCount(goals, 4, "IKController goal") ||
        !stream.CheckCount(joints + goals, 4, "IKController reference"))
        return;
    mJoints.Reserve(0, false);
    mControllerGoals.Reserve(0, false);
    for (int32_t i = 0; i < joints + goals; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    mJointsToLink = joints;
    mGoalsToLink = goals;
}

void IKController::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    mJoints.Reserve(mJointsToLink, false);
    for (int32_t i = 0; i < mJointsToLink; ++i) {
        Ptr<IKJoint> joint;
        link.LinkNext(stream, joint);
        // An unresolved reference is appended as null, so the other joints keep their positions;
        // the loops over joints therefore test each entry.
        mJoints.Append(joint);
    }
    mControllerGoals.Reserve(mGoalsToLink, false);
    for (int32_t i = 0; i < mGoalsToLink; ++i) {
        Ptr<IKGoal> goal;
        link.LinkNext(stream, goal);
        mControllerGoals.Append(goal);
    }
    mJointsToLink = 0;
    mGoalsToLink = 0;
}

bool IKController::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Controller::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < mJoints.GetQuantity(); ++i)
        if (mJoints[i])
            stream.RegisterReference(mJoints[i].Get(), this, referenceText);
    for (int32_t i = 0; i < mControllerGoals.GetQuantity(); ++i)
        if (mControllerGoals[i])
            stream.RegisterReference(mControllerGoals[i].Get(), this, referenceText);
    return true;
}

void IKController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.Write4(mJoints.GetQuantity());
    stream.Write4(mControllerGoals.GetQuantity());
    stream.Write4(mIterationCount);
    stream.WriteBool(mSolveFromEnd);
    for (int32_t i = 0; i < mJoints.GetQuantity(); ++i)
        stream.WritePointer(mJoints[i].Get());
    for (int32_t i = 0; i < mControllerGoals.GetQuantity(); ++i)
        stream.WritePointer(mControllerGoals[i].Get());
}

int32_t IKController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(IKController) - sizeof(Controller)) +
           4 * (mJoints.GetCapacity() + mControllerGoals.GetCapacity());
}

int32_t IKController::GetDiskUsed(const Stream& stream) const
{
    // The 13 bytes are three 4-byte integers and one flag byte. With 3 joints and 2 goals the part
    // takes 13 + 20 = 33 bytes.
    return Controller::GetDiskUsed(stream) + 13 + 4 * (mJoints.GetQuantity() + mControllerGoals.GetQuantity());
}

void IKController::BreakLinks()
{
    Controller::BreakLinks();
    mJoints.Reserve(0, false);
    mControllerGoals.Reserve(0, false);
}

} // namespace Ro3
