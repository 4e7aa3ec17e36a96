#pragma once
// One simulation of the game's own physics: its bodies, trigger entries,
// constraints, terrain objects and step listeners, advanced by fixed steps.
// Every skier owns a world; replays re-run recorded key events through the same
// steps and compare the bodies' states bit for bit, so the order of the passes,
// their counts and every constant below are part of the behaviour.
//
// A step is a predictor-corrector with sequential impulses: forces enter the
// momenta, the bodies move ahead to find the contacts and move back, contact and
// constraint impulses are applied in fixed numbers of passes, and the bodies
// make their final move; every fourth step a positional pass pushes penetrating
// bodies apart.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "physics/ContactP2.h"
#include "physics/HashGridP2.h"
#include "physics/SavedBodyStateP2.h"
#include "physics/StepTraceP2.h"

#include <cstdint>

namespace Ro3 {

class CollisionEntryP2;
class ConstraintP2;
class HeightMapPolySoupP2;
class RigidBodyP2;
class StepListenerP2;

class PhysicsWorldP2 {
public:
    // Grids: static entries in 2^18 buckets of 1 m cells; sleeping and moving
    // bodies in 2^15 buckets of 2 m cells each.
    PhysicsWorldP2(float step, float gravityX, float gravityY, float gravityZ);
    // Deletes every body, trigger entry and constraint; terrain objects and step
    // listeners are left to their owners.
    ~PhysicsWorldP2();
    PhysicsWorldP2(const PhysicsWorldP2&) = delete;
    PhysicsWorldP2& operator=(const PhysicsWorldP2&) = delete;

    // Takes ownership. A static body goes into the static grid, a sleeping one
    // into the sleeping grid, any other into the list of its group. False, logged,
    // for a body that takes no part in the steps although the world owns it (it
    // is deleted with the world or by RemoveBody): one whose group is not 0 to 3,
    // and a static one whose box the static grid cannot file (a bound that is
    // not finite, or more cells than the grid has buckets), which would
    // otherwise never collide.
    bool AddBody(RigidBodyP2* body);
    // Takes ownership and files the entry in the static grid whatever its flags:
    // the way trigger entries are added. False, logged, for an entry whose box
    // the grid cannot file (it is kept, owned, and never met).
    bool AddStaticBody(CollisionEntryP2* entry);
    // Takes the entry out of the group lists, the body list, the three grids and
    // the exclusion lists of the bodies it excluded, and deletes it.
    void RemoveBody(CollisionEntryP2* entry);
    // The two bodies never collide with each other.
    void ExcludeCollisionPair(RigidBodyP2* a, RigidBodyP2* b);
    void AddTerrain(HeightMapPolySoupP2* terrain);

    // Takes ownership; the constraint joins the active list.
    void AddConstraint(ConstraintP2* constraint);
    // Activation applies the constraint's forces and prepares it at once.
    void ActivateConstraint(ConstraintP2* constraint);
    void DeactivateConstraint(ConstraintP2* constraint);
    // Makes exactly the listed constraints (indices into the constraint list)
    // active, in the listed order, as a snapshot taken at the end of a step
    // noted them: the order is the order they are solved in. Their forces
    // are not applied again, since that step applied them. Indices outside
    // the list and repeats are skipped.
    void SetActiveConstraints(const int32_t* indices, int32_t count);
    // Takes the constraint out of both lists and out of every body's attached
    // constraints, and deletes it.
    void RemoveConstraint(ConstraintP2* constraint);

    // Not owned; each listener is held once, in the order of addition.
    void AddStepListener(StepListenerP2* listener);
    // Calls the listener's Release when it was held.
    void RemoveStepListener(StepListenerP2* listener);
    bool HasStepListener(const StepListenerP2* listener) const;

    // ceil((time − start time) / step) − step count, or 0 when that is not positive.
    uint32_t GetStepsDue(double time) const;
    // One step. A reset step neither counts nor calls the step listeners.
    void Step(bool reset);

    // Sleeping: momenta zeroed, into the sleeping grid, out of its group list
    // (index: its position there), constraints that can be deactivated deactivated.
    void PutToSleep(RigidBodyP2* body, int32_t index);
    // Back into its group list; constraints that can be activated activated.
    void WakeUp(RigidBodyP2* body);

    // The collision pass at the current poses (Step runs it).
    void Collide(bool immediate);
    void CollideWithTerrain(RigidBodyP2* body, const HeightMapPolySoupP2& terrain, bool immediate);
    void CollideWithBodies(RigidBodyP2* body, const Array<CollisionEntryP2*>& candidates, bool immediate,
                           bool deepestOnly);
    // Deepest first; equal depths keep their order of finding.
    void SortContacts();
    void PrepareContacts();
    // One contact pass: mode 0 with restitution and sliding friction, mode 1
    // without restitution and with sticking.
    void SolveContacts(int32_t mode);

    float GetStep() const { return mStep; }
    float GetInverseStep() const { return mInverseStep; }
    const Vector3f& GetGravity() const { return mGravity; }
    double GetStartTime() const { return mStartTime; }
    uint32_t GetStepCount() const { return mStepCount; }
    // Starting the clock: the owner sets the start time and the count to 0.
    void SetStartTime(double time) { mStartTime = time; }
    void SetStepCount(uint32_t count) { mStepCount = count; }
    bool IsResetStep() const { return mResetStep; }
    float GetPassMaximum() const { return mPassMaximum; }
    // Contacts and joints report the velocity changes they apply.
    void RaisePassMaximum(float change)
    {
        if (change > mPassMaximum)
            mPassMaximum = change;
    }

    const Array<CollisionEntryP2*>& GetBodies() const { return mBodies; }
    const Array<RigidBodyP2*>& GetGroup(int32_t group) const { return mGroups[group < 0 ? 0 : (group > 3 ? 3 : group)]; }
    const Array<ConstraintP2*>& GetConstraints() const { return mConstraints; }
    const Array<ConstraintP2*>& GetActiveConstraints() const { return mActiveConstraints; }
    const Array<HeightMapPolySoupP2*>& GetTerrains() const { return mTerrains; }
    const Array<ContactP2>& GetContacts() const { return mContacts; }
    Array<ContactP2>& GetContacts() { return mContacts; }
    HashGridP2& GetStaticGrid() { return mStaticGrid; }
    HashGridP2& GetSleepingGrid() { return mSleepingGrid; }
    HashGridP2& GetDynamicGrid() { return mDynamicGrid; }
    // Not owned; null (the default) traces nothing. Watching changes no result.
    void SetStepTrace(StepTraceP2* trace) { mStepTrace = trace; }
    StepTraceP2* GetStepTrace() const { return mStepTrace; }
    // Points and normals that code may collect for a debug view, which empties them.
    Array<Vector3f>& GetDebugContactPoints() { return mDebugContactPoints; }
    Array<Vector3f>& GetDebugContactNormals() { return mDebugContactNormals; }

private:
    Array<RigidBodyP2*>* GroupListOf(const RigidBodyP2* body);
    void BeginStep();
    void SaveBodyStates();
    void ComputeForces();
    void ApplyConstraintForces();
    void ApplyForces();
    void IntegrateBodies();
    void RestoreBodyStates();
    void PrepareConstraints();
    void SolveConstraints(int32_t iteration, int32_t mode);
    void EndStep();
    void UpdateSleep();
    void CallStepListeners(bool pre, double time);
    static void RemoveSwappingLast(Array<RigidBodyP2*>& list, const RigidBodyP2* body);
    void Trace(StepTraceP2::Phase phase, int32_t iteration = -1, int32_t mode = -1) const;

    Array<HeightMapPolySoupP2*> mTerrains;
    Array<CollisionEntryP2*> mBodies;
    Array<RigidBodyP2*> mGroups[4];
    Array<ConstraintP2*> mActiveConstraints;
    Array<ConstraintP2*> mConstraints;
    Array<StepListenerP2*> mStepListeners;
    Array<StepListenerP2*> mListenerCopy;
    Array<Vector3f> mDebugContactPoints;
    Array<Vector3f> mDebugContactNormals;
    Vector3f mGravity;
    bool mResetStep;
    float mStep;
    float mInverseStep;
    double mStartTime;
    uint32_t mStepCount;
    HashGridP2 mStaticGrid;
    HashGridP2 mSleepingGrid;
    HashGridP2 mDynamicGrid;
    float mPassMaximum;
    Array<CollisionEntryP2*> mCandidates;
    Array<Vector3f> mProbePoints;
    Array<ContactP2> mContacts;
    Array<ContactP2> mSortScratch;
    Array<SavedBodyStateP2> mSavedStates;
    StepTraceP2* mStepTrace;
};

} // namespace Ro3
