/*
 * Each owned member sits in one list and the enabled ones also in a second, where every member
 * remembers its own slot, so switching one off needs no search of that list. Add and Enable both
 * go through Join, which also hands the member to the world, and Disable undoes what Join did.
 */
#include "physics/skier/StepListenerGroupP2.h"

#include "physics/PhysicsWorldP2.h"
#include "physics/skier/GroupedStepListenerP2.h"

namespace Ro3 {

StepListenerGroupP2::StepListenerGroupP2(PhysicsWorldP2* world) : mWorld(world) {}

StepListenerGroupP2::~StepListenerGroupP2()
{
    for (GroupedStepListenerP2* member : mMembers)
        delete member;
    mMembers.SetQuantity(0);
    mEnabledMembers.SetQuantity(0);
}

void StepListenerGroupP2::Add(GroupedStepListenerP2* member)
{
    if (member == nullptr)
        return;
    mMembers.Append(member);
    // A member may arrive with its flag already set, and Enable would return at once for it, so
    // Join is called directly.
    if (member->mEnabled != 0)
        Join(member);
}

void StepListenerGroupP2::Enable(GroupedStepListenerP2* member)
{
    if (member == nullptr || member->mEnabled != 0)
        return;
    Join(member);
}

void StepListenerGroupP2::Join(GroupedStepListenerP2* member)
{
    // Read before the append, so it is the slot the member is about to take.
    member->mEnabledIndex = mEnabledMembers.GetQuantity();
    member->mEnabled = 1;
    mEnabledMembers.Append(member);
    if (mWorld != nullptr)
        mWorld->AddStepListener(member);
}

void StepListenerGroupP2::Disable(GroupedStepListenerP2* member)
{
    if (member == nullptr || member->mEnabled == 0)
        return;
    // The slot is filled by the last entry, so the order changes: with A, B, C enabled, disabling
    // B moves C to slot 1 and leaves two entries.
    const int32_t last = mEnabledMembers.GetQuantity() - 1;
    const int32_t index = member->mEnabledIndex;
    if (index >= 0 && index <= last && mEnabledMembers[index] == member) {
        GroupedStepListenerP2* moved = mEnabledMembers[last];
        mEnabledMembers[index] = moved;
        moved->mEnabledIndex = index;
        mEnabledMembers.SetQuantity(last);
    }
    // Release exactly once: the world's removal calls it for a listener it holds.
    if (mWorld != nullptr && mWorld->HasStepListener(member))
        mWorld->RemoveStepListener(member);
    else
        member->Release();
    member->mEnabled = 0;
}

void StepListenerGroupP2::UpdateAll(double time)
{
    // By index: an update may not change the list, but a stale pointer must
    // never be followed if one does.
    for (int32_t i = 0; i < mEnabledMembers.GetQuantity(); ++i)
        mEnabledMembers[i]->Update(time);
}

} // namespace Ro3
