/*
 * Creates, registers and finds the states of a race and switches between them. Each state can be
 * registered for a role, so a mode may put a derived state in place of the standard one; the
 * accessors look up the role first and then the type. The ChangeTo functions call ChangeState()
 * and the Push functions PushState(). State objects are reused, so functions that take arguments
 * write them into the state before it is entered. Events waiting in mPendingEvents are handed to a
 * state by type.
 */
#include "race/base/RaceModeBase.h"

#include "app/modes/Event.h"
#include "app/modes/ModeState.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "race/states/RaceStates.h"

namespace Ro3 {

// ---- States

#define RO3_DEFINE_STATE_FACTORY(Name)                                                                     \
    StateMachineState* RaceModeBase::CreateState##Name() { return new State##Name(); }
// Expands to one CreateState function for each name in the list. The accessor expansion below uses
// the same list, so each name needs a State class with a TYPE and a ROLE_ value.
RO3_RACE_STATES(RO3_DEFINE_STATE_FACTORY)
#undef RO3_DEFINE_STATE_FACTORY

#define RO3_DEFINE_STATE_ACCESSOR(Name)                                                                    \
    ModeState* RaceModeBase::GetState##Name() { return GetRoleState(ROLE_##Name, State##Name::TYPE); }
RO3_RACE_STATES(RO3_DEFINE_STATE_ACCESSOR)
#undef RO3_DEFINE_STATE_ACCESSOR

void RaceModeBase::RegisterRoleState(StateRole role, StateMachineState* state)
{
    if (state == nullptr)
        return;
    // Held across the registration: a refused state is released there.
    Ptr<StateMachineState> held = state;
    // Read before the registration, because the lookup after it needs the type.
    const Rtti& type = state->GetType();
    RegisterState(state);
    // Stores what the state manager finds for this type, not the pointer passed in, since the
    // registration may have refused that one.
    mRoleStates[role] = GetStateManager()->FindState(type);
}

ModeState* RaceModeBase::GetRoleState(StateRole role, const Rtti& fallbackType)
{
    // A role state that is not a ModeState gives null here; the fallback type is tried only when
    // the role is empty.
    if (StateMachineState* state = mRoleStates[role])
        return dynamic_cast<ModeState*>(state);
    return GetModeState(fallbackType);
}

template <class T> T* RaceModeBase::StateAs(ModeState* state, const char* operation)
{
    // The type is tested before the static_cast because a role can hold a state of another class.
    // The operation name only serves the log, and callers give up on null without changing state.
    if (state == nullptr || !state->IsDerived(T::TYPE)) {
        LogError("RaceModeBase::%s: no state of type %s is registered", operation, T::TYPE.GetName());
        return nullptr;
    }
    return static_cast<T*>(state);
}

// The functions without arguments pass on the accessor's result as it is, without the check in
// StateAs().
void RaceModeBase::ChangeToStartMenu() { ChangeState(GetStateStartMenu()); }
void RaceModeBase::ChangeToVideoMenu() { ChangeState(GetStateVideoMenu()); }
void RaceModeBase::ChangeToReady() { ChangeState(GetStateReady()); }
void RaceModeBase::ChangeToStarting() { ChangeState(GetStateStarting()); }
void RaceModeBase::ChangeToRacing() { ChangeState(GetStateRacing()); }
void RaceModeBase::ChangeToPaused() { ChangeState(GetStatePaused()); }
void RaceModeBase::ChangeToResume() { ChangeState(GetStateResume()); }

void RaceModeBase::ChangeToFinished(Object* result)
{
    StateFinished* state = StateAs<StateFinished>(GetStateFinished(), "ChangeToFinished");
    if (state == nullptr)
        return;
    // The result is set first, so that the state has it when the change begins.
    state->SetResult(result);
    ChangeState(state);
}

// Unlike the overload above, this leaves the result in the state untouched.
void RaceModeBase::ChangeToFinished() { ChangeState(GetStateFinished()); }

void RaceModeBase::ChangeToReplay(int32_t replayIndex)
{
    StateReplay* state = StateAs<StateReplay>(GetStateReplay(), "ChangeToReplay");
    if (state == nullptr)
        return;
    state->SetReplayIndex(replayIndex);
    ChangeState(state);
}

void RaceModeBase::ChangeToGetGhost(StateMachineState* next, StateMachineState* cancel, int32_t ghostType)
{
    StateGetGhost* state = StateAs<StateGetGhost>(GetStateGetGhost(), "ChangeToGetGhost");
    if (state == nullptr)
        return;
    // Both follow-up states are overwritten with each change, so none is left over from an earlier
    // use.
    state->SetNextStates(next, cancel);
    state->SetGhostType(ghostType);
    ChangeState(state);
}

void RaceModeBase::ChangeToSendGame() { ChangeState(GetStateSendGame()); }
void RaceModeBase::ChangeToSendMatch() { ChangeState(GetStateSendMatch()); }
void RaceModeBase::ChangeToNewGame() { ChangeState(GetStateNewGame()); }
void RaceModeBase::ChangeToDisqualified() { ChangeState(GetStateDisqualified()); }
void RaceModeBase::ChangeToLobby() { ChangeState(GetStateLobby()); }

void RaceModeBase::ChangeToBadConnection(const String& messageKey, StateMachineState* next)
{
    StateBadConnection* state = StateAs<StateBadConnection>(GetStateBadConnection(), "ChangeToBadConnection");
    if (state == nullptr)
        return;
    state->SetMessage(messageKey);
    state->SetNextState(next);
    ChangeState(state);
}

void RaceModeBase::PushGetGhost(Object* commands)
{
    StateGetGhost* state = StateAs<StateGetGhost>(GetStateGetGhost(), "PushGetGhost");
    if (state == nullptr)
        return;
    // Pushed, it pops itself: no next or cancel state of an earlier change.
    state->SetNextStates(nullptr, nullptr);
    state->SetCommands(commands);
    PushState(state);
}

void RaceModeBase::PushGetGhost(int32_t ghostType)
{
    StateGetGhost* state = StateAs<StateGetGhost>(GetStateGetGhost(), "PushGetGhost");
    if (state == nullptr)
        return;
    // The state object is shared with the other overload and with ChangeToGetGhost(), so their
    // follow-up states and commands are cleared before the ghost type is set.
    state->SetNextStates(nullptr, nullptr);
    state->SetCommands(nullptr);
    state->SetGhostType(ghostType);
    PushState(state);
}

void RaceModeBase::PushReadyMatch() { PushState(GetStateReadyMatch()); }
void RaceModeBase::PushRefuseMatch() { PushState(GetStateRefuseMatch()); }
void RaceModeBase::PushSurrenderMatch() { PushState(GetStateSurrenderMatch()); }
void RaceModeBase::PushLeaveMatch() { PushState(GetStateLeaveMatch()); }
void RaceModeBase::PushGhostStartMenu() { PushState(GetStateGhostStartMenu()); }
void RaceModeBase::PushGhostVideoMenu() { PushState(GetStateGhostVideoMenu()); }
void RaceModeBase::PushGhostReplay() { PushState(GetStateGhostReplay()); }

void RaceModeBase::PushSaveRace(const String& raceText)
{
    StateSaveRace* state = StateAs<StateSaveRace>(GetStateSaveRace(), "PushSaveRace");
    if (state == nullptr)
        return;
    state->SetRaceText(raceText);
    PushState(state);
}

void RaceModeBase::PushSetProperty(const String& name, const String& value)
{
    StateSetProperty* state = StateAs<StateSetProperty>(GetStateSetProperty(), "PushSetProperty");
    if (state == nullptr)
        return;
    // The state is reused, so its step goes back to 0; otherwise it would carry on from where the
    // last property left it.
    state->SetStep(0);
    state->SetName(name);
    state->SetValue(value);
    PushState(state);
}

bool RaceModeBase::IsReplayState(StateMachineState* state)
{
    // True for the replay and the ghost replay, including states derived from them; null gives
    // false.
    return state != nullptr && (state->IsDerived(StateReplay::TYPE) || state->IsDerived(StateGhostReplay::TYPE));
}

bool RaceModeBase::IsStartMenuState(StateMachineState* state)
{
    return state != nullptr &&
           (state->IsDerived(StateStartMenu::TYPE) || state->IsDerived(StateGhostStartMenu::TYPE));
}

void RaceModeBase::DeliverPendingEvents(StateMachineState* target, const Rtti& type)
{
    if (target == nullptr)
        return;
    for (int32_t i = 0; i < mPendingEvents.GetQuantity(); ++i) {
        // Holds a reference, so the event outlives its removal from the list.
        Ptr<Event> event = mPendingEvents[i];
        if (!event || !event->IsDerived(type))
            continue;
        // The removal below relies on this event still being at index i when the handler returns.
        target->HandleEvent(event.Get());
        // Moves the later events down one place, which keeps their order. With A, B, C and a match
        // on B at index 1, C moves to 1 and slot 2 is dropped.
        for (int32_t k = i; k + 1 < mPendingEvents.GetQuantity(); ++k)
            mPendingEvents[k] = mPendingEvents[k + 1];
        mPendingEvents[mPendingEvents.GetQuantity() - 1] = nullptr;
        mPendingEvents.SetQuantity(mPendingEvents.GetQuantity() - 1);
        // Cancels the loop's increment, so that the event moved into this place is looked at too.
        // Events of other types stay in the list for a later call.
        --i;
    }
}

void RaceModeBase::ClearPendingEvents()
{
    // Drops the references without delivering the events; the list is shortened afterwards.
    for (int32_t i = 0; i < mPendingEvents.GetQuantity(); ++i)
        mPendingEvents[i] = nullptr;
    mPendingEvents.SetQuantity(0);
}

} // namespace Ro3
