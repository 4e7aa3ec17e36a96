#include "game/live/StateRaceLivePaused.h"

#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/StateManager.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "game/RaceLiveMode.h"
#include "gui/elements/GuiElement.h"
#include "skier/avatar/Avatar.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLivePaused, "StateRaceLivePaused", ModeStateBase);

RaceLiveMode* StateRaceLivePaused::GetMode() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceLiveMode*>(manager->GetOwner()) : nullptr;
}

void StateRaceLivePaused::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    mResuming = false;
    if (OpenMainDialog(String("race_paused"), -1, -1, false) == nullptr)
        LogInfo("StateRaceLivePaused: dialog 'race_paused' missing");
    RaceLiveMode* mode = GetMode();
    // An online race runs on behind the pause screen.
    if (mode != nullptr && mode->IsOfflineRace())
        mode->Pause();
}

void StateRaceLivePaused::OnDeactivation(StateMachineState* next)
{
    RaceLiveMode* mode = GetMode();
    if (mode != nullptr && !mResuming)
        mode->Resume();
    ModeStateBase::OnDeactivation(next);
}

void StateRaceLivePaused::OnResume()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    Avatar* player = mode->GetPlayerAvatar();
    if (player != nullptr && player->IsFallen()) {
        mResuming = false;
        mode->ChangeToRacing();
        return;
    }
    mResuming = true;
    mode->ChangeToResume();
}

bool StateRaceLivePaused::Goto(const String& id)
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return false;
    if (id == "restart") {
        mode->RestartRace();
    } else if (id == "replay") {
        mode->ReleaseHud();
        mode->ChangeToReplay(0);
    } else if (id == "game") {
        mode->ReleaseHud();
        mode->ChangeToStartMenu();
    } else if (id == "menu") {
        // The menu ends this race, so the game opens it after the frame.
        if (auto* game = dynamic_cast<Game*>(GetSystemApplication()))
            game->RequestMenu();
    } else {
        LogError("StateRaceLivePaused::Goto() to undefined: %s", id.GetText());
        return false;
    }
    return true;
}

void StateRaceLivePaused::OnGuiEvent(GuiElement* element)
{
    const String id = element != nullptr ? element->GetId() : String();
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    if (id == "restart" || id == "replay" || id == "game") {
        Avatar* player = mode->GetPlayerAvatar();
        mode->AddStatistics(player != nullptr ? player->GetRaceData() : nullptr);
        Goto(id);
        return;
    }
    if (id == "menu") {
        Goto(id);
        return;
    }
    if (id == "resume") {
        OnResume();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

bool StateRaceLivePaused::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) &&
        key.key == RaceLiveMode::kKeyEscape && key.state == 0) {
        OnResume();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

} // namespace Ro3
