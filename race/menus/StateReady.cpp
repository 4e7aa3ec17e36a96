/*
 * Waits for the start while letting the player back out. HandleEvent turns the escape key into a
 * call of OnEscape, which acts by the kind of race, and OnGuiEvent answers the buttons of the
 * give-up box that OnEscape opens.
 */
#include "race/menus/StateReady.h"

#include "gui/elements/GuiElement.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMatchRecord.h"
#include "race/menus/RaceMenuSupport.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateReady, "Ro3::Race.StateReady", ModeStateBase);

RaceModeBase* StateReady::GetMode() const { return RaceMenuMode(this); }

RaceMatchRecord* StateReady::GetMatchRecord() const { return static_cast<RaceMatchRecord*>(mMatch.Get()); }

void StateReady::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    RaceModeBase* mode = GetMode();
    mMatch = mode != nullptr ? mode->GetMatchRecord() : nullptr;
}

bool StateReady::HandleEvent(Event* event)
{
    KeyEventFields key;
    // OnEscape is evaluated last, so it runs for this key alone. When it returns false, the event
    // still reaches the base class.
    if (RaceMenuReadKey(event, key) && key.key == 16 && key.state == 0 && OnEscape())
        return true;
    return ModeStateBase::HandleEvent(event);
}

bool StateReady::OnEscape()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return false;
    if (mode->IsOfflineRace()) {
        mode->OnLeaveRun();
        mode->ChangeToStartMenu();
        return true;
    }
    // In a replay the key counts as handled but does nothing.
    if (mode->IsReplay())
        return true;
    if (GuiDialog* box = FindDialog("race_giveup"))
        CloseDialog(box, -1);
    else
        OpenDialog("race_giveup", -1, -1, true, true);
    return true;
}

void StateReady::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    // Giving up needs the mode; "resume" just closes the box and works without one.
    if (element != nullptr && mode != nullptr && element->GetId() == "giveup")
        mode->PushSurrenderMatch();
    else if (element != nullptr && element->GetId() == "resume")
        CloseDialogByName("race_giveup", -1);
    else
        ModeStateBase::OnGuiEvent(element);
}

} // namespace Ro3
