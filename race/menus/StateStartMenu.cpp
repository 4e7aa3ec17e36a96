/*
 * Runs the menu between two runs: it fills the title, track and profile boxes and turns the
 * buttons into a race start or a return to the main menu. The ghost menu is a state of its own
 * pushed on top of this one; mSubMenu and mSubMenuButton keep track of it, and it is closed before
 * this menu is left. Leaving may first push a request that stores the appearance. In that case
 * mLeaveButton holds the pressed button until OnResume completes the step.
 */
#include "race/menus/StateStartMenu.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateMachine.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "modestates/NetworkStates.h"
#include "profile/store/Appearance.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/GhostMenuStates.h"
#include "race/menus/RaceMenuSupport.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateStartMenu, "Ro3::Race.StateStartMenu", ModeStateHelp);

// Sub-menu 0 means that none is open; 1 is the ghost menu.
StateStartMenu::StateStartMenu() : mSubMenu(0), mSubDialog(nullptr) {}

RaceModeBase* StateStartMenu::GetMode() const { return RaceMenuMode(this); }

// The flag is kept in the ghost menu's state, not here. Without a mode, or with a state of another
// class in that place, it reads as false.
bool StateStartMenu::GetGhostChanged() const
{
    RaceModeBase* mode = GetMode();
    auto* ghostMenu = mode != nullptr ? dynamic_cast<StateGhostStartMenu*>(mode->GetStateGhostStartMenu()) : nullptr;
    return ghostMenu != nullptr && ghostMenu->GetGhostChanged();
}

// Without a ghost menu state the value is dropped, and GetGhostChanged goes on giving false.
void StateStartMenu::SetGhostChanged(bool changed)
{
    RaceModeBase* mode = GetMode();
    if (auto* ghostMenu =
            mode != nullptr ? dynamic_cast<StateGhostStartMenu*>(mode->GetStateGhostStartMenu()) : nullptr)
        ghostMenu->SetGhostChanged(changed);
}

void StateStartMenu::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    // Must come before RemoveAvatars, since the race data is filled from the avatars.
    mode->FillRaceDataFromAvatars(true);
    mode->RemoveAvatars();
    mode->ReleaseHud();
    // After a replay the next start asks the server for a new game.
    if (mode->IsReplayState(previous))
        SetGhostChanged(true);
    Profile* profile = RaceMenuProfile();
    // The player's stored look (a new profile gets its first one here), which
    // the menu may change and stores again only when it did.
    mAppearance = profile != nullptr ? profile->GetStoredAppearance() : Ptr<Appearance>();
    // A button left over from an earlier visit would make OnResume leave the menu after a request
    // that had nothing to do with it.
    mLeaveButton = String();
    // The profile's selection goes first; the mode's own race type counts only when there is no
    // profile.
    const int32_t raceType = profile != nullptr ? profile->GetSelectedRaceType() : mode->GetRaceType();
    if (raceType == 0) {
        SetTextKey("race_startmenu_title", "dialog_training");
    } else if (raceType == 2) {
        SetTextKey("race_startmenu_title", "dialog_qualify");
    } else if (raceType == 8) {
        // The group's name is the player's own text: shown as it stands.
        Application* application = GetSystemApplication();
        const std::wstring group = application != nullptr ? application->GetPrivateTournamentName() : std::wstring();
        SetPlainText("race_startmenu_title",
                     RaceMenuReplaceAll(RaceMenuText("message_privatetournament_by"), L"[group]", group));
    } else {
        SetTextKey("race_startmenu_title", "dialog_challenge");
    }
    if (OpenMainDialog("race_startmenu", -1, -1, true) == nullptr) {
        LogError("Ro3StateStartMenu: dialog 'race_startmenu' missing");
        return;
    }
    ShowTrackBox();
    ShowProfileBox();
    mSubDialog = nullptr;
    // Reset before OpenSubMenu, which returns at once when the index asked for is already noted as
    // open.
    mSubMenu = 0;
    if (OpenGhostMenuAtStart())
        OpenSubMenu(1);
}

void StateStartMenu::OnDeactivation(StateMachineState* next)
{
    // Done before the base deactivation, while the main dialog can still have its button
    // deselected.
    CloseSubMenu(mSubMenu);
    ModeStateHelp::OnDeactivation(next);
}

void StateStartMenu::ShowTrackBox()
{
    GuiDialog* dialog = OpenDialog("race_startmenu_trackname", -1, -1, false, true);
    RaceModeBase* mode = GetMode();
    if (dialog == nullptr || mode == nullptr)
        return;
    // The text and picture keys are put together from names: a weather called "fog" would need the
    // text "dialog_fog" and the picture "icon_weather_fog".
    RaceMenuSetText(dialog, "track", RaceMenuText(String("dialog_track_") + mode->GetTrackName()));
    const String weather = RaceModeBase::GetWeatherName(mode->GetWeatherId());
    dialog->SetElementTooltip("weather", String("dialog_") + weather, GuiElement::TYPE);
    dialog->SetElementImage("weather", String("icon_weather_") + weather);
}

void StateStartMenu::ShowProfileBox()
{
    GuiDialog* dialog = OpenDialog("race_startmenu_profilename", -1, -1, false, true);
    Profile* profile = RaceMenuProfile();
    if (dialog == nullptr || profile == nullptr)
        return;
    // A player without a nickname is shown by the profile id, converted because the text element
    // takes wide characters.
    std::wstring name = profile->GetNickname();
    if (name.empty())
        name = WideFromUtf8(profile->GetId().GetText());
    RaceMenuSetText(dialog, "profile_name", name);
    Application* application = GetSystemApplication();
    String flag;
    const bool hasFlag = application != nullptr && application->GetAppConfig() != nullptr &&
                         application->GetAppConfig()->GetFlagSource(flag) && !flag.IsEmpty();
    if (hasFlag)
        dialog->SetElementImage("flag", flag);
    // Without a flag the place stays empty: its own picture showed as a white block.
    dialog->SetElementHidden("flag", !hasFlag, GuiElement::TYPE);
}

void StateStartMenu::StartRace()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->RestartRace();
    // Cleared last, so that the flag still stands while RestartRace runs.
    SetGhostChanged(false);
}

void StateStartMenu::OpenMainMenu()
{
    if (RaceModeBase* mode = GetMode())
        mode->OpenMainMenu();
}

// False means that this sub-menu was open already and nothing changed. Any other open sub-menu is
// closed first.
bool StateStartMenu::OpenSubMenu(int32_t index)
{
    if (index == mSubMenu)
        return false;
    CloseSubMenu(mSubMenu);
    // Has to follow CloseSubMenu, which sets mSubMenu back to 0.
    mSubMenu = index;
    if (index == 1) {
        PushGhostMenu();
        mSubMenuButton = "ghost";
    }
    if (GuiDialog* dialog = GetMainDialog(); dialog != nullptr && !mSubMenuButton.IsEmpty())
        dialog->SetButtonSelected(mSubMenuButton, true);
    return true;
}

// With index 0 and nothing open this changes nothing, so callers pass mSubMenu without a test.
// mSubMenu keeps its value during the pop; should OnResume run within it, its ghost branch
// deselects the button and clears the name, and the test below then finds nothing left to do.
void StateStartMenu::CloseSubMenu(int32_t index)
{
    if (index == 1)
        PopGhostMenu();
    if (mSubDialog != nullptr) {
        CloseDialog(mSubDialog, -1);
        mSubDialog = nullptr;
    }
    if (GuiDialog* dialog = GetMainDialog(); dialog != nullptr && !mSubMenuButton.IsEmpty())
        dialog->SetButtonSelected(mSubMenuButton, false);
    mSubMenu = 0;
    mSubMenuButton = String();
}

void StateStartMenu::PushGhostMenu()
{
    if (RaceModeBase* mode = GetMode())
        mode->PushGhostStartMenu();
}

bool StateStartMenu::IsGhostMenuOnTop() const
{
    RaceModeBase* mode = GetMode();
    StateMachineState* top = mode != nullptr ? mode->GetTopState() : nullptr;
    return top != nullptr && top->IsDerived(StateGhostStartMenu::TYPE);
}

bool StateStartMenu::PopGhostMenu()
{
    // Popping without this test could take away some other state, even this menu itself.
    if (!IsGhostMenuOnTop())
        return false;
    // GetMode needs no test here: IsGhostMenuOnTop gives true only with a mode.
    GetMode()->PopState();
    return true;
}

// The result tells the caller whether to wait. True means that a request is on its way and
// OnResume will finish leaving; false means leave now, be it because nothing changed or because
// the look was stored in the profile alone.
bool StateStartMenu::SaveAppearance()
{
    Profile* profile = RaceMenuProfile();
    if (!mAppearance || profile == nullptr)
        return false;
    const String text = mAppearance->GetSerializedString();
    if (text == profile->GetOnlineAppearance())
        return false;
    // Stored before the login is tested, so that a player who is not logged in keeps the new look
    // as well.
    profile->SetOnlineAppearance(text);
    RaceMenuSaveProfiles();
    RaceModeBase* mode = GetMode();
    if (!RaceMenuIsLoggedIn() || mode == nullptr)
        return false;
    mode->PushSetProperty("appearance", text);
    return true;
}

void StateStartMenu::OnResume(StateMachineState* popped)
{
    ModeStateHelp::OnResume(popped);
    if (popped != nullptr && popped->IsDerived(StateGhostStartMenu::TYPE) && mSubMenu == 1) {
        // The ghost menu closed itself: "ghost" opens it again.
        if (GuiDialog* dialog = GetMainDialog(); dialog != nullptr && !mSubMenuButton.IsEmpty())
            dialog->SetButtonSelected(mSubMenuButton, false);
        mSubMenu = 0;
        mSubMenuButton = String();
        return;
    }
    // Only the end of a property request goes on to leave the menu. The request's outcome is not
    // looked at, so the chosen step follows either way.
    if (popped == nullptr || !popped->IsDerived(StateSetProperty::TYPE))
        return;
    if (mLeaveButton == "menu")
        OpenMainMenu();
    else if (mLeaveButton == "race" || mLeaveButton == "play")
        StartRace();
}

void StateStartMenu::OnGuiEvent(GuiElement* element)
{
    // Only buttons of this menu's own main dialog are handled here; the rest go to the base class,
    // which keeps its own dialogs working.
    const bool ours = element != nullptr && element->GetOwner() != nullptr && element->GetOwner() == GetMainDialog() &&
                      GetMainDialog() != nullptr && GetMainDialog()->GetId() == "race_startmenu";
    if (!ours) {
        ModeStateHelp::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "race" || id == "play") {
        mLeaveButton = id;
        // The ghost menu must be gone before SaveAppearance, or the property request would be
        // pushed on top of it and not directly on this state.
        CloseSubMenu(mSubMenu);
        if (!SaveAppearance())
            StartRace();
    } else if (id == "ghost") {
        // A second press does nothing, since OpenSubMenu refuses an index that is already open.
        OpenSubMenu(1);
    } else if (id == "menu") {
        mLeaveButton = "menu";
        CloseSubMenu(mSubMenu);
        if (!SaveAppearance())
            OpenMainMenu();
    } else {
        ModeStateHelp::OnGuiEvent(element);
    }
}

} // namespace Ro3
