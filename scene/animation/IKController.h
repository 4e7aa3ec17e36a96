#pragma once
// A cyclic-coordinate-descent solver: each update refreshes the chain's
// world transforms, then makes IterationCount passes over its joints (root
// first, or last first with SolveFromEnd), trying one step per allowed
// axis; a step that brings the effectors closer to their targets is kept
// and the rest of the chain follows it. Joints without an element, and
// goals without a target or effector, are passed over.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "scene/animation/IKGoal.h"
#include "scene/animation/IKJoint.h"

#include <cstdint>

namespace Ro3 {

class IKController : public Controller {
    RO3_DECLARE_RTTI
public:
    // Passes one update runs at most, whatever a file asks for.
    static constexpr int32_t MAX_ITERATIONS = 1024;
    // Joint visits and refreshes one update may cost; a chain that needs
    // more (far beyond any skeleton) stops solving for that update, logged
    // once, so that a hostile file cannot stall the frame.
    static constexpr int64_t MAX_WORK = int64_t(1) << 22;

    IKController();
    ~IKController() override;

    int32_t GetIterationCount() const { return mIterationCount; }
    void SetIterationCount(int32_t count) { mIterationCount = count; }
    bool GetSolveFromEnd() const { return mSolveFromEnd; }
    void SetSolveFromEnd(bool fromEnd) { mSolveFromEnd = fromEnd; }
    void AddJoint(IKJoint* joint) { mJoints.Append(Ptr<IKJoint>(joint)); }
    int32_t GetJointCount() const { return mJoints.GetQuantity(); }
    IKJoint* GetJoint(int32_t index) const;
    void AddGoal(IKGoal* goal) { mControllerGoals.Append(Ptr<IKGoal>(goal)); }
    int32_t GetGoalCount() const { return mControllerGoals.GetQuantity(); }

    bool Update(double appTime) override;

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the controller part: JointCount, ControllerGoalCount,
    // IterationCount, SolveFromEnd (1 byte), the joints' and the goals'
    // references.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    void RefreshFrom(int32_t position);

    int32_t mIterationCount;
    bool mSolveFromEnd;
    Array<Ptr<IKJoint>> mJoints;
    Array<Ptr<IKGoal>> mControllerGoals;
    int32_t mJointsToLink;
    int32_t mGoalsToLink;
    bool mSearching;
    bool mIterationsReported;
    bool mWorkReported;
};

} // namespace Ro3
