/*
 * Puts a dialog over the paused race and takes its "menu" button out to the menu. Both handlers
 * look the race mode up afresh through the state manager's owner and also work without one: the
 * dialog or the menu still opens, and just the pause or the leave hook is skipped.
 */
#include "race/states/StateRaceBadPerformance.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/SystemApplication.h"
#include "gui/elements/GuiElement.h"
#include "race/base/RaceModeBase.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceBadPerformance, "StateRaceBadPerformance", ModeStateBase);

namespace {

RaceModeBase* BadPerformanceRaceMode(const ModeStateBase& state)
{
    StateManager* manager = state.GetStateManager();
    // The cast also gives null when the owner is some other kind of mode.
    return manager != nullptr ? dynamic_cast<RaceModeBase*>(manager->GetOwner()) : nullptr;
}

} // namespace

void StateRaceBadPerformance::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (RaceModeBase* mode = BadPerformanceRaceMode(*this))
        mode->Pause();
    OpenMainDialog(String("race_badperformance"), -1, -1, false);
}

void StateRaceBadPerformance::OnGuiEvent(GuiElement* element)
{
    if (element != nullptr && element->GetId() == "menu") {
        if (RaceModeBase* mode = BadPerformanceRaceMode(*this))
            mode->OnLeaveToMenu();
        // The menu closes the race mode and this state with it: nothing after.
        if (Application* application = GetSystemApplication())
            application->OpenMenu(nullptr);
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Ro3
