/*
 * Moves from the menu into the cash mode in two steps: activation only sets a flag, and the next
 * update clears it and makes the attempt. When the attempt fails, this state stays active under a
 * message box, and the box's button leads back to the play menu.
 */
#include "game/StateMenuStartCash.h"

#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "gui/elements/GuiElement.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuStartCash, "StateMenuStartCash", ModeStateBase);

void StateMenuStartCash::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    // The cash mode closes the menu mode, which must not happen while the
    // menu is still changing into this state: the next update opens it.
    mStartPending = true;
}

void StateMenuStartCash::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    if (!mStartPending)
        return;
    // Cleared before the attempt, so each activation tries once; otherwise a failure would try
    // again and reopen the box every frame.
    mStartPending = false;
    LogInfo("StateMenuStartCash: opening the cash games");
    if (OpenCashMode())
        return;
    LogWarning("StateMenuStartCash: the cash games could not be opened");
    SetTextKey("messagebox_message", "message_cash_unavailable");
    OpenDialog("messagebox", 1, -1, true, true);
}

void StateMenuStartCash::OnGuiEvent(GuiElement* element)
{
    if (element != nullptr && element->GetId() == String("okay")) {
        CloseDialogByName("messagebox", -1);
        // Without an owning menu the box still closes, but no change of state follows.
        if (MenuModeBase* menu = Menu::OwningMenu(this))
            menu->GoToPlay();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

bool StateMenuStartCash::OpenCashMode()
{
    auto* game = dynamic_cast<Game*>(GetSystemApplication());
    return game != nullptr && game->OpenCashMode();
}

} // namespace Ro3
