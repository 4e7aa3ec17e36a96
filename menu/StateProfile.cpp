/*
 * Runs the profile dialog of a menu page and keeps the active profile, its login and its edited
 * appearance in step. Activation takes the active profile's stored appearance and opens the
 * dialog; button events then switch, add, edit or delete profiles, or log in and out. A switch
 * goes through SwitchLogin first, which may leave the page for a logout or login, and otherwise
 * the dialog is refreshed in place. GoToStateWithProfile stores a changed appearance before it
 * changes state, and uploads it if it can. mPreviousProfileId and mNextState carry what is left to
 * do across that upload, and OnStatePopped finishes it.
 */
#include "menu/StateProfile.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStateHelp.h"
#include "modestates/NetworkStates.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/PushEvents.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/store/Appearance.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"

#include <cstdio>
#include <string>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateProfile, "Ro3.Menu::StateProfile", ModeStateHelp);

namespace {

Protocol* ProfilePageProtocol()
{
    // The cast gives null when the system's protocol is of another type, so callers treat that
    // like having no protocol.
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

bool ProfilePageLoggedIn()
{
    Protocol* protocol = ProfilePageProtocol();
    return protocol != nullptr && protocol->IsLoggedIn();
}

bool ProfilePageIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

// The nickname, or the id of a profile without one.
std::wstring ProfileDisplayName(Profile* profile)
{
    if (profile == nullptr)
        return std::wstring();
    std::wstring name = profile->GetNickname();
    if (name.empty()) {
        const String id = profile->GetId();
        // The id is widened character by character without decoding, so one byte gives one wide
        // character.
        name.assign(id.GetText(), id.GetText() + id.GetLength());
    }
    return name;
}

int32_t ProfileIndexOf(ProfileConfig* config, Profile* profile)
{
    // Compares addresses, not ids. A null config ends the loop at once, and the result is -1 as
    // for a profile that is not in the list.
    for (int32_t i = 0; config != nullptr && i < config->GetProfileCount(); ++i)
        if (config->GetProfile(i) == profile)
            return i;
    return -1;
}

} // namespace

StateProfile::StateProfile()
    : mProfileDialog(nullptr), mProfileType(1), mNextState(nullptr)
{
}

MenuModeBase* StateProfile::GetMode() const
{
    // The mode is the owner of the state manager this state runs in; null when there is no manager
    // or its owner is no menu mode.
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<MenuModeBase*>(manager->GetOwner()) : nullptr;
}

bool StateProfile::IsUpdateNeeded()
{
    if (Application::IsTvMode() || Application::IsDeveloperMode())
        return false;
    Application* application = GetSystemApplication();
    // Having no application counts as needing the update, just as an empty version hash does.
    return application == nullptr || application->GetVersionHashName().IsEmpty();
}

void StateProfile::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    mProfileDialog = nullptr;
    Profile* profile = RunningActiveProfile();
    // This is the object StoreChangedAppearance later serializes and compares with the profile's
    // online text. Without an active profile it is empty and nothing gets stored.
    mAppearance = profile != nullptr ? profile->GetStoredAppearance() : Ptr<Appearance>();
    if (WantsProfileDialog())
        OpenProfileDialog();
}

void StateProfile::OpenProfileDialog()
{
    // The remembered profile comes back before the name is read below, or the dialog would show
    // the one that was active only for an upload. mNextState is dropped so that an upload state
    // popping later cannot lead away from the reopened page.
    RestorePreviousProfile();
    mNextState = nullptr;
    String name;
    GetProfileDialogName(name);
    if (!name.IsEmpty()) {
        // A dialog name from the page wins and fixes the type at 4; GetProfileType is then not
        // asked at all.
        mProfileType = 4;
    } else {
        mProfileType = GetProfileType();
        if (mProfileType == 0)
            return;
        if (mProfileType == 1 || mProfileType == 2) {
            name = "profile_short";
        } else if (mProfileType == 3) {
            name = "profile";
        } else {
            LogError("Ro3StateProfile: unknown profile type");
            return;
        }
    }
    // The old dialog is closed first, since the assignment below overwrites the only pointer this
    // class keeps to it.
    if (mProfileDialog != nullptr)
        CloseDialog(mProfileDialog, -1);
    mProfileDialog = OpenDialog(name, -1, -1, true, true);
    if (mProfileDialog == nullptr) {
        LogInfo("Ro3StateProfile: dialog '%s' missing", name.GetText());
        return;
    }
    mProfileDialog->SetElementText("profile_add", std::wstring());
    mProfileDialog->SetElementText("profile_delete", std::wstring());
    mProfileDialog->SetElementText("profile_edit", std::wstring());
    // Types 1 and 2 share the dialog "profile_short". Type 1 hides the two switching buttons, type
    // 2 keeps them.
    if (mProfileType == 1) {
        mProfileDialog->SetElementHidden("profile_more", true, GuiButton::TYPE);
        mProfileDialog->SetElementHidden("profile_less", true, GuiButton::TYPE);
    }
    RefreshProfileName();
    UpdateProfileButtons();
    ShowAchievementImages();
}

void StateProfile::ShowAchievementImages()
{
    Application* application = GetSystemApplication();
    // The cast turns both a missing application and another kind of manager into null, and then no
    // badge is shown.
    auto* manager = dynamic_cast<AchievementManager*>(application != nullptr ? application->GetAchievementManager()
                                                                               : nullptr);
    if (manager != nullptr && mProfileDialog != nullptr)
        manager->ShowProfileAchievementImage(mProfileDialog);
}

void StateProfile::RefreshProfileName()
{
    if (mProfileDialog == nullptr)
        return;
    // The nickname is the player's: shown as typed, while the note after it
    // is the string table's text.
    const std::wstring marker = L"[profilename]";
    // The marker stands for the name until the last step, so that the note can be built around it
    // without touching what the player typed. With the name Ann and a strength of 42 the text is
    // "[profilename] (42)" and the dialog shows "Ann (42)".
    std::wstring text = marker;
    GuiStack* stack = GetDialogStack();
    if (!ProfilePageLoggedIn()) {
        std::wstring offline;
        if (stack != nullptr && stack->GetText(offline, "dialog_offline"))
            text += L" (" + offline + L")";
    } else if (ShowsStrength()) {
        // Only a negative strength means none; a strength of 0 is shown as "(0)".
        if (const int32_t strength = GetStrength(); strength >= 0)
            text += L" (" + std::to_wstring(strength) + L")";
    }
    SetElementTextWithPlainValue(mProfileDialog, "name", text, marker, ProfileDisplayName(RunningActiveProfile()));
}

void StateProfile::UpdateProfileButtons()
{
    if (mProfileDialog == nullptr)
        return;
    ProfileConfig* config = RunningProfileConfig();
    // A missing config counts as a single profile, so switching and deleting are disabled then
    // too.
    const bool single = config == nullptr || config->GetProfileCount() < 2;
    const bool loggedIn = ProfilePageLoggedIn();
    // No branch of this method enables a button again; it only disables.
    if (!loggedIn || Application::IsNewRegisterButtonHidden())
        mProfileDialog->SetButtonDisabled("profile_edit", true);
    if (single) {
        mProfileDialog->SetButtonDisabled("profile_more", true);
        mProfileDialog->SetButtonDisabled("profile_less", true);
        mProfileDialog->SetButtonDisabled("profile_delete", true);
    }
    Protocol* protocol = ProfilePageProtocol();
    const bool namedValues = protocol != nullptr && protocol->UsesNamedValues();
    // What follows concerns the login button alone, so a dialog without one ends here. Code for
    // other buttons belongs above this line.
    GuiElement* login = mProfileDialog->FindElementById("profile_login", false);
    if (login == nullptr)
        return;
    login->SetVisible(namedValues);
    // The default profile leads to the signup, and that goes before the login state, in the same
    // order in which OnGuiEvent handles "profile_login". Keep the two in step, or the button says
    // one thing and does another.
    const bool signup = config != nullptr && config->IsDefaultProfile(nullptr);
    if (signup)
        login->SetTooltip("dialog_signup");
    else if (namedValues && loggedIn)
        login->SetTooltip("dialog_logout");
    // The caption says what the button does: a logged-in player's logs him out.
    std::wstring caption;
    // A text that is missing or empty leaves the caption as it is. For a default profile the login
    // text is used even when the player is logged in.
    if (LookUpString(caption, !signup && loggedIn ? "dialog_logout" : "profile_profile_login") && !caption.empty())
        mProfileDialog->SetElementText("profile_login", caption, GuiText::TYPE);
}

void StateProfile::OnProfileSwitched(Profile* oldProfile, Profile* newProfile)
{
    // The new profile is already the active one here. When SwitchLogin has left the page there is
    // nothing to refresh; OnActivation builds the dialog anew on the way back.
    if (SwitchLogin(oldProfile, newProfile))
        return;
    UpdateProfileButtons();
    RefreshProfileName();
    ShowAchievementImages();
}

bool StateProfile::SwitchLogin(Profile* oldProfile, Profile* newProfile)
{
    Protocol* protocol = ProfilePageProtocol();
    MenuModeBase* menu = GetMode();
    // Without named values, or without a menu mode to change states, no logout or login is sent.
    // The protocol is only marked as logged in or not, by whether the new profile can log in by
    // itself.
    if (protocol == nullptr || menu == nullptr || !protocol->UsesNamedValues()) {
        if (protocol != nullptr)
            protocol->SetLoggedIn(newProfile != nullptr && newProfile->CanAutoLogin());
        TakeAppearance(oldProfile, newProfile);
        return false;
    }
    const bool autoLogin = newProfile != nullptr && newProfile->CanAutoLogin();
    auto* loginSend = dynamic_cast<StateLoginSend*>(menu->GetLoginSend());
    auto* logoutSend = dynamic_cast<ModeStateNetwork*>(menu->GetLogoutSend());
    if (protocol->IsLoggedIn()) {
        if (logoutSend == nullptr)
            return false;
        // Builds the chain logout, login, this page. The first next state follows a success and
        // the second a failure, so a failed logout returns here without trying the login. If the
        // new profile cannot log in by itself, the chain is just logout and back.
        if (autoLogin && loginSend != nullptr) {
            loginSend->SetNextStates(this, this);
            logoutSend->SetNextStates(loginSend, this);
        } else {
            logoutSend->SetNextStates(this, this);
        }
        // The old profile is handed over because the appearance still held in mAppearance is his;
        // it must be stored and uploaded under him, not under the new one.
        GoToStateWithProfile(logoutSend, oldProfile);
        return true;
    }
    if (autoLogin && loginSend != nullptr) {
        loginSend->SetNextStates(this, this);
        loginSend->SetRemoveProfileOnCancel(false);
        GoToStateWithProfile(loginSend, oldProfile);
        return true;
    }
    // Nobody is logged in and the new profile cannot log in by itself: the page stays and works on
    // the new profile's appearance.
    TakeAppearance(oldProfile, newProfile);
    return false;
}

void StateProfile::TakeAppearance(Profile* /*oldProfile*/, Profile* newProfile)
{
    mAppearance = newProfile != nullptr ? newProfile->GetStoredAppearance() : Ptr<Appearance>();
}

void StateProfile::GoToStateWithProfile(StateMachineState* state, Profile* profile)
{
    // Forgets an id left from an earlier call. A new one is remembered only when the given profile
    // differs from the active one; a null profile means to go on with the active one.
    mPreviousProfileId = String();
    ProfileConfig* config = RunningProfileConfig();
    Profile* active = config != nullptr ? config->GetActiveProfile() : nullptr;
    if (profile != nullptr && config != nullptr && profile != active) {
        config->SetActiveProfile(profile->GetId());
        if (active != nullptr)
            mPreviousProfileId = active->GetId();
    }
    // The order matters: storing writes the online text that the upload reads. When the upload
    // state was pushed, the change to the target waits for OnStatePopped, which also restores the
    // profile.
    if (StoreChangedAppearance() && UploadAppearance(state))
        return;
    // No upload is running, so the remembered profile is active again before the target state is
    // entered.
    RestorePreviousProfile();
    if (state == nullptr)
        return;
    if (MenuModeBase* menu = GetMode())
        menu->ChangeState(state);
}

bool StateProfile::StoreChangedAppearance()
{
    Profile* profile = RunningActiveProfile();
    if (!mAppearance || profile == nullptr)
        return false;
    const String text = mAppearance->GetSerializedString();
    // Compares serialized texts, so an unchanged appearance costs neither a save nor an upload. As
    // the text is written to the profile just below, a second call without a new edit returns
    // false.
    if (text.IsEmpty() || text == profile->GetOnlineAppearance())
        return false;
    profile->SetOnlineAppearance(text);
    if (ProfileConfig* config = RunningProfileConfig())
        config->Save();
    return true;
}

bool StateProfile::UploadAppearance(StateMachineState* next)
{
    // The target is noted before the push, so that it is in place whenever the upload state pops.
    // A null target refuses the upload, because there would be nowhere to go on to.
    mNextState = next;
    MenuModeBase* menu = GetMode();
    Profile* profile = RunningActiveProfile();
    if (next == nullptr || menu == nullptr || profile == nullptr || !ProfilePageLoggedIn())
        return false;
    return menu->PushSetProperty(nullptr, {{"appearance", profile->GetOnlineAppearance()}});
}

void StateProfile::RestorePreviousProfile()
{
    if (mPreviousProfileId.IsEmpty())
        return;
    const String id = mPreviousProfileId;
    // The id is cleared before the switch, so a second call does nothing. An id that is no longer
    // found leaves the active profile alone.
    mPreviousProfileId = String();
    ProfileConfig* config = RunningProfileConfig();
    if (config != nullptr && config->FindProfile(id) != nullptr)
        config->SetActiveProfile(id);
}

void StateProfile::OnStatePopped(StateMachineState* popped)
{
    // Restored before the base class reacts, so that its code already runs with the right profile
    // active.
    RestorePreviousProfile();
    ModeStateHelp::OnStatePopped(popped);
    // Only the end of an appearance upload goes on to the waiting target; other states that pop
    // leave the player on this page.
    if (popped == nullptr || !popped->GetType().IsDerived(StateSetProperty::TYPE))
        return;
    StateMachineState* next = mNextState;
    // Taken out of the member before the change of state, so that the same target is not used
    // twice.
    mNextState = nullptr;
    MenuModeBase* menu = GetMode();
    if (next != nullptr && menu != nullptr)
        menu->ChangeState(next);
}

bool StateProfile::HandleEvent(Event* event)
{
    // The push can change the strength behind the name. The event is not consumed here; the base
    // class gets it as well.
    if (dynamic_cast<PushEventTournamentInfo*>(event) != nullptr)
        RefreshProfileName();
    return ModeStateHelp::HandleEvent(event);
}

void StateProfile::OnDeactivation(StateMachineState* next)
{
    if (mProfileDialog != nullptr)
        CloseDialog(mProfileDialog, -1);
    // With the pointer null the refreshing methods return at once, so callers may still run them
    // after the page was left.
    mProfileDialog = nullptr;
    mAppearance = Ptr<Appearance>();
    ModeStateHelp::OnDeactivation(next);
}

void StateProfile::SwitchByOffset(int32_t offset)
{
    ProfileConfig* config = RunningProfileConfig();
    if (config == nullptr || config->GetProfileCount() == 0)
        return;
    Profile* oldProfile = config->GetActiveProfile();
    const int32_t count = config->GetProfileCount();
    // Wraps around in both directions. With 3 profiles, index 2 and +1 give 3 % 3 = 0; index 0 and
    // -1 give -1, which becomes 2. An active profile that is not in the list counts as -1, so +1
    // leads to the first and -1 to the last.
    int32_t index = (ProfileIndexOf(config, oldProfile) + offset) % count;
    if (index < 0)
        index = count - 1;
    Profile* newProfile = config->GetProfile(index);
    if (newProfile == nullptr || !config->SetActiveProfile(newProfile->GetId()))
        return;
    OnProfileSwitched(oldProfile, newProfile);
}

void StateProfile::AskDeleteProfile()
{
    GuiStack* stack = GetDialogStack();
    std::wstring text;
    if (stack != nullptr)
        stack->GetTextOrKey(text, "message_delete");
    // The title is set before the dialog opens, and the name goes in as a plain value, shown as
    // the player typed it.
    SetTextWithPlainValue("profiledelete_title", text, L"[profilename]", ProfileDisplayName(RunningActiveProfile()));
    OpenDialog("profiledelete", 1, -1, true, true);
}

void StateProfile::DeleteActiveProfile()
{
    ProfileConfig* config = RunningProfileConfig();
    if (config == nullptr || config->GetProfileCount() < 2)
        return;
    Profile* oldProfile = config->GetActiveProfile();
    // The first profile takes over, or the second when the first is the one to delete. The check
    // for two profiles above makes both indices valid.
    Profile* newProfile = config->GetProfile(0) == oldProfile ? config->GetProfile(1) : config->GetProfile(0);
    if (oldProfile == nullptr || newProfile == nullptr)
        return;
    // The id is copied and the other profile made active while the old one still exists, because
    // the switch may need it for the appearance and the logout. After RemoveProfile oldProfile
    // must not be used.
    const String oldId = oldProfile->GetId();
    config->SetActiveProfile(newProfile->GetId());
    OnProfileSwitched(oldProfile, newProfile);
    // The switch may have left the page for a logout; the profile goes all the same.
    config->RemoveProfile(oldId);
    config->Save();
    // Has an effect only if the page stayed; after a deactivation the dialog pointer is null.
    UpdateProfileButtons();
}

void StateProfile::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    // The branches below need the menu mode to change states, so without one the event goes to the
    // base class untouched. A branch that handles an event returns without passing it on.
    if (element == nullptr || menu == nullptr) {
        ModeStateHelp::OnGuiEvent(element);
        return;
    }
    if (ProfilePageIs(element, "cancel")) {
        if (FindDialog("profiledelete") != nullptr)
            CloseDialogByName("profiledelete", -1);
        return;
    }
    if (ProfilePageIs(element, "profile_more") || ProfilePageIs(element, "profile_less")) {
        SwitchByOffset(ProfilePageIs(element, "profile_more") ? 1 : -1);
        return;
    }
    if (ProfilePageIs(element, "profile_add") || ProfilePageIs(element, "profile_edit")) {
        // While an update is needed, both buttons lead to the updater instead of the signup or
        // account page.
        if (IsUpdateNeeded()) {
            GoToStateWithProfile(menu->GetUpdater(), nullptr);
        } else if (ProfilePageIs(element, "profile_add")) {
            // The signup learns where to return to before it is entered.
            menu->SetSignupStates(this, String());
            GoToStateWithProfile(menu->GetSignup(), nullptr);
        } else {
            GoToStateWithProfile(menu->GetAccountState(this), nullptr);
        }
        return;
    }
    if (ProfilePageIs(element, "profile_delete")) {
        AskDeleteProfile();
        return;
    }
    if (ProfilePageIs(element, "profile_login")) {
        ProfileConfig* config = RunningProfileConfig();
        if (config != nullptr && config->IsDefaultProfile(nullptr))
            menu->GoToSignup(this, String());
        else if (ProfilePageLoggedIn())
            menu->GoToLogoutSend(this, this);
        else
            menu->GoToLogin(this, this);
        return;
    }
    if (ProfilePageIs(element, "delete")) {
        // "delete" is the confirming button, so it counts only while its dialog is open. The
        // dialog is closed before the deletion, which may leave the page.
        if (FindDialog("profiledelete") == nullptr)
            return;
        CloseDialogByName("profiledelete", -1);
        DeleteActiveProfile();
        return;
    }
    ModeStateHelp::OnGuiEvent(element);
}

} // namespace Menu
} // namespace Ro3
