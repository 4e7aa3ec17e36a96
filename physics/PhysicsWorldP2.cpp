/*
 * Owns the bodies and constraints of one simulation and advances them by fixed steps. Besides its
 * place in mBodies, which stands for ownership, a body has a place that decides its treatment: the
 * static grid, the sleeping grid or the list of its group; PutToSleep and WakeUp move it between
 * the last two. Step runs its phases in a fixed order over the group lists and the active
 * constraints, and mContacts carries what the collision pass found into the solver passes.
 * Removing a body or constraint fills the gap with the last element, which changes the order in
 * which later steps visit the rest.
 */
#include "physics/PhysicsWorldP2.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "physics/CollisionEntryP2.h"
#include "physics/ConstraintP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/StepListenerP2.h"

#include <cmath>

namespace Ro3 {

namespace {
// A body slower than this (squared, in m²/s² and rad²/s²) for longer than the
// sleep delay falls asleep.
constexpr float kSleepSpeedSquared = 0.01f;
// In seconds, and it has to be exceeded: at a step of 0.125 the timer stands at exactly 0.5 after
// four slow steps, and the body falls asleep on the fifth.
constexpr float kSleepDelay = 0.5f;
} // namespace

PhysicsWorldP2::PhysicsWorldP2(float step, float gravityX, float gravityY, float gravityZ)
    : mTerrains(0, 2), mBodies(0, 16), mActiveConstraints(0, 16), mConstraints(0, 16), mStepListeners(0, 4),
      mListenerCopy(0, 4), mDebugContactPoints(0, 16), mDebugContactNormals(0, 16),
      mGravity(gravityX, gravityY, gravityZ), mResetStep(false), mStep(step), mInverseStep(1.0f / step),
      mStartTime(0.0), mStepCount(0), mStaticGrid(18, 1.0f), mSleepingGrid(15, 2.0f), mDynamicGrid(15, 2.0f),
      mPassMaximum(0.0f), mCandidates(0, 16), mProbePoints(0, 32), mContacts(0, 64), mSortScratch(0, 64),
      mSavedStates(0, 16), mStepTrace(nullptr)
{
    for (Array<RigidBodyP2*>& group : mGroups)
        group.SetGrowStep(8);
}

PhysicsWorldP2::~PhysicsWorldP2()
{
    // mBodies also holds the entries that a grid or group refused, so this loop reaches them too;
    // the group lists only borrow the same objects. Bodies go before constraints, so a
    // constraint's destructor must not use its bodies.
    for (CollisionEntryP2* entry : mBodies)
        delete entry;
    for (ConstraintP2* constraint : mConstraints)
        delete constraint;
}

Array<RigidBodyP2*>* PhysicsWorldP2::GroupListOf(const RigidBodyP2* body)
{
    if (body->mGroup < 0 || body->mGroup > 3)
        return nullptr;
    return &mGroups[body->mGroup];
}

// Closes the gap with the last element instead of shifting: taking B out of A, B, C, D leaves A,
// D, C. A body that is not in the list changes nothing, which lets RemoveBody try all four lists.
void PhysicsWorldP2::RemoveSwappingLast(Array<RigidBodyP2*>& list, const RigidBodyP2* body)
{
    for (int32_t i = 0; i < list.GetQuantity(); ++i) {
        if (list[i] == body) {
            const int32_t last = list.GetQuantity() - 1;
            list[i] = list[last];
            list.SetQuantity(last);
            return;
        }
    }
}

bool PhysicsWorldP2::AddBody(RigidBodyP2* body)
{
    // Appended before the checks, so the world owns the body even when false is returned.
    mBodies.Append(body);
    if (body->mStatic) {
        if (!mStaticGrid.CanFile(body->mBounds)) {
            LogErrorTo(gLogPhysics,
                       "PhysicsWorldP2::AddBody: the static body's box (%g, %g, %g) to (%g, %g, %g) cannot be filed "
                       "in the static grid of %u buckets; the body is kept out of collisions",
                       body->mBounds[0], body->mBounds[1], body->mBounds[2], body->mBounds[3], body->mBounds[4],
                       body->mBounds[5], mStaticGrid.GetBucketCount());
            return false;
        }
        mStaticGrid.Insert(body, nullptr);
        return true;
    }
    if (body->mSleeping) {
        mSleepingGrid.Insert(body, nullptr);
        return true;
    }
    Array<RigidBodyP2*>* group = GroupListOf(body);
    if (group == nullptr) {
        LogErrorTo(gLogPhysics, "PhysicsWorldP2::AddBody: group %d is not 0 to 3; the body is kept out of the step",
                   body->mGroup);
        return false;
    }
    group->Append(body);
    return true;
}

bool PhysicsWorldP2::AddStaticBody(CollisionEntryP2* entry)
{
    mBodies.Append(entry);
    if (!mStaticGrid.CanFile(entry->mBounds)) {
        LogErrorTo(gLogPhysics,
                   "PhysicsWorldP2::AddStaticBody: the entry's box (%g, %g, %g) to (%g, %g, %g) cannot be filed in "
                   "the static grid of %u buckets; it is kept out of collisions",
                   entry->mBounds[0], entry->mBounds[1], entry->mBounds[2], entry->mBounds[3], entry->mBounds[4],
                   entry->mBounds[5], mStaticGrid.GetBucketCount());
        return false;
    }
    mStaticGrid.Insert(entry, nullptr);
    return true;
}

void PhysicsWorldP2::RemoveBody(CollisionEntryP2* entry)
{
    RigidBodyP2* body = dynamic_cast<RigidBodyP2*>(entry);
    if (body != nullptr)
        for (Array<RigidBodyP2*>& group : mGroups)
            RemoveSwappingLast(group, body);
    for (int32_t i = 0; i < mBodies.GetQuantity(); ++i) {
        if (mBodies[i] == entry) {
            const int32_t last = mBodies.GetQuantity() - 1;
            mBodies[i] = mBodies[last];
            mBodies.SetQuantity(last);
            break;
        }
    }
    // All three are asked, whatever the entry's flags say. The moving grid keeps the bodies of the
    // last collision pass until the next one clears it, so the entry has to leave it before it is
    // deleted.
    mStaticGrid.Remove(entry);
    mSleepingGrid.Remove(entry);
    mDynamicGrid.Remove(entry);
    // A later body may be given the same address; it must not inherit exclusions.
    if (const Array<CollisionEntryP2*>* excluded = entry->GetExclusions())
        for (CollisionEntryP2* partner : *excluded)
            if (partner != entry)
                partner->RemoveExclusion(entry);
    delete entry;
}

void PhysicsWorldP2::ExcludeCollisionPair(RigidBodyP2* a, RigidBodyP2* b)
{
    // Noted on both sides: RemoveBody walks the list of the entry being deleted to find the
    // partners that still name it.
    a->AddExclusion(b);
    b->AddExclusion(a);
}

void PhysicsWorldP2::AddTerrain(HeightMapPolySoupP2* terrain)
{
    mTerrains.Append(terrain);
}

void PhysicsWorldP2::AddConstraint(ConstraintP2* constraint)
{
    // mIndex and mActiveIndex record the constraint's place in the two lists, so that it can be
    // taken out without a search; code that moves a constraint has to update them.
    constraint->mIndex = mConstraints.GetQuantity();
    mConstraints.Append(constraint);
    constraint->mActiveIndex = mActiveConstraints.GetQuantity();
    mActiveConstraints.Append(constraint);
    constraint->mActive = true;
}

void PhysicsWorldP2::ActivateConstraint(ConstraintP2* constraint)
{
    if (constraint->mActive)
        return;
    constraint->mActive = true;
    constraint->mActiveIndex = mActiveConstraints.GetQuantity();
    // WakeUp can call this from a contact pass, when the force and preparation phases of the step
    // are already over, so the constraint catches up on both here, in the order Step runs them.
    constraint->ApplyForces(*this);
    constraint->PrepareSolve(*this);
    mActiveConstraints.Append(constraint);
}

void PhysicsWorldP2::DeactivateConstraint(ConstraintP2* constraint)
{
    if (!constraint->mActive)
        return;
    constraint->mActive = false;
    const int32_t index = constraint->mActiveIndex;
    const int32_t last = mActiveConstraints.GetQuantity() - 1;
    if (index < 0 || index > last || mActiveConstraints[index] != constraint)
        return;
    ConstraintP2* moved = mActiveConstraints[last];
    mActiveConstraints[index] = moved;
    moved->mActiveIndex = index;
    mActiveConstraints.SetQuantity(last);
}

void PhysicsWorldP2::SetActiveConstraints(const int32_t* indices, int32_t count)
{
    // The flags are cleared first, because the loop below uses mActive to tell a repeated index
    // from a new one. With three constraints, the indices 2, 0, 2, 7 give the active list 2, 0:
    // the second 2 is already active and 7 is out of range.
    for (ConstraintP2* constraint : mActiveConstraints) {
        constraint->mActive = false;
        constraint->mActiveIndex = -1;
    }
    mActiveConstraints.SetQuantity(0);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = indices[i];
        if (index < 0 || index >= mConstraints.GetQuantity())
            continue;
        ConstraintP2* constraint = mConstraints[index];
        if (constraint->mActive)
            continue;
        constraint->mActive = true;
        constraint->mActiveIndex = mActiveConstraints.GetQuantity();
        mActiveConstraints.Append(constraint);
    }
}

void PhysicsWorldP2::RemoveConstraint(ConstraintP2* constraint)
{
    DeactivateConstraint(constraint);
    const int32_t index = constraint->mIndex;
    const int32_t last = mConstraints.GetQuantity() - 1;
    if (index >= 0 && index <= last && mConstraints[index] == constraint) {
        ConstraintP2* moved = mConstraints[last];
        // The last constraint takes over this index, so index lists noted earlier for
        // SetActiveConstraints may no longer name the same constraints.
        mConstraints[index] = moved;
        moved->mIndex = index;
        mConstraints.SetQuantity(last);
    }
    // A body's sleep and wake would otherwise still ask the deleted constraint.
    for (CollisionEntryP2* entry : mBodies)
        if (RigidBodyP2* body = dynamic_cast<RigidBodyP2*>(entry))
            body->DetachConstraint(constraint);
    delete constraint;
}

void PhysicsWorldP2::AddStepListener(StepListenerP2* listener)
{
    if (!HasStepListener(listener))
        mStepListeners.Append(listener);
}

void PhysicsWorldP2::RemoveStepListener(StepListenerP2* listener)
{
    for (int32_t i = 0; i < mStepListeners.GetQuantity(); ++i) {
        if (mStepListeners[i] == listener) {
            mStepListeners.RemoveAt(i);
            // Released only after it has left the list, so a call from Release back into the world
            // finds it no longer held; it is not touched again here.
            listener->Release();
            return;
        }
    }
}

bool PhysicsWorldP2::HasStepListener(const StepListenerP2* listener) const
{
    for (const StepListenerP2* held : mStepListeners)
        if (held == listener)
            return true;
    return false;
}

uint32_t PhysicsWorldP2::GetStepsDue(double time) const
{
    // Counted from the start time rather than added up, so rounding does not build up. With start
    // 10, step 0.25 and time 10.6 the quotient is 2.4, which makes 3 steps; after 2 of them one is
    // due.
    double steps = std::ceil((time - mStartTime) / static_cast<double>(mStep));
    // Written as a negation so that a NaN also gives 0.
    if (!(steps > 0.0))
        return 0;
    // Converting a double beyond the range of uint32_t is undefined, so the value is capped at the
    // largest one first.
    if (steps > 4294967295.0)
        steps = 4294967295.0;
    const uint32_t due = static_cast<uint32_t>(steps);
    return due > mStepCount ? due - mStepCount : 0;
}

void PhysicsWorldP2::CallStepListeners(bool pre, double time)
{
    // Over a copy: a listener may remove itself or others during the calls, and
    // listeners added meanwhile wait for the next step.
    mListenerCopy.SetQuantity(0);
    for (StepListenerP2* listener : mStepListeners)
        mListenerCopy.Append(listener);
    for (int32_t i = 0; i < mListenerCopy.GetQuantity(); ++i) {
        StepListenerP2* listener = mListenerCopy[i];
        // Only the pointer is compared, because a listener removed by an earlier call has been
        // released and may no longer exist.
        if (!HasStepListener(listener))
            continue;
        if (pre)
            listener->PreStep(time);
        else
            listener->PostStep(time);
    }
}

void PhysicsWorldP2::Trace(StepTraceP2::Phase phase, int32_t iteration, int32_t mode) const
{
    if (mStepTrace != nullptr)
        mStepTrace->OnPhase(*this, phase, iteration, mode);
}

void PhysicsWorldP2::BeginStep()
{
    Trace(StepTraceP2::PHASE_BEGIN_STEP);
    // The count has not been raised yet, so this is the time at the start of the step, while the
    // same formula in EndStep gives its end: with start 0, step 0.25 and count 4, listeners get
    // 1.0 before and 1.25 after.
    const double time = mStartTime + static_cast<double>(mStepCount) * static_cast<double>(mStep);
    if (!mResetStep)
        CallStepListeners(true, time);
    // A constraint that is not enabled keeps its place in the active list, and with it its turn in
    // the solving order, but is passed over.
    for (int32_t i = 0; i < mActiveConstraints.GetQuantity(); ++i)
        if (mActiveConstraints[i]->mEnabled)
            mActiveConstraints[i]->BeginStep();
}

void PhysicsWorldP2::SaveBodyStates()
{
    Trace(StepTraceP2::PHASE_SAVE_STATES);
    mSavedStates.SetQuantity(0);
    for (Array<RigidBodyP2*>& group : mGroups) {
        for (RigidBodyP2* body : group) {
            if (body->mDisabled)
                continue;
            SavedBodyStateP2 state;
            state.body = body;
            state.orientation = body->mOrientation;
            state.position = body->mPosition;
            state.linearMomentum = body->mLinearMomentum;
            state.angularMomentum = body->mAngularMomentum;
            state.worldInverseInertia = body->mWorldInverseInertia;
            state.orientationTranspose = body->mOrientationTranspose;
            mSavedStates.Append(state);
        }
    }
}

void PhysicsWorldP2::ComputeForces()
{
    Trace(StepTraceP2::PHASE_BODY_FORCES);
    for (Array<RigidBodyP2*>& group : mGroups)
        for (int32_t i = 0; i < group.GetQuantity(); ++i)
            if (!group[i]->mDisabled)
                group[i]->ComputeForces(mGravity);
}

void PhysicsWorldP2::ApplyConstraintForces()
{
    Trace(StepTraceP2::PHASE_CONSTRAINT_FORCES);
    for (int32_t i = 0; i < mActiveConstraints.GetQuantity(); ++i)
        if (mActiveConstraints[i]->mEnabled)
            mActiveConstraints[i]->ApplyForces(*this);
}

void PhysicsWorldP2::ApplyForces()
{
    Trace(StepTraceP2::PHASE_MOMENTA);
    for (Array<RigidBodyP2*>& group : mGroups)
        for (int32_t i = 0; i < group.GetQuantity(); ++i)
            if (!group[i]->mDisabled)
                group[i]->ApplyAccumulatedForces(mStep);
}

void PhysicsWorldP2::IntegrateBodies()
{
    // Runs twice a step: the first move is the prediction that RestoreBodyStates takes back, the
    // second is final.
    Trace(StepTraceP2::PHASE_INTEGRATE);
    for (Array<RigidBodyP2*>& group : mGroups)
        for (int32_t i = 0; i < group.GetQuantity(); ++i)
            if (!group[i]->mDisabled)
                group[i]->Integrate(mStep);
}

void PhysicsWorldP2::RestoreBodyStates()
{
    Trace(StepTraceP2::PHASE_RESTORE_STATES);
    // The pose goes back together with the two matrices that follow from the orientation, which
    // would otherwise still belong to the predicted pose. The momenta are left alone, so the
    // forces applied before the prediction stay in them for the contact passes.
    for (const SavedBodyStateP2& state : mSavedStates) {
        RigidBodyP2* body = state.body;
        body->mOrientation = state.orientation;
        body->mPosition = state.position;
        body->mOrientationTranspose = state.orientationTranspose;
        body->mWorldInverseInertia = state.worldInverseInertia;
    }
}

void PhysicsWorldP2::PrepareConstraints()
{
    Trace(StepTraceP2::PHASE_PREPARE_CONSTRAINTS);
    for (int32_t i = 0; i < mActiveConstraints.GetQuantity(); ++i)
        if (mActiveConstraints[i]->mEnabled)
            mActiveConstraints[i]->PrepareSolve(*this);
}

void PhysicsWorldP2::SolveConstraints(int32_t iteration, int32_t mode)
{
    Trace(StepTraceP2::PHASE_SOLVE_CONSTRAINTS, iteration, mode);
    for (int32_t i = 0; i < mActiveConstraints.GetQuantity(); ++i)
        if (mActiveConstraints[i]->mEnabled)
            mActiveConstraints[i]->Solve(*this, iteration, mode);
}

void PhysicsWorldP2::EndStep()
{
    Trace(StepTraceP2::PHASE_END_STEP);
    const double time = mStartTime + static_cast<double>(mStepCount) * static_cast<double>(mStep);
    for (int32_t i = 0; i < mActiveConstraints.GetQuantity(); ++i)
        if (mActiveConstraints[i]->mEnabled)
            mActiveConstraints[i]->EndStep();
    if (!mResetStep)
        CallStepListeners(false, time);
}

void PhysicsWorldP2::Step(bool reset)
{
    mResetStep = reset;
    BeginStep();
    SaveBodyStates();
    ComputeForces();
    ApplyConstraintForces();
    if (!reset) {
        ++mStepCount;
        Trace(StepTraceP2::PHASE_STEP_COUNTED);
    }
    ApplyForces();
    Trace(StepTraceP2::PHASE_CLEAR_CONTACTS);
    mContacts.SetQuantity(0);
    IntegrateBodies();
    // Finds contacts at the predicted poses. They are prepared only after the restore, so
    // preparation sees the poses from the start of the step.
    Collide(false);
    SortContacts();
    RestoreBodyStates();
    PrepareContacts();
    PrepareConstraints();
    for (int32_t i = 0; i < 3; ++i) {
        // Restarted for each pass, so it holds the largest change of that pass alone. No loop ends
        // early on it; the pass counts are fixed.
        mPassMaximum = 0.0f;
        SolveContacts(0);
        SolveConstraints(i, 3);
    }
    for (int32_t i = 0; i < 2; ++i) {
        mPassMaximum = 0.0f;
        SolveConstraints(1, 1);
    }
    ApplyForces();
    for (int32_t i = 0; i < 4; ++i) {
        mPassMaximum = 0.0f;
        SolveContacts(1);
        SolveConstraints(i, 15);
    }
    IntegrateBodies();
    // Looks at the count after it was raised, so going from 7 to 8 runs the pass. Reset steps
    // leave the count as it is: at a multiple of 4, 0 included, each of them runs it.
    if (mStepCount % 4 == 0)
        Collide(true);
    EndStep();
    UpdateSleep();
}

void PhysicsWorldP2::UpdateSleep()
{
    Trace(StepTraceP2::PHASE_UPDATE_SLEEP);
    for (Array<RigidBodyP2*>& group : mGroups) {
        for (int32_t i = 0; i < group.GetQuantity(); ++i) {
            RigidBodyP2* body = group[i];
            if (body->mDisabled || body->mNeverSleeps)
                continue;
            const Vector3f velocity = body->mLinearMomentum * body->mInverseMass;
            // A limit of 0.01 on the square means 0.1 m/s. Either speed above its limit sets the
            // timer back to zero, so the slow time has to be unbroken.
            if (velocity.SquaredLength() > kSleepSpeedSquared) {
                body->mSleepTimer = 0.0f;
                continue;
            }
            const Vector3f angularVelocity = body->mWorldInverseInertia * body->mAngularMomentum;
            if (angularVelocity.SquaredLength() > kSleepSpeedSquared) {
                body->mSleepTimer = 0.0f;
                continue;
            }
            body->mSleepTimer += mStep;
            // The body moved into place i is looked at in the next step.
            if (body->mSleepTimer > kSleepDelay)
                PutToSleep(body, i);
        }
    }
}

void PhysicsWorldP2::PutToSleep(RigidBodyP2* body, int32_t index)
{
    if (body->mSleeping || body->mStatic)
        return;
    Array<RigidBodyP2*>* group = GroupListOf(body);
    if (group == nullptr)
        return;
    // The index is only a hint: when it does not lead to the body, the list is searched, so a
    // caller that does not know the place may pass -1.
    if (index < 0 || index >= group->GetQuantity() || (*group)[index] != body) {
        index = -1;
        for (int32_t i = 0; i < group->GetQuantity(); ++i)
            if ((*group)[i] == body)
                index = i;
        if (index < 0)
            return;
    }
    body->mSleeping = true;
    body->mAngularMomentum = Vector3f(0, 0, 0);
    body->mLinearMomentum = Vector3f(0, 0, 0);
    mSleepingGrid.Insert(body, nullptr);
    const int32_t last = group->GetQuantity() - 1;
    (*group)[index] = (*group)[last];
    group->SetQuantity(last);
    if (const Array<ConstraintP2*>* constraints = body->GetAttachedConstraints())
        for (int32_t i = 0; i < constraints->GetQuantity(); ++i)
            if ((*constraints)[i]->CanDeactivate())
                DeactivateConstraint((*constraints)[i]);
}

void PhysicsWorldP2::WakeUp(RigidBodyP2* body)
{
    if (!body->mSleeping)
        return;
    // Cleared first so that CanActivate sees the body awake. The timer restarts too, or a single
    // slow step could put the body back to sleep.
    body->mSleeping = false;
    body->mSleepTimer = 0.0f;
    if (const Array<ConstraintP2*>* constraints = body->GetAttachedConstraints())
        for (int32_t i = 0; i < constraints->GetQuantity(); ++i)
            if ((*constraints)[i]->CanActivate())
                ActivateConstraint((*constraints)[i]);
    // A body woken during a contact pass is in its list for the rest of that step, so the phases
    // still to come, the final move among them, include it.
    mSleepingGrid.Remove(body);
    if (Array<RigidBodyP2*>* group = GroupListOf(body))
        group->Append(body);
}

} // namespace Ro3
