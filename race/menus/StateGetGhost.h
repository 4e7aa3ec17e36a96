#pragma once
// Fetches ghost race records for the ghost menus: one "getghost" for the
// selected search mode, or a list of commands its caller prepared. Pushed, it
// pops itself when done and the state beneath takes the fetched records;
// entered by a change, it goes on to the next (or cancel) state it was given.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "modestates/ModeStateNetwork.h"
#include "race/records/RaceDataBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class RaceModeBase;

// Commands a caller prepares for one get-ghost batch; those never sent are
// deleted with the list.
class GhostCommandList : public Object {
    RO3_DECLARE_RTTI
public:
    ~GhostCommandList() override;
    void Add(ProtocolCommand* command);
    // Hands the commands over and leaves the list empty.
    std::vector<ProtocolCommand*> Take();
    bool IsEmpty() const { return mCommands.empty(); }

private:
    std::vector<ProtocolCommand*> mCommands;
};

class StateGetGhost : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    StateGetGhost();

    void OnActivation(StateMachineState* previous) override;
    // The next and cancel states last one activation.
    void OnDeactivation(StateMachineState* next) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void Cancel() override;
    void Okay() override;
    void ResponseDone() override;
    String GetTransferKey() const override { return "transfer_getghost"; }
    void SetNextStates(StateMachineState* next, StateMachineState* cancel) override;

    virtual RaceModeBase* GetMode() const;
    // -1 takes the ghost type from the race type.
    virtual void SetGhostType(int32_t ghostType) { mGhostType = ghostType; }
    // A GhostCommandList; anything else sets none.
    virtual void SetCommands(Object* commands);
    virtual const Array<Ptr<RaceDataBase>>& GetFetchedRecords() const { return mFetched; }
    // Whether the server answered that it has no run of the choice (an
    // answer without a race text), which is no fault of any record.
    bool FoundNoRun() const { return mNoRun; }
    // Whether a search mode finds no run only when nobody has raced at all:
    // the best run (1), or the run just ahead of the player's best (2).
    static bool FindsNoneOnlyWhenNobodyRaced(int32_t ghostMode) { return ghostMode == 1 || ghostMode == 2; }
    virtual void SendPreparedCommands();
    virtual ProtocolCommand* CreateCommandGetGhostTournament(int32_t ghostMode, const std::wstring& parameter,
                                                             int32_t tournamentId, bool privateTournament);
    virtual ProtocolCommand* CreateCommandGetGhost(int32_t ghostMode, const std::wstring& parameter,
                                                   int32_t trackId, int32_t weatherId);

    int32_t GetGhostType() const { return mGhostType; }
    Object* GetCommands() const { return mCommands.Get(); }
    StateMachineState* GetNextState() const override { return mNext; }
    StateMachineState* GetCancelState() const override { return mCancel; }

private:
    // Entered by a change (next or cancel state given) rather than pushed.
    bool IsChanged() const { return mNext != nullptr || mCancel != nullptr; }
    // Ends the fetch as a cancel: the wait box closes first.
    void GiveUp();

    int32_t mGhostType;
    bool mHasCommands;
    bool mNoRun = false;
    Array<Ptr<RaceDataBase>> mFetched;
    Ptr<GhostCommandList> mCommands;
    StateMachineState* mNext;
    StateMachineState* mCancel;
};

} // namespace Ro3
