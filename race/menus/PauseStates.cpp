/*
 * Runs the pause screen and the countdown that leads back into an offline race. StatePaused
 * freezes the race on activation, and its OnResume hands over to StateResume, which counts down,
 * unfreezes the race and changes to racing. The flag mResuming ties the two together: it tells
 * StatePaused's OnDeactivation to leave the race frozen for the countdown. Releasing the pause key
 * resumes from the pause screen, and during the countdown it goes back to that screen.
 */
#include "race/menus/PauseStates.h"

#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"

namespace Ro3 {

namespace {
constexpr int32_t kPauseEscapeKey = 16;
}

RO3_IMPLEMENT_RTTI(StatePaused, "Ro3::Race.StatePaused", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateResume, "Ro3::Race.StateResume", ModeStateBase);

// ---- StatePaused

StatePaused::StatePaused() : mResuming(false) {}

RaceModeBase* StatePaused::GetMode() const { return RaceMenuMode(this); }

void StatePaused::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    RaceModeBase* mode = GetMode();
    const bool online = mode != nullptr && mode->IsOnlineRace();
    OpenPauseDialog(online ? "race_paused_online" : "race_paused");
    // Cleared on each activation: a flag left over from an earlier resume would keep the race
    // frozen on the next way out.
    mResuming = false;
    if (mode != nullptr && mode->IsOfflineRace())
        mode->Pause();
}

void StatePaused::OnDeactivation(StateMachineState* next)
{
    // Replay, restart and an offline give-up leave with the flag false, so the race is unfrozen
    // here. With the flag true, OnCountdownDone does it later.
    if (!mResuming) {
        if (RaceModeBase* mode = GetMode())
            mode->Resume();
    }
    ModeStateBase::OnDeactivation(next);
}

void StatePaused::OpenPauseDialog(const String& name) { OpenMainDialog(name, -1, -1, true); }

void StatePaused::OnResume()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    if (mode->IsOfflineRace()) {
        // Must be set before the change, because OnDeactivation reads it when this state is left.
        mResuming = true;
        mode->ChangeToResume();
    } else {
        mode->ChangeToRacing();
    }
}

bool StatePaused::HandleEvent(Event* event)
{
    if (RaceMenuIsKeyRelease(event, 0, kPauseEscapeKey)) {
        OnResume();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

void StatePaused::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    if (element == nullptr || mode == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "resume") {
        OnResume();
    } else if (id == "replay") {
        mode->ChangeToReplay(0);
    } else if (id == "restart") {
        mode->RestartRace();
    } else if (id == "giveup") {
        if (mode->IsOnlineRace())
            mode->PushSurrenderMatch();
        else
            mode->ChangeToFinished();
    } else {
        ModeStateBase::OnGuiEvent(element);
    }
}

// ---- StateResume

StateResume::StateResume() : mCountdown(0.0) {}

RaceModeBase* StateResume::GetMode() const { return RaceMenuMode(this); }

void StateResume::ShowCountdown(int32_t value)
{
    if (GuiDialog* dialog = GetMainDialog())
        dialog->FormatNumber("countdown", value, 1, GuiElement::TYPE, String());
}

void StateResume::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    mCountdown = GetCountdown();
    SetTextKey("race_resume_message", "message_resume");
    // The full value is shown without the added one that Update uses, since 3.0 would otherwise
    // appear as 4. A missing dialog is only logged, and the countdown still runs to its end.
    if (OpenMainDialog("race_resume", -1, -1, true) != nullptr)
        ShowCountdown(static_cast<int32_t>(mCountdown));
    else
        LogInfo("StateResume: dialog 'race_resume' missing");
}

void StateResume::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    // Keeps OnCountdownDone from running again once the time is up. GetCountdown must therefore
    // return more than zero, as a countdown starting at zero never gets past this line.
    if (mCountdown <= 0.0)
        return;
    mCountdown -= frameTime;
    // Adding one before the cut to a whole number shows the second in progress: 2.98 left gives 3,
    // 1.5 gives 2 and 0.4 gives 1.
    if (GetMainDialog() != nullptr)
        ShowCountdown(static_cast<int32_t>(mCountdown + 1.0));
    if (mCountdown <= 0.0)
        OnCountdownDone();
}

void StateResume::OnCountdownDone()
{
    CloseMainDialog();
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    // The pause screen left the race frozen, so it is unfrozen here before racing starts.
    mode->Resume();
    mode->ChangeToRacing();
}

bool StateResume::HandleEvent(Event* event)
{
    if (RaceMenuIsKeyRelease(event, 0, kPauseEscapeKey)) {
        // Resume is not called, so the race goes back to the pause screen still frozen.
        if (RaceModeBase* mode = GetMode())
            mode->ChangeToPaused();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

} // namespace Ro3
