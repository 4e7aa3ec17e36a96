/*
 * Adds a few values to the plain racing state, with a way to save them and put them back.
 * Activation runs the base first, then lets the previous state decide whether the counters start
 * over, so a return from a state that is not a start keeps them. Snapshots join these values with
 * the race mode's jump read-out; without a game race mode the jump part is skipped both ways.
 */
#include "race/states/StateRaceRacing.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"
#include "race/mode/RaceMode.h"
#include "race/states/StateStarting.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceRacing, "StateRaceRacing", StateRacing);

RaceMode* StateRaceRacing::GetGameRaceMode() const { return dynamic_cast<RaceMode*>(GetRaceMode()); }

void StateRaceRacing::OnActivation(StateMachineState* previous)
{
    StateRacing::OnActivation(previous);
    mActivationValue = 0;
    if (previous != nullptr && previous->IsDerived(StateStarting::TYPE)) {
        mFirstCounter = 0;
        mSecondCounter = -1;
    }
    mFlag = false;
    RaceMode* mode = GetGameRaceMode();
    mSplitTimeDistance = mode != nullptr ? mode->GetSplitTimeDistance() : 100;
    // Zero or less counts as not configured: 0 or -5 becomes 100, while 250 stays.
    if (mSplitTimeDistance <= 0)
        mSplitTimeDistance = 100;
    // StateRacing hid the cursor and held the popups already. The chat's
    // overlay makes way for the race.
    Application* application = GetSystemApplication();
    if (auto* chat = dynamic_cast<XmppMode*>(application != nullptr ? application->GetXmppMode() : nullptr))
        chat->GetManager()->SetRaceActive(true);
}

std::unique_ptr<StateRaceRacing::Snapshot> StateRaceRacing::CreateSnapshot()
{
    auto snapshot = std::make_unique<Snapshot>();
    if (RaceMode* mode = GetGameRaceMode()) {
        const RaceMode::JumpInfo& jump = mode->GetJumpInfo();
        snapshot->landed = jump.landed;
        snapshot->jumpLength = jump.length;
        snapshot->jumpTime = jump.time;
    }
    // Copied even without a mode; the jump fields then keep the defaults of the struct.
    snapshot->first = mFirstCounter;
    snapshot->second = mSecondCounter;
    snapshot->flag = mFlag;
    return snapshot;
}

void StateRaceRacing::RestoreSnapshotFrom(int32_t first, int32_t second, bool flag)
{
    mFirstCounter = first;
    mSecondCounter = second;
    mFlag = flag;
}

void StateRaceRacing::RestoreSnapshot(const Snapshot& snapshot)
{
    if (RaceMode* mode = GetGameRaceMode()) {
        RaceMode::JumpInfo jump;
        jump.landed = snapshot.landed;
        jump.length = snapshot.jumpLength;
        jump.time = snapshot.jumpTime;
        mode->RestoreJumpInfo(&jump);
    }
    // Goes through the virtual method, so a derived state's override sees both ways of restoring.
    RestoreSnapshotFrom(snapshot.first, snapshot.second, snapshot.flag);
}

} // namespace Ro3
