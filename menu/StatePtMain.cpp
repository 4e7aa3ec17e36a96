/*
 * Runs the main menu for a game started for one private tournament and one player. The first
 * OpenMenuDialog shows an explaining box, and its "okay" calls the method again for the real menu.
 * "play" makes the tournament player's profile active and then fetches the tournament, with a
 * login first when needed. After a login the menu opens again and goes on to the fetch by itself.
 * When the fetch state pops without an error, its tournament goes to StartPrivateTournament, which
 * a derived class has to override.
 */
#include "menu/StatePtMain.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "menu/TournamentStates.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"

#include <string>
#include <strings.h>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StatePtMain, "Ro3.Menu::StatePtMain", StateMain);

namespace {

bool PtMainIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

// The profile id of the player the tournament was started for.
String TournamentPlayerId()
{
    Application* application = GetSystemApplication();
    ProfileConfig* config = RunningProfileConfig();
    // The application's nickname is turned into an id in the form the config uses, so it can be
    // looked up and compared. The result is empty without an application or a config, and callers
    // take that as no player.
    return application != nullptr && config != nullptr ? config->MakeProfileId(application->GetNickname()) : String();
}

} // namespace

void StatePtMain::OnActivation(StateMachineState* previous)
{
    StateMain::OnActivation(previous);
    // Set after the base class's activation, so that 8 is the race type that stands when this
    // method ends.
    if (MenuModeBase* menu = OwningMenu(this))
        menu->SetRaceType(8);
}

void StatePtMain::OpenMenuDialog()
{
    if (!mInfoShown) {
        SetTextKey("messagebox_message", "privatetournament_mode_info");
        // The pointer is kept because the box for a missing profile uses the same dialog name;
        // OnGuiEvent tells the two apart by it.
        mInfoBox = OpenMainDialog("messagebox", 1, -1, true);
        mInfoShown = true;
        return;
    }
    SetTextKey("mainmenu_privatetournament_title", "dialog_privatetournament");
    GuiDialog* dialog = OpenMainDialog("mainmenu_privatetournament", -1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StatePtMain: dialog 'mainmenu_privatetournament' missing");
        return;
    }
    dialog->SetButtonDisabled("video", true);
    // Back from logging the tournament's player in: fetch the tournament at once.
    MenuModeBase* menu = OwningMenu(this);
    StateMachineState* loginSend = menu != nullptr ? menu->GetLoginSend() : nullptr;
    StateMachineState* previous = GetPreviousState();
    Profile* active = RunningActiveProfile();
    const String player = TournamentPlayerId();
    // Goes on only when the state before this one was exactly the menu's login state and the
    // active profile is the tournament's player. The ids are compared without regard to case. A
    // login as somebody else therefore leaves the player in the menu.
    if (menu != nullptr && loginSend != nullptr && previous != nullptr &&
        previous->GetType().IsExactly(loginSend->GetType()) && active != nullptr && !player.IsEmpty() &&
        strcasecmp(active->GetId().GetText(), player.GetText()) == 0)
        menu->GoToGetPt();
}

Profile* StatePtMain::ActivateTournamentPlayer()
{
    ProfileConfig* config = RunningProfileConfig();
    const String id = TournamentPlayerId();
    Profile* profile = config != nullptr && !id.IsEmpty() ? config->FindProfile(id) : nullptr;
    // The active profile changes only when the player was found; on null it is still the one from
    // before.
    if (profile != nullptr)
        config->SetActiveProfile(profile->GetId());
    return profile;
}

void StatePtMain::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (menu != nullptr && PtMainIs(element, "play")) {
        if (Profile* profile = ActivateTournamentPlayer()) {
            // A profile that cannot log in by itself goes to the login form, which returns here;
            // OpenMenuDialog then starts the fetch.
            if (profile->CanAutoLogin())
                menu->GoToGetPt();
            else
                menu->GoToLogin(this, this);
            return;
        }
        std::wstring text;
        if (GuiStack* stack = GetDialogStack())
            stack->GetTextOrKey(text, "message_privatetournament_noprofile");
        Application* application = GetSystemApplication();
        const std::wstring name = application != nullptr ? application->GetNickname() : std::wstring();
        // The name is put in as a plain value, so it is shown as given. "okay" in this box leads
        // to the login form.
        SetTextWithPlainValue("messagebox_message", text, L"[profilename]", name);
        OpenDialog("messagebox", 1, -1, true, true);
        return;
    }
    if (menu != nullptr && PtMainIs(element, "okay")) {
        if (mInfoBox != nullptr) {
            CloseDialog(mInfoBox, -1);
            // Cleared before the menu opens, so that a later "okay" is taken as the answer to the
            // missing profile box. mInfoShown is already true, so this call opens the menu itself.
            mInfoBox = nullptr;
            OpenMenuDialog();
            return;
        }
        if (GuiDialog* box = FindDialog("messagebox")) {
            CloseDialog(box, -1);
            menu->GoToLogin(this, this);
            return;
        }
    }
    StateMain::OnGuiEvent(element);
}

void StatePtMain::OnStatePopped(StateMachineState* popped)
{
    StateMain::OnStatePopped(popped);
    auto* fetch = dynamic_cast<StateGetPt*>(popped);
    // Other states that pop are ignored, and after a shown error the menu simply stays.
    if (fetch == nullptr || fetch->IsErrorShown())
        return;
    Application* application = GetSystemApplication();
    StartPrivateTournament(application != nullptr ? application->GetPrivateTournament() : -1, fetch->GetTournament());
}

void StatePtMain::StartPrivateTournament(int32_t /*tournamentId*/, const PrivateTournamentInfo& /*data*/)
{
    LogError("Ro3::StatePtMain: overwrite 'StartPrivateTournament'");
}

} // namespace Menu
} // namespace Ro3
