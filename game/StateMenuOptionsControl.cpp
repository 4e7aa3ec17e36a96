/*
 * Ties the key page's buttons to the player's key bindings. A button's id is looked up in one
 * table, and its position there is the action number used both to start a capture and to read the
 * binding. A press goes through the engine's handler first, then the key index and the waiting box
 * are set. Ids outside the table are left to the engine, and their current text is returned as it
 * is.
 */
#include "game/StateMenuOptionsControl.h"

#include "app/system/System.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "profile/store/Controls.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuOptionsControl, "StateMenuOptionsControl", Menu::StateOptionsControl);

namespace {

// The order is the contract: ActionOf returns the position, which goes to SetKeyIndex and
// Controls::GetKey. "key_jump" is action 4, for example, so moving an entry would show and capture
// another action's key.
const char* const kKeyButtons[] = {"key_left",   "key_right", "key_accel",  "key_break",  "key_jump",
                                   "key_camera", "key_ghost", "key_rewind", "key_restart"};

} // namespace

int32_t StateMenuOptionsControl::ActionOf(const String& elementId)
{
    for (int32_t action = 0; action < static_cast<int32_t>(std::size(kKeyButtons)); ++action)
        if (elementId == String(kKeyButtons[action]))
            return action;
    return -1;
}

void StateMenuOptionsControl::OnActivation(StateMachineState* previous)
{
    Menu::StateOptionsControl::OnActivation(previous);
    SetKeyIndex(0);
}

void StateMenuOptionsControl::OnGuiEvent(GuiElement* element)
{
    const int32_t action = element != nullptr ? ActionOf(element->GetId()) : -1;
    if (action < 0) {
        Menu::StateOptionsControl::OnGuiEvent(element);
        return;
    }
    // The engine's capture opens "monolog" for the action and notes the keys
    // still held from this press.
    Menu::StateOptionsControl::OnGuiEvent(element);
    SetKeyIndex(action);
    if (GuiDialog* box = FindDialog("monolog"))
        PlaceDialog(box, 1, 1, 0.0f);
}

std::wstring StateMenuOptionsControl::GetKeyText(const String& elementId)
{
    const int32_t action = ActionOf(elementId);
    GuiDialog* dialog = GetMainDialog();
    if (action < 0) {
        auto* text = dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElementById(elementId, false)) : nullptr;
        return text != nullptr ? text->GetText() : std::wstring();
    }
    const Ptr<Controls>& controls = GetControls();
    const int32_t binding = controls ? controls->GetKey(action, 0) : 0;
    // Zero or less counts as unbound, as does a page without controls, and gives an empty text.
    if (binding <= 0)
        return std::wstring();
    // A binding packs device * 256 + code. 258 gives device 1 and code 2, shown as "Mouse 3",
    // because codes count from 0 and the shown numbers from 1. Any other device is named by the
    // system as a key.
    const int32_t device = binding / 256;
    const int32_t code = binding % 256;
    if (device == 1)
        return L"Mouse " + std::to_wstring(code + 1);
    if (device == 2)
        return L"Joystick " + std::to_wstring(code + 1);
    System* system = GetSystem();
    return system != nullptr ? system->GetKeyDisplayName(code) : std::wstring();
}

void StateMenuOptionsControl::RefreshKeyTexts()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    for (const char* id : kKeyButtons)
        dialog->SetElementText(id, GetKeyText(id), GuiText::TYPE);
}

} // namespace Ro3
