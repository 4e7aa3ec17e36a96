#pragma once
// Owns one racer's grouped step listeners (its gate flags) and switches each in
// and out of the racer's world: an enabled member is in the group's enabled
// list and among the world's step listeners, a disabled one in neither, so a
// resting flag costs the world's step nothing.
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

class GroupedStepListenerP2;
class PhysicsWorldP2;

class StepListenerGroupP2 {
public:
    // The world is not owned.
    explicit StepListenerGroupP2(PhysicsWorldP2* world);
    // Deletes every member; the world's listeners are left alone (the racer
    // deletes its world first).
    virtual ~StepListenerGroupP2();
    StepListenerGroupP2(const StepListenerGroupP2&) = delete;
    StepListenerGroupP2& operator=(const StepListenerGroupP2&) = delete;

    // Takes ownership; a member that is already enabled joins the enabled list
    // and the world's listeners as well. Null is ignored.
    void Add(GroupedStepListenerP2* member);
    // Nothing when enabled already.
    void Enable(GroupedStepListenerP2* member);
    // Nothing when not enabled. The last enabled member takes the slot, the
    // member's Release is called and it leaves the world's listeners.
    void Disable(GroupedStepListenerP2* member);
    // Update of every enabled member, in enabled-list order.
    void UpdateAll(double time);

    PhysicsWorldP2* GetWorld() const { return mWorld; }
    const Array<GroupedStepListenerP2*>& GetEnabledMembers() const { return mEnabledMembers; }
    const Array<GroupedStepListenerP2*>& GetMembers() const { return mMembers; }

private:
    void Join(GroupedStepListenerP2* member);

    PhysicsWorldP2* mWorld;
    Array<GroupedStepListenerP2*> mEnabledMembers;
    Array<GroupedStepListenerP2*> mMembers;
};

} // namespace Ro3
