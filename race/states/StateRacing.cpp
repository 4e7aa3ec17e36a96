/*
 * Runs the part of a race in which the racers move, and is the base of the replay too. Activation
 * and deactivation mirror each other: the held input and the system's shared flag go up after the
 * base activation and come down before the base deactivation. Events are sorted by type in
 * HandleEvent and handed to virtual hooks, so derived states change the reaction and not the
 * sorting.
 */
#include "race/states/StateRacing.h"

#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "race/base/RaceModeBase.h"
#include "race/events/RaceEvents.h"
#include "race/hud/HudMode.h"
#include "race/states/StateStarting.h"
#include "race/states/RaceStateRules.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRacing, "Ro3::Race.StateRacing", ModeStateBase);

RaceModeBase* StateRacing::GetRaceMode() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceModeBase*>(manager->GetOwner()) : nullptr;
}

void StateRacing::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    SetRaceInputHeld(true);
    // The platform's race-running flag: the chat overlay and the common
    // mode's popups keep out of the way while it is up.
    if (System* system = GetSystem())
        system->SetSharedFlag(true);
    // Coming from the start the HUD shows both running times first.
    RaceModeBase* mode = GetRaceMode();
    auto* hud = mode != nullptr ? dynamic_cast<HudMode*>(mode->GetHudMode()) : nullptr;
    // Any other previous state, or none, leaves the HUD as it was.
    if (hud != nullptr && previous != nullptr && previous->IsDerived(StateStarting::TYPE))
        hud->GoToStarted();
}

void StateRacing::OnDeactivation(StateMachineState* next)
{
    SetRaceInputHeld(false);
    if (System* system = GetSystem())
        system->SetSharedFlag(false);
    ModeStateBase::OnDeactivation(next);
}

bool StateRacing::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    // The reader is optional and is checked before it is called; the key fields count only once it
    // has returned true.
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) && key.key == 16 &&
        key.state == 0) {
        // An override that returns false lets the same event go on to the checks below.
        if (OnEscape())
            return true;
    }
    // A pre-checkpoint event is kept from the hook and goes on to the base.
    if (event != nullptr && event->IsDerived(Race::RaceCheckpointEvent::TYPE) &&
        !event->IsDerived(Race::RacePreCheckpointEvent::TYPE))
        return OnCheckpointEvent(event);
    if (event != nullptr && event->IsDerived(Race::RaceStoppedEvent::TYPE)) {
        // The game's stopped event carries the finished record; the engine's does not.
        auto* stopped = dynamic_cast<RaceStoppedEvent*>(event);
        // Without a record, even the game's own event counts as stopped and not as finished.
        if (stopped != nullptr && stopped->GetRaceData() != nullptr)
            return OnFinishedEvent(event);
        return OnStoppedEvent(event);
    }
    return ModeStateBase::HandleEvent(event);
}

bool StateRacing::OnEscape()
{
    if (RaceModeBase* mode = GetRaceMode())
        mode->ChangeToPaused();
    return true;
}

// By default the three race events are used up without effect, in replays as well unless a derived
// state overrides them.
bool StateRacing::OnCheckpointEvent(Event* /*event*/) { return true; }
bool StateRacing::OnFinishedEvent(Event* /*event*/) { return true; }
bool StateRacing::OnStoppedEvent(Event* /*event*/) { return true; }

} // namespace Ro3
