#include "game/live/StateRaceLiveResume.h"

#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "game/RaceLiveMode.h"
#include "game/live/StateRaceLivePaused.h"
#include "gui/dialogs/GuiDialog.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveResume, "StateRaceLiveResume", ModeStateBase);

RaceLiveMode* StateRaceLiveResume::GetMode() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceLiveMode*>(manager->GetOwner()) : nullptr;
}

void StateRaceLiveResume::ShowCountdown()
{
    if (GetMainDialog() == nullptr)
        return;
    // 3 until the first second has passed, then 2, then 1.
    const int32_t shown = mCountdown >= kCountdownSeconds ? static_cast<int32_t>(mCountdown)
                                                          : static_cast<int32_t>(mCountdown + 1.0);
    // The dialog is open by now, so the number goes into its element: a text
    // token would reach only dialogs opened after it.
    RaceMenuSetText(GetMainDialog(), "countdown", std::to_wstring(shown));
}

void StateRaceLiveResume::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    mCountdown = kCountdownSeconds;
    // The keys the skier holds are the player's only after a pause in which
    // the run was not moved to another snapshot.
    auto* paused = dynamic_cast<StateRaceLivePaused*>(previous);
    mFromPause = paused != nullptr && !paused->IsSkipped();
    mSkipBackReleased = false;
    mSkipBackDown = false;
    SetTextKey(String("race_resume_message"), String("message_resume"));
    if (OpenMainDialog(String("race_resume"), -1, -1, false) == nullptr)
        LogInfo("StateResume: dialog 'race_resume' missing");
    ShowCountdown();
}

void StateRaceLiveResume::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    if (mCountdown <= 0.0)
        return;
    mCountdown -= frameTime;
    if (mCountdown <= 0.0) {
        OnCountdownDone();
        return;
    }
    ShowCountdown();
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    // The key that brought the countdown must be let go before it counts again.
    const bool down = mode->IsControlDown(RaceLiveMode::kControlSkipBack);
    const bool pressed = down && !mSkipBackDown && mSkipBackReleased;
    if (!down)
        mSkipBackReleased = true;
    mSkipBackDown = down;
    if (!pressed || !mode->IsTrainingRace())
        return;
    for (int32_t i = 0; i < mode->GetAvatarQuantity(); ++i) {
        Avatar* racer = mode->GetAvatar(i);
        RaceData* own = racer != nullptr ? racer->GetRaceData() : nullptr;
        if (own != nullptr && own->GetFinishState() == RaceData::FINISHED)
            return;
    }
    mode->SkipBack();
}

void StateRaceLiveResume::OnCountdownDone()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    // After a skip back the skier stands where its keys were other ones: it
    // starts with none held, and the next poll takes the keys as they are.
    // After a plain pause the keys it holds are still the player's.
    if (mode->IsTrainingRace() && !mFromPause) {
        if (Avatar* player = mode->GetPlayerAvatar()) {
            for (int32_t key = 0; key < 5; ++key)
                player->ApplyKeyInput(key, false);
        }
        mode->ClearControls();
    }
    CloseMainDialog();
    mode->Resume();
    mode->ChangeToRacing();
}

bool StateRaceLiveResume::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) &&
        key.key == RaceLiveMode::kKeyEscape && key.state == 0) {
        if (RaceLiveMode* mode = GetMode())
            mode->ChangeToPaused();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

} // namespace Ro3
