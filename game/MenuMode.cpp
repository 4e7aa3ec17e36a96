/*
 * Puts the game's own screens into the engine's menu through pairs of methods: a Create method
 * makes a state and the matching Get method finds it by a name string. That string has to name the
 * type the Create method returns, or the lookup misses the registered state. Initialize adds the
 * two states introduced by this class, so it has to run before anything changes to them.
 * Activation and deactivation open and close one skier ad HUD, whose pointer is the only data this
 * class adds.
 */
#include "game/MenuMode.h"

#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "game/GameMenuStates.h"
#include "game/StateMenuAchievements.h"
#include "game/StateMenuOptionsControl.h"
#include "game/StateMenuOptionsPlayer.h"
#include "game/StateMenuPlay.h"
#include "game/StateMenuPtSelection.h"
#include "game/StateMenuPlayerStats.h"
#include "game/StateMenuRanking.h"
#include "game/StateMenuStartCash.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "scene/Node.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MenuMode, "MenuMode", MenuModeBase);

// Null stands for a closed HUD; both HUD methods test for it.
MenuMode::MenuMode() : mSkierAdHud(nullptr) {}

void MenuMode::Initialize()
{
    MenuModeBase::Initialize();
    // The creators of these two are introduced here rather than overridden, so the base Initialize
    // does not register them; without these calls GetTrackSelectionVideo and GetStartCash would
    // find nothing.
    RegisterState(CreateTrackSelectionVideo());
    RegisterState(CreateStartCash());
}

void MenuMode::OnActivation(StateMachineState* initialState)
{
    MenuModeBase::OnActivation(initialState);
    OpenSkierAdHud();
}

void MenuMode::OnDeactivation()
{
    // The reverse of OnActivation: the HUD goes while the base mode is still active.
    CloseSkierAdHud();
    MenuModeBase::OnDeactivation();
}

void MenuMode::OpenSkierAdHud()
{
    // A second open would overwrite the pointer to the first dialog, which could then no longer be
    // closed from here.
    if (mSkierAdHud != nullptr)
        return;
    // Without a GuiStack the cast gives null and the pointer stays null, so a later call tries
    // again.
    if (auto* stack = dynamic_cast<GuiStack*>(GetGuiStack()))
        mSkierAdHud = stack->OpenHud("ad_menuback_skier", 0, 0, 2, 0.0f);
}

void MenuMode::CloseSkierAdHud()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (stack != nullptr && mSkierAdHud != nullptr)
        stack->CloseDialog(mSkierAdHud, 0);
    // Cleared even when there is no stack to close it on, so the next activation opens a new HUD.
    mSkierAdHud = nullptr;
}

// The game's screens this build has; the other replaced states come with their screens.
StateMachineState* MenuMode::CreateMain() { return new StateMenuMain(); }
StateMachineState* MenuMode::CreateCredits() { return new StateMenuCredits(); }
StateMachineState* MenuMode::CreatePlay() { return new StateMenuPlay(); }
StateMachineState* MenuMode::CreateTrackSelection() { return new StateMenuTrackSelection(); }
StateMachineState* MenuMode::CreateTrackSelectionVideo() { return new StateMenuTrackSelectionVideo(); }
StateMachineState* MenuMode::CreateStartCash() { return new StateMenuStartCash(); }
StateMachineState* MenuMode::CreatePtMain() { return new StateMenuPtMain(); }
StateMachineState* MenuMode::CreateOptions() { return new StateMenuOptions(); }
StateMachineState* MenuMode::CreateOptionsControl() { return new StateMenuOptionsControl(); }
StateMachineState* MenuMode::CreateOptionsPlayer() { return new StateMenuOptionsPlayer(); }
StateMachineState* MenuMode::CreatePtSelection() { return new StateMenuPtSelection(); }
StateMachineState* MenuMode::CreateAchievements() { return new StateMenuAchievements(); }
StateMachineState* MenuMode::CreateLogin() { return new StateMenuLogin(); }
StateMachineState* MenuMode::CreateRanking() { return new StateMenuRanking(); }
StateMachineState* MenuMode::CreatePlayerStats() { return new StateMenuPlayerStats(); }

ModeState* MenuMode::GetMain() { return FindState("StateMenuMain"); }
ModeState* MenuMode::GetPtMain() { return FindState("StateMenuPtMain"); }
ModeState* MenuMode::GetCredits() { return FindState("StateMenuCredits"); }
ModeState* MenuMode::GetOptions() { return FindState("StateMenuOptions"); }
ModeState* MenuMode::GetOptionsControl() { return FindState("StateMenuOptionsControl"); }
ModeState* MenuMode::GetOptionsPlayer() { return FindState("StateMenuOptionsPlayer"); }
ModeState* MenuMode::GetPlay() { return FindState("StateMenuPlay"); }
ModeState* MenuMode::GetTrackSelection() { return FindState("StateMenuTrackSelection"); }
ModeState* MenuMode::GetPtSelection() { return FindState("StateMenuPtSelection"); }
ModeState* MenuMode::GetAchievements() { return FindState("StateMenuAchievements"); }
ModeState* MenuMode::GetLogin() { return FindState("StateMenuLogin"); }
ModeState* MenuMode::GetRanking() { return FindState("StateMenuRanking"); }
ModeState* MenuMode::GetPlayerStats() { return FindState("StateMenuPlayerStats"); }
ModeState* MenuMode::GetTrackSelectionVideo() { return FindState("StateMenuTrackSelectionVideo"); }
ModeState* MenuMode::GetStartCash() { return FindState("StateMenuStartCash"); }

void MenuMode::GoToStartCash() { ChangeToState(GetStartCash(), "StartCash"); }

} // namespace Ro3
