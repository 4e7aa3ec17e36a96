#pragma once
// The engine's race states, one class per state with its type record: the
// states a race mode registers and changes or pushes to. What each state shows
// and does comes with its own screens; here each carries the values the race
// mode hands it before it becomes active. The match, get-ghost, send-game,
// new-game and set-property states talk to the server.
#include "app/modes/ModeState.h"
#include "modestates/NetworkStates.h"
#include "race/states/StateRacing.h"
#include "race/states/StateReplay.h"
#include "race/states/StateStarting.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

#define RO3_RACE_STATE(Name)                                                                               \
    class Name : public ModeState {                                                                        \
        RO3_DECLARE_RTTI                                                                                   \
    };

RO3_RACE_STATE(StateLobby)
RO3_RACE_STATE(StateStartMenu)
RO3_RACE_STATE(StateVideoMenu)
RO3_RACE_STATE(StateReady)
RO3_RACE_STATE(StatePaused)
RO3_RACE_STATE(StateResume)
RO3_RACE_STATE(StateSendGame)
RO3_RACE_STATE(StateNewGame)
RO3_RACE_STATE(StateDisqualified)
RO3_RACE_STATE(StateGhostVideoMenu)
RO3_RACE_STATE(StateGhostReplay)
RO3_RACE_STATE(StateReadyMatch)
RO3_RACE_STATE(StateRefuseMatch)
RO3_RACE_STATE(StateSurrenderMatch)
RO3_RACE_STATE(StateLeaveMatch)
RO3_RACE_STATE(StateSendMatch)

#undef RO3_RACE_STATE

// The result of the run it shows (the match result of a finished online match).
class StateFinished : public ModeState {
    RO3_DECLARE_RTTI
public:
    void SetResult(Object* result) { mResult = result; }
    Object* GetResult() const { return mResult.Get(); }

private:
    Ptr<Object> mResult;
};

// Fetches ghosts from the server, then goes on to the next state (or the
// cancel state when the player gives up).
class StateGetGhost : public ModeState {
    RO3_DECLARE_RTTI
public:
    void SetNextStates(StateMachineState* next, StateMachineState* cancel)
    {
        mNext = next;
        mCancel = cancel;
    }
    void SetGhostType(int32_t ghostType) { mGhostType = ghostType; }
    // Commands prepared by the caller, sent instead of the state's own.
    void SetCommands(Object* commands) { mCommands = commands; }
    StateMachineState* GetNextState() const { return mNext.Get(); }
    StateMachineState* GetCancelState() const { return mCancel.Get(); }
    int32_t GetGhostType() const { return mGhostType; }
    Object* GetCommands() const { return mCommands.Get(); }

private:
    Ptr<StateMachineState> mNext;
    Ptr<StateMachineState> mCancel;
    int32_t mGhostType = 0;
    Ptr<Object> mCommands;
};

class StateBadConnection : public ModeState {
    RO3_DECLARE_RTTI
public:
    void SetMessage(const std::wstring& message, int32_t number)
    {
        mMessage = message;
        mNumber = number;
    }
    const std::wstring& GetMessage() const { return mMessage; }
    int32_t GetNumber() const { return mNumber; }

private:
    std::wstring mMessage;
    int32_t mNumber = 0;
};

// The ghost menu over the start menu; it remembers whether the player changed
// the ghosts, which makes the next race ask the server for a new game.
class StateGhostStartMenu : public ModeState {
    RO3_DECLARE_RTTI
public:
    bool GetGhostChanged() const { return mGhostChanged; }
    void SetGhostChanged(bool changed) { mGhostChanged = changed; }

private:
    bool mGhostChanged = false;
};

class StateSaveRace : public ModeState {
    RO3_DECLARE_RTTI
public:
    void SetValue(int32_t value) { mValue = value; }
    int32_t GetValue() const { return mValue; }

private:
    int32_t mValue = 0;
};


} // namespace Ro3
