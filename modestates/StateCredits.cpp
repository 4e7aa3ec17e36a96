/*
 * Shows one dialog and leaves it for the main menu by one of three paths: a gui event, an input
 * event or the end of the animation. Activation opens the dialog, Update advances it, and each
 * path ends in GoToMain, which finds the menu through the state manager's owner.
 */
#include "modestates/StateCredits.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/modes/StateMachine.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "media/input/KeyEvent.h"
#include "modestates/MenuNavigation.h"

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateCredits, "Ro3.Menu::StateCredits", ModeStateBase);

MenuNavigation* StateCredits::GetMenu() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<MenuNavigation*>(manager->GetOwner()) : nullptr;
}

void StateCredits::GoToMain()
{
    // Without a menu as the owner this does nothing.
    if (MenuNavigation* menu = GetMenu())
        menu->GoToMain();
}

void StateCredits::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    // A missing dialog is only logged: the state stays active, and a key release can still leave
    // the page.
    if (OpenMainDialog("credits", 0, 3, true) == nullptr)
        LogInfo("Ro3StateMain: dialog 'credits' missing");
}

void StateCredits::OnGuiEvent(GuiElement* element)
{
    if (element != nullptr && element->GetId() == String("back")) {
        GoToMain();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

bool StateCredits::HandleEvent(Event* event)
{
    if (event != nullptr && event->IsDerived(KeyEvent::TYPE)) {
        // The type check above makes this static_cast valid; it has to stay in front of it.
        const KeyEvent* key = static_cast<const KeyEvent*>(event);
        if (!key->IsPressed() && key->GetDevice() != 1) {
            GoToMain();
            return true;
        }
    }
    return ModeStateBase::HandleEvent(event);
}

void StateCredits::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr || !dialog->HasAnimator())
        return;
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    // The animator gets the application's clock, not the frame's length; without an application it
    // is handed 0.0.
    const double time = application != nullptr ? application->GetTime() : 0.0;
    if (dialog->AdvanceAnimator(time))
        GoToMain();
}

} // namespace Menu
} // namespace Ro3
