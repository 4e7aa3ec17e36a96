/*
 * Prepares the race on activation, counts down, then asks the mode to go on racing. Activation
 * works out the time to beat, rebuilds the avatars and the HUD and loads the remaining time, which
 * Update drains until it calls StartRace. With a countdown of 0 Update never reaches StartRace, so
 * whoever uses the state has to call it. The race is reached through GetRaceMode, which may give
 * null, so its result is checked before use.
 */
#include "race/states/StateStarting.h"

#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/modes/StateManager.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "net/records/GhostRankInfo.h"
#include "race/base/RaceModeBase.h"
#include "race/hud/HudMode.h"
#include "race/records/RaceDataBase.h"
#include "race/states/RaceStateRules.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateStarting, "Ro3::Race.StateStarting", ModeStateBase);

RaceModeBase* StateStarting::GetRaceMode() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<RaceModeBase*>(manager->GetOwner()) : nullptr;
}

String StateStarting::GetStateName() const
{
    RaceModeBase* mode = GetRaceMode();
    const char* suffix = mode != nullptr ? RaceModeBase::GetHelpSuffix(mode->GetRaceType()) : nullptr;
    if (suffix == nullptr)
        return String();
    return ModeStateHelp::GetStateName() + suffix;
}

void StateStarting::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    // Reset before the mode is looked up: without a mode the early return then leaves Update idle,
    // not running on with a countdown from an earlier activation.
    mCountdownImages.SetQuantity(0);
    mRemaining = 0.0;
    mTimeToBeat = 0;
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    if (mode->IsTrainingRace()) {
        RaceDataBase* first = mode->GetRaceDataCount() >= 1 ? mode->GetRaceData(0) : nullptr;
        mTimeToBeat = first != nullptr ? first->GetFinalTime() : 0;
    } else {
        // Done before RemoveAvatars below, while the avatars are still there to take data from.
        mode->FillRaceDataFromAvatars(true);
        // One ranking row gives no time to beat: with 1 row the result is 0, with 2 the time of
        // row 0 is used.
        GhostRankInfo* first = mode->GetRankingRows().GetQuantity() >= 2 ? mode->GetRankInfo(0) : nullptr;
        mTimeToBeat = first != nullptr ? first->GetTime() : 0;
    }
    mode->RemoveAvatars();
    CreateRacers();
    mode->CreateGhostAvatars(!mode->IsGhostShown());
    // A new start shows the HUD afresh in its starting display.
    mode->ReleaseHud();
    mode->ShowHud();
    if (auto* hud = dynamic_cast<HudMode*>(mode->GetHudMode()))
        hud->GoToStarting();
    // Read through the virtual getter, so a derived state can set its own length. At 0 no dialog
    // opens and the race input is not held here.
    mRemaining = GetCountdownLength();
    if (mRemaining > 0.0) {
        ShowCountdown();
        SetRaceInputHeld(true);
    }
}

void StateStarting::OnDeactivation(StateMachineState* next)
{
    // The images are raw pointers to elements of the dialog, so the list is emptied before the
    // dialog closes.
    mCountdownImages.SetQuantity(0);
    CloseDialogByName(String("race_starting"), 2);
    ModeStateHelp::OnDeactivation(next);
}

double StateStarting::GetCountdownLength() { return mCountdownLength; }

void StateStarting::CreateRacers() {}

// Keeps the dialog's images in the order collected. Even indices stay as the dialog has them; odd
// ones start hidden and are the ones Update switches. With six images, 1, 3 and 5 are hidden.
// Without a dialog the list stays empty and the countdown still runs.
void StateStarting::ShowCountdown()
{
    GuiDialog* dialog = OpenMainDialog(String("race_starting"), -1, -1, false);
    mCountdownImages.SetQuantity(0);
    if (dialog == nullptr)
        return;
    Array<GuiElement*> images(0, 1);
    dialog->CollectElements(GuiImage::TYPE, images, false);
    for (int32_t i = 0; i < images.GetQuantity(); ++i) {
        mCountdownImages.Append(images[i]);
        if (i % 2 == 1)
            images[i]->SetVisible(false);
    }
}

void StateStarting::Update(double frameTime)
{
    ModeStateHelp::Update(frameTime);
    if (mRemaining <= 0.0)
        return;
    // Uses the time left before this frame is subtracted. With 0.01 s left and a 0.016 s frame,
    // the images are set for 0.01, then the rest falls to -0.006 and the race starts in this same
    // call; later calls return at the check above.
    for (int32_t i = 1; i < mCountdownImages.GetQuantity(); i += 2)
        mCountdownImages[i]->SetVisible(IsCountdownImageShown(i, mRemaining));
    mRemaining -= frameTime;
    if (mRemaining <= 0.0)
        StartRace();
}

void StateStarting::StartRace()
{
    if (RaceModeBase* mode = GetRaceMode())
        mode->ContinueRacing();
}

bool StateStarting::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    // The key event is used up even when OnEscape finds nothing to do. Without a key event reader,
    // the event goes on to the base class.
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) && key.key == 16 &&
        key.state == 0) {
        OnEscape();
        return true;
    }
    return ModeStateHelp::HandleEvent(event);
}

// A replay of an online race, or a race that is neither offline nor online, ignores the key.
void StateStarting::OnEscape()
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    if (mode->IsOfflineRace()) {
        mode->ChangeToStartMenu();
        SetRaceInputHeld(false);
    } else if (mode->IsOnlineRace() && !mode->IsReplay()) {
        if (GuiDialog* giveUp = FindDialog(String("race_giveup")))
            CloseDialog(giveUp, -1);
        else
            OpenDialog(String("race_giveup"), -1, -1, false, false);
    }
}

void StateStarting::OnGuiEvent(GuiElement* element)
{
    // A null element gives an empty id, which matches neither button and falls through to the base
    // class.
    const String id = element != nullptr ? element->GetId() : String();
    RaceModeBase* mode = GetRaceMode();
    if (id == "giveup" && mode != nullptr) {
        mode->PushSurrenderMatch();
        return;
    }
    if (id == "resume") {
        CloseDialogByName(String("race_giveup"), -1);
        return;
    }
    ModeStateHelp::OnGuiEvent(element);
}

} // namespace Ro3
