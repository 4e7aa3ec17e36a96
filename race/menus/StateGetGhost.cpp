/*
 * Requests ghost records from the server and keeps the answers for whoever asked. Send issues
 * either the prepared commands or one built from the profile's ghost mode and the ghost type;
 * ResponseOkay collects each answer, and ResponseDone ends the state unless an error is shown.
 * Whether next or cancel states were set decides how it ends: by a change to one of them, or by
 * the base class's handling for a pushed state.
 */
#include "race/menus/StateGetGhost.h"

#include "app/modes/StateMachine.h"
#include "core/system/Log.h"
#include "net/commands/RaceCommands.h"
#include "net/protocol/Protocol.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GhostCommandList, "Ro3::Race.GhostCommandList", Object);
RO3_IMPLEMENT_RTTI(StateGetGhost, "StateGetGhost", ModeStateNetworkStack);

GhostCommandList::~GhostCommandList()
{
    for (ProtocolCommand* command : mCommands)
        delete command;
}

// The list owns what it is given; null is dropped, so Take hands out no null entries.
void GhostCommandList::Add(ProtocolCommand* command)
{
    if (command != nullptr)
        mCommands.push_back(command);
}

std::vector<ProtocolCommand*> GhostCommandList::Take()
{
    std::vector<ProtocolCommand*> taken;
    // The swap empties the list, so its destructor cannot delete commands that now belong to the
    // caller.
    taken.swap(mCommands);
    return taken;
}

StateGetGhost::StateGetGhost() : mGhostType(-1), mHasCommands(false), mNext(nullptr), mCancel(nullptr) {}

RaceModeBase* StateGetGhost::GetMode() const { return RaceMenuMode(this); }

void StateGetGhost::SetNextStates(StateMachineState* next, StateMachineState* cancel)
{
    mNext = next;
    mCancel = cancel;
}

void StateGetGhost::SetCommands(Object* commands) { mCommands = dynamic_cast<GhostCommandList*>(commands); }

void StateGetGhost::OnActivation(StateMachineState* previous)
{
    // Send decides by this flag, so SetCommands has to come before activation. Records and the
    // no-run mark are reset here and not on leaving, so the state beneath can still read them
    // after the pop.
    mHasCommands = mCommands && !mCommands->IsEmpty();
    mFetched.SetQuantity(0);
    mNoRun = false;
    ModeStateNetworkStack::OnActivation(previous);
}

void StateGetGhost::OnDeactivation(StateMachineState* next)
{
    mNext = nullptr;
    mCancel = nullptr;
    ModeStateNetworkStack::OnDeactivation(next);
}

ProtocolCommand* StateGetGhost::CreateCommandGetGhostTournament(int32_t ghostMode, const std::wstring& parameter,
                                                                int32_t tournamentId, bool privateTournament)
{
    // The type of the last argument picks the constructor: a bool makes it a tournament request,
    // an int32_t one for track and weather.
    return new CommandGetGhost(this, ghostMode, parameter, tournamentId, privateTournament);
}

ProtocolCommand* StateGetGhost::CreateCommandGetGhost(int32_t ghostMode, const std::wstring& parameter,
                                                      int32_t trackId, int32_t weatherId)
{
    return new CommandGetGhost(this, ghostMode, parameter, trackId, weatherId);
}

void StateGetGhost::SendPreparedCommands()
{
    if (mCommands) {
        for (ProtocolCommand* command : mCommands->Take())
            AddCommand(command);
    }
    mCommands = nullptr;
    ModeStateNetworkStack::Send();
}

void StateGetGhost::GiveUp()
{
    CloseMainDialog();
    Cancel();
}

void StateGetGhost::Send()
{
    if (mHasCommands) {
        SendPreparedCommands();
        return;
    }
    RaceModeBase* mode = GetMode();
    Profile* profile = RaceMenuProfile();
    const int32_t ghostMode = profile != nullptr ? profile->GetGhostMode() : 0;
    if (mode == nullptr || ghostMode == 0) {
        // No ghost wanted: nothing to fetch, back where the player came from.
        CloseMainDialog();
        // Cancel fits only a pushed state with another beneath it; otherwise the start menu is the
        // way out.
        if (mode != nullptr && !IsChanged() && GetOwnerMachine() != nullptr &&
            GetOwnerMachine()->GetStateCount() > 1)
            Cancel();
        else if (mode != nullptr)
            mode->ChangeToStartMenu();
        return;
    }
    // The resolved type stays in the member, where StateGhost reads it through GetGhostType after
    // a fetch that found no run.
    if (mGhostType == -1)
        mGhostType = mode->GetRaceTypeIndex(mode->GetRaceType());
    const std::wstring parameter = profile->GetGhostParameter();
    // Type 1 is looked up by track and weather, types 2 and 3 by the race's extra value.
    if (mGhostType == 1) {
        AddCommand(CreateCommandGetGhost(ghostMode, parameter, mode->GetTrackId(), mode->GetWeatherId()));
    } else if (mGhostType == 2 || mGhostType == 3) {
        AddCommand(CreateCommandGetGhostTournament(ghostMode, parameter, mode->GetRaceExtra(), mode->IsRaceType8()));
    } else {
        // A training race has no server ghosts: leaving the wait box open
        // would hold the player until a cancel that changes nothing.
        LogError("StateGetGhost: invalid ghost type %d", mGhostType);
        GiveUp();
        return;
    }
    ModeStateNetworkStack::Send();
}

void StateGetGhost::ResponseOkay(ProtocolCommand* command)
{
    RaceModeBase* mode = GetMode();
    auto* ghost = dynamic_cast<CommandGetGhost*>(command);
    if (ghost == nullptr || mode == nullptr)
        return;
    // The ranking rows are passed on even when the answer holds no race text.
    mode->SetRankingRows(ghost->GetGhostRanks());
    if (ghost->GetRaceText().IsEmpty()) {
        // No run of that choice: nothing to refuse as unreadable.
        mNoRun = true;
        return;
    }
    // An unreadable record is kept as an empty entry, which the menus refuse.
    mFetched.Append(mode->DeserializeRaceData(ghost->GetRaceText()));
}

void StateGetGhost::Cancel()
{
    if (!IsChanged()) {
        ModeStateNetworkStack::Cancel();
        return;
    }
    // In the changed case the transfer is cancelled here, because the base class's Cancel is
    // bypassed. Without a cancel state no change follows.
    if (Protocol* protocol = GetProtocol())
        protocol->Cancel();
    StateMachine* machine = GetOwnerMachine();
    if (machine != nullptr && mCancel != nullptr)
        machine->ChangeState(mCancel);
}

void StateGetGhost::Okay()
{
    if (!IsChanged()) {
        ModeStateNetworkStack::Okay();
        return;
    }
    StateMachine* machine = GetOwnerMachine();
    if (machine != nullptr && mNext != nullptr)
        machine->ChangeState(mNext);
}

void StateGetGhost::ResponseDone()
{
    // A shown error keeps the state open, so the player can read it before leaving.
    if (!IsErrorShown())
        Okay();
}

} // namespace Ro3
