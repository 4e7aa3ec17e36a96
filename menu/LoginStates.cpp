/*
 * These states carry the player's login and logout from the form to the server and back into the
 * profile store. The login form finds or creates a profile, makes it active and stores the
 * encrypted password in it; the sending state then reads nickname and password from that active
 * profile. Command answers are gathered one at a time, and the end of the batch applies them to
 * the store and chooses the next page. Logging in while already logged in passes through the
 * logout state first. The states share the system's protocol object and the application's profile
 * store, and both are looked up afresh at each use because either may be null.
 */
#include "menu/LoginStates.h"

#include "app/application/Application.h"
#include "app/modes/StateMachine.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/widgets/GuiInput.h"
#include "menu/MenuModeBase.h"
#include "menu/SignupStates.h"
#include "menu/MenuStates.h"
#include "net/commands/AccountCommands.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/Protocol.h"
#include "platform/process/UrlOpener.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"

namespace Ro3 {
namespace Menu {

// The quoted names serve as lookup keys: LoginIsOfType() finds StateLoginSend by the exact text
// "Ro3.Menu::StateLoginSend". A changed spelling here makes such a test answer false without an
// error, so change both places together.
RO3_IMPLEMENT_RTTI(StatePropertyCheck, "Ro3.Menu::StatePropertyCheck", ModeStateNetworkMix);
RO3_IMPLEMENT_RTTI(StateLogin, "Ro3.Menu::StateLogin", ModeStateHelp);
RO3_IMPLEMENT_RTTI(StateEditLogin, "Ro3.Menu::StateEditLogin", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateLoginSend, "Ro3.Menu::StateLoginSend", StatePropertyCheck);
RO3_IMPLEMENT_RTTI(StateLogoutSend, "Ro3::Menu.StateLogoutSend", ModeStateNetwork);
RO3_IMPLEMENT_RTTI(StateBadConnection, "Ro3::Menu.StateBadConnection", ModeStateBase);

namespace {

// Null without a system, or when its protocol is of another type; callers have to test the result.
Protocol* LoginProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

// A null element matches no id, so handlers may pass on what they were given.
bool LoginIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

// Null when the dialog is null, the id is not found, or the element found is not an input.
GuiInput* LoginInput(GuiDialog* dialog, const char* id)
{
    return dialog != nullptr ? dynamic_cast<GuiInput*>(dialog->FindElementById(id, false)) : nullptr;
}

// An entry that exists but is empty counts as missing; the forms disable their "forgotten" button
// on that.
bool LoginHasText(const char* key)
{
    std::wstring text;
    return LookUpString(text, key) && !text.empty();
}

// The token the forms show beside the nickname input.
void SetNicknameLabel(ModeStateBase& state)
{
    std::wstring label;
    // Without a text for the label the token keeps whatever value it had.
    if (LookUpString(label, "login_label_nickname") && !label.empty())
        state.SetText("login_nickname", label);
}

// The page where a player gets a new password: opened after the program has
// ended, and only when the string table gives a web address.
void OpenPasswordForgottenPage()
{
    std::wstring link;
    LookUpString(link, "password_forgotten_link");
    std::string url;
    // The url is built from plain ASCII: a character from 0x80 upwards becomes '?', so the
    // narrowing cast loses nothing.
    for (wchar_t c : link)
        url.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    if (!UrlOpener::IsOpenable(url)) {
        LogWarning("StateLogin: the password page is no http or https address; it is not opened");
    } else if (System* system = GetSystem()) {
        system->SetExitUrl(url.c_str());
    }
    // The program ends in both cases; a refused address means just that no exit url was set
    // before.
    if (System* system = GetSystem())
        system->Shutdown(0, "password forgotten");
}

// Whether the state is of the registered type; false when the type is not in this build.
bool LoginIsOfType(const RttiObject* state, const char* typeName)
{
    const Rtti* type = Rtti::Find(typeName);
    return state != nullptr && type != nullptr && state->IsDerived(*type);
}

// Without a store the id is empty, which ApplyLogin() takes as "do not rename".
String ProfileIdOf(ProfileConfig* config, const std::wstring& nickname)
{
    return config != nullptr ? config->MakeProfileId(nickname) : String();
}

} // namespace

ProfileConfig* RunningProfileConfig()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<ProfileConfig*>(application->GetProfileConfig()) : nullptr;
}

Profile* RunningActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

// ---- property check

void StatePropertyCheck::OnActivation(StateMachineState* previous)
{
    // Cleared on each activation, so that AppliedControls() speaks of the current request and not
    // of an earlier one.
    mAppliedControls = false;
    ModeStateNetworkMix::OnActivation(previous);
}

// A derived state queues its own commands before calling this, which puts the property request
// last in the batch. StateLoginSend relies on that order to tell that the login went through.
void StatePropertyCheck::Send()
{
    AddCommand(new CommandGetProperty(this, String()));
    ModeStateNetworkMix::Send();
}

// Answers to other commands end at the null test, so derived states can pass on any command they
// do not handle themselves.
void StatePropertyCheck::ResponseOkay(ProtocolCommand* command)
{
    auto* answer = dynamic_cast<CommandGetProperty*>(command);
    Profile* profile = RunningActiveProfile();
    if (answer == nullptr || profile == nullptr)
        return;
    // An entry without a name means there are no server controls. Values equal to the profile's
    // are not applied again, and mAppliedControls then stays false.
    const PropertyEntry& controls = answer->GetControls();
    // The question whether to load the server's key bindings is not asked in
    // this build: the remembered answer decides, loading when none is stored.
    if (!controls.name.IsEmpty() && controls.value != profile->GetOnlineControls() &&
        profile->GetMessageAction("loadcontrols") != 0) {
        mAppliedControls = profile->SetProperties({controls.name, controls.value});
    }
    std::vector<Profile::KeyValue> list;
    // All properties go to the profile in one list, in the server's order; an answer without any
    // hands over an empty list.
    const PropertyArray& properties = answer->GetProperties();
    for (int32_t i = 0; i < properties.GetQuantity(); ++i)
        list.emplace_back(properties[i].name, properties[i].value);
    profile->SetPropertyList(list);
}

// ---- login form

StateLogin::StateLogin() : mBackState(nullptr), mNextState(nullptr) {}

void StateLogin::SetNextStates(StateMachineState* next, StateMachineState* back)
{
    mNextState = next;
    mBackState = back;
}

// The sending state is not recorded as the previous one. After a cancelled login
// GetPreviousState() therefore still gives the page the form was entered from, which
// OnActivation() and the "back" button test for the sign-up page.
void StateLogin::SetPreviousState(RttiObject* state)
{
    if (state != nullptr && state->IsDerived(StateLoginSend::TYPE))
        return;
    ModeStateHelp::SetPreviousState(state);
}

void StateLogin::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    SetNicknameLabel(*this);
    GuiDialog* dialog = OpenMainDialog("login", 1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateLogin: dialog 'login' missing");
        return;
    }
    // Coming from the sign-up page the player makes a new account: no profile's name is offered.
    const bool fromSignup = LoginIsOfType(GetPreviousState(), "Ro3.Menu::StateSignup");
    Profile* profile = fromSignup ? nullptr : RunningActiveProfile();
    // Two different states count here: GetPreviousState() is the recorded page the form belongs
    // to, while the argument "previous" is the state just left. After a cancelled login the
    // argument is the sending state.
    std::wstring username = profile != nullptr ? profile->GetUsername() : std::wstring();
    // A cancelled login (a wrong password) comes back with the nickname tried:
    // only the password is typed again.
    if (LoginIsOfType(previous, "Ro3.Menu::StateLoginSend") && !mTriedNickname.empty())
        username = mTriedNickname;
    if (GuiInput* nickname = LoginInput(dialog, "nickname"))
        nickname->SetText(username, false);
    if (GuiInput* password = LoginInput(dialog, "password"))
        password->SetText(std::wstring(), false);
    // The focus goes to the first input still to be filled: the nickname when none is offered,
    // otherwise the password, which was emptied above.
    dialog->FocusButtonById(username.empty() ? "nickname" : "password");
    if (!LoginHasText("password_forgotten_link"))
        dialog->SetButtonDisabled("forgotten", true);
}

void StateLogin::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (element == nullptr || menu == nullptr) {
        ModeStateHelp::OnGuiEvent(element);
        return;
    }
    if (LoginIs(element, "back")) {
        // The sign-up page takes precedence over mBackState when the form was opened from there.
        if (LoginIsOfType(GetPreviousState(), "Ro3.Menu::StateSignup")) {
            menu->ChangeState(GetPreviousState());
            return;
        }
        // Without a back state the main menu is used and remembered, so AttemptLogin() later
        // passes it on as the cancel state too.
        if (mBackState == nullptr)
            mBackState = menu->GetMain();
        menu->ChangeState(mBackState);
    } else if (LoginIs(element, "okay")) {
        // Only the bad-nickname box has an "okay"; the form's own is ignored.
        GuiDialog* owner = element->GetOwner();
        if (owner != nullptr && owner != GetMainDialog()) {
            if (GuiStack* stack = GetDialogStack())
                stack->CloseDialog(owner, -1);
            if (GetMainDialog() != nullptr)
                GetMainDialog()->FocusButtonById("nickname");
        }
    } else if (LoginIs(element, "next")) {
        AttemptLogin();
    } else if (LoginIs(element, "forgotten")) {
        OpenPasswordForgottenPage();
    } else {
        ModeStateHelp::OnGuiEvent(element);
    }
}

// Turns the form's input into an active, saved profile and then starts the login. The order
// matters: StateLoginSend gets no nickname or password as arguments but reads them from the active
// profile, so that profile must be chosen and filled before the state is entered.
void StateLogin::AttemptLogin()
{
    MenuModeBase* menu = OwningMenu(this);
    GuiInput* nicknameInput = LoginInput(GetMainDialog(), "nickname");
    const std::wstring nickname = nicknameInput != nullptr ? nicknameInput->GetText() : std::wstring();
    // A nickname of two characters opens the message box and leaves the store untouched; one of
    // three goes on.
    if (static_cast<int32_t>(nickname.size()) < kMinNicknameLength) {
        if (GuiStack* stack = GetDialogStack()) {
            stack->SetTokenAlias("messagebox_message", "message_bad_nickname");
            stack->OpenDialog("messagebox", 1, -1, String(), true);
        }
        return;
    }
    // Kept only for a nickname that passed the length check, as OnActivation() offers it again
    // after a cancelled login.
    mTriedNickname = nickname;
    ProfileConfig* config = RunningProfileConfig();
    if (config == nullptr || menu == nullptr) {
        LogError("Ro3StateLogin: no profile store to log in with");
        return;
    }
    const String id = ProfileIdOf(config, nickname);
    // Read before the active profile is switched below, because a new profile copies its settings
    // from this one.
    Profile* previous = config->GetActiveProfile();
    bool created = false;
    // The store is searched by id first and then by name, with the same derived id both times. A
    // new profile is added only when both searches fail, so a returning player keeps the existing
    // one.
    Profile* chosen = config->FindProfile(id);
    if (chosen == nullptr)
        chosen = config->FindProfileByName(id);
    if (chosen == nullptr) {
        chosen = config->AddProfile(id);
        if (chosen == nullptr)
            return;
        if (previous != nullptr)
            chosen->CopySettingsFrom(*previous);
        chosen->SetNickname(nickname);
        // Travels with the login as the remove-on-cancel flag: a profile made just for this
        // attempt may go again when the player cancels, an existing one stays.
        created = true;
    }
    config->SetActiveProfile(chosen->GetId());
    GuiInput* passwordInput = LoginInput(GetMainDialog(), "password");
    const std::wstring password = passwordInput != nullptr ? passwordInput->GetText() : std::wstring();
    Application* application = GetSystemApplication();
    // Without an application there is nothing to encrypt with; an empty text is stored then, not
    // the typed password.
    chosen->SetPassword(application != nullptr ? application->EncryptText(password) : String());
    config->Save();

    Protocol* protocol = LoginProtocol();
    if (protocol != nullptr && protocol->IsLoggedIn()) {
        // The old login ends first; the logout then moves on to the new one.
        auto* send = dynamic_cast<StateLoginSend*>(menu->GetLoginSend());
        // The login state is not entered from here but through the logout, so its next states and
        // the remove flag are set on it directly. The plain path below hands the same values to
        // GoToLoginSend().
        if (send != nullptr) {
            send->SetNextStates(mNextState, mBackState);
            send->SetRemoveProfileOnCancel(created);
        }
        menu->GoToLogoutSend(send, mBackState);
        return;
    }
    menu->GoToLoginSend(mNextState, mBackState, created);
}

// ---- account-data form

StateEditLogin::StateEditLogin() : mBackState(nullptr) {}

void StateEditLogin::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    MenuModeBase* menu = OwningMenu(this);
    // Coming back from the terms page the form is not shown again; the registration data is
    // requested straight away.
    if (menu != nullptr && LoginIsOfType(previous, "Ro3.Menu::StateAgb")) {
        menu->GoToGetRegisterData();
        return;
    }
    SetNicknameLabel(*this);
    GuiDialog* dialog = OpenMainDialog("login", -1, -1, true);
    Profile* profile = RunningActiveProfile();
    const std::wstring username = profile != nullptr ? profile->GetUsername() : std::wstring();
    if (dialog != nullptr) {
        GuiInput* nickname = LoginInput(dialog, "nickname");
        if (nickname != nullptr)
            nickname->SetText(username, false);
        if (GuiInput* password = LoginInput(dialog, "password"))
            password->SetText(std::wstring(), false);
        // A known nickname is shown but locked, so that just the password is typed. With no name
        // yet the nickname stays open and gets the focus.
        if (username.empty()) {
            dialog->FocusButtonById("nickname");
        } else {
            dialog->SetButtonDisabled("nickname", true);
            dialog->FocusButtonById("password");
        }
        if (!LoginHasText("password_forgotten_link"))
            dialog->SetButtonDisabled("forgotten", true);
    }
    SetPreviousState(mBackState);
}

void StateEditLogin::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (element == nullptr || menu == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    if (LoginIs(element, "back")) {
        menu->ChangeState(mBackState);
    } else if (LoginIs(element, "next") || LoginIs(element, "send")) {
        GuiInput* password = LoginInput(GetMainDialog(), "password");
        GuiInput* nickname = LoginInput(GetMainDialog(), "nickname");
        Profile* profile = RunningActiveProfile();
        Application* application = GetSystemApplication();
        // Nickname and password are stored together or not at all. The registration data is
        // requested in either case, then with the values the profile already had.
        if (password != nullptr && nickname != nullptr && profile != nullptr && application != nullptr) {
            profile->SetNickname(nickname->GetText());
            profile->SetPassword(application->EncryptText(password->GetText()));
        }
        menu->GoToGetRegisterData();
    } else if (LoginIs(element, "forgotten")) {
        OpenPasswordForgottenPage();
    } else {
        ModeStateBase::OnGuiEvent(element);
    }
}

// ---- login send

StateLoginSend::StateLoginSend() : mRemoveProfileOnCancel(false), mAnswered(false) {}

void StateLoginSend::OnActivation(StateMachineState* previous)
{
    // Message and answer flag belong to one request and are cleared before the base class
    // activates the state.
    mMessage.clear();
    mAnswered = false;
    StatePropertyCheck::OnActivation(previous);
}

// Acts on the state of the connection: closed opens it, closing or opening waits, open sends,
// broken shuts it down and opens it again. Only the open case queues commands, so this has to run
// again once the connection is up.
void StateLoginSend::Send()
{
    Protocol* protocol = LoginProtocol();
    if (protocol == nullptr)
        return;
    if (protocol->IsClosed()) {
        protocol->Open(1);
    } else if (protocol->IsClosing() || protocol->IsOpening()) {
        // The opened connection sends.
    } else if (protocol->IsOpen()) {
        // Cleared per batch as well, so an answer from an earlier batch on the same activation
        // cannot vouch for this one.
        mAnswered = false;
        if (protocol->UsesNamedValues()) {
            Profile* profile = RunningActiveProfile();
            Application* application = GetSystemApplication();
            NetworkHost* host = GetNetworkHost();
            AddCommand(new CommandLogin(
                this, profile != nullptr ? profile->GetNickname() : std::wstring(),
                profile != nullptr ? profile->GetPassword() : String(), Application::GetTestServerIndex() != 0,
                application != nullptr ? application->GetVersionHashName() : String(),
                host != nullptr ? host->GetOption("language") : String(),
                host != nullptr ? host->GetOption("edition") : String(),
                host != nullptr ? host->GetOption("installationid") : String(),
                host != nullptr ? host->GetHardwareText() : String(), GetPhysicsVersion()));
        }
        // Has to follow the login command: the property request it adds closes the batch, and its
        // answer sets mAnswered.
        StatePropertyCheck::Send();
    } else if (protocol->IsBadConnection()) {
        protocol->Shutdown();
        protocol->Open(1);
    }
}

// For these two codes the event ends here and the nickname page takes over with the same next and
// cancel states. The remove flag goes along, so a newly made profile is still known as such. Other
// events go to the base class.
bool StateLoginSend::HandleEvent(Event* event)
{
    auto* session = dynamic_cast<SessionEvent*>(event);
    if (session != nullptr && (session->GetErrorCode() == 47 || session->GetErrorCode() == 48)) {
        // The server wants another nickname.
        if (MenuModeBase* menu = OwningMenu(this))
            menu->GoToNickname(GetNextState(), GetCancelState(), mRemoveProfileOnCancel);
        return true;
    }
    return StatePropertyCheck::HandleEvent(event);
}

// Runs once per answered command. The login answer fills the profile and the menu, and the
// property answer marks the login as proven; a protocol without named values brings just the
// second.
void StateLoginSend::ResponseOkay(ProtocolCommand* command)
{
    auto* login = dynamic_cast<CommandLogin*>(command);
    if (login == nullptr) {
        // The property request closes every login batch: its answer, read
        // without error, is what proves the login.
        if (dynamic_cast<CommandGetProperty*>(command) != nullptr)
            mAnswered = true;
        StatePropertyCheck::ResponseOkay(command);
        return;
    }
    MenuModeBase* menu = OwningMenu(this);
    Profile* profile = RunningActiveProfile();
    if (profile != nullptr) {
        // Stored in the profile because GetTermsState() reads it there when the batch is done.
        profile->SetShowAgb(login->GetTermsFlag() != 0);
        // An empty nickname in the answer keeps the profile's own. A different one changes the id
        // that ApplyLogin() derives, and so can rename the profile.
        if (!login->GetNickname().empty())
            profile->SetNickname(login->GetNickname());
    }
    if (menu != nullptr) {
        menu->SetAccountInfo(login->GetAccount());
        menu->SetRankInfo(login->GetRank());
    }
    mMessage = login->GetMessage();
    // The chat front end takes the chat id when it is there; this build has none yet.
    if (login->GetChatId() != -1)
        LogInfo("StateLoginSend: chat id %d kept for the chat front end", login->GetChatId());
}

void StateLoginSend::ResponseDone()
{
    // A batch handed back without an answer this state could read (the
    // server's login line unreadable, the property answer missing) is no
    // login: it shows the connection error like a failed transfer.
    if (!IsErrorShown() && !mAnswered)
        ShowNetworkError(nullptr);
    // Must come after the check above: ApplyLogin() takes the login as successful when no error is
    // shown.
    ApplyLogin();
    if (mMessage.empty()) {
        Proceed();
        return;
    }
    // With a server message the state stops here; Okay() calls Proceed() once the player has
    // closed the box.
    SetPlainText("ad_messagebox_message", mMessage);
    if (OpenMainDialog("ad_messagebox", 1, -1, true) == nullptr)
        LogError("Ro3StateLoginSend: 'ad_messagebox' missing");
}

// Serves two boxes. The server's message is open after an answered login, and "okay" goes on;
// otherwise it confirms the network box, and the way leads to the cancel state.
void StateLoginSend::Okay()
{
    if (GuiDialog* box = FindDialog("ad_messagebox")) {
        CloseDialog(box, -1);
        Proceed();
        return;
    }
    MenuModeBase* menu = OwningMenu(this);
    if (GetCancelState() == nullptr || menu == nullptr) {
        LogError("StateLoginSend: cancel state missing");
        // Without a way back the main menu stands in.
        if (menu != nullptr)
            menu->GoToMain();
        return;
    }
    menu->ChangeState(GetCancelState());
}

void StateLoginSend::Cancel()
{
    Protocol* protocol = LoginProtocol();
    if (protocol != nullptr)
        protocol->Shutdown();
    ProfileConfig* config = RunningProfileConfig();
    // The last profile is kept even when it was made for this attempt. With two profiles the new
    // one goes and the other becomes active; with one nothing is removed.
    if (mRemoveProfileOnCancel && config != nullptr && config->GetProfileCount() > 1) {
        Profile* active = config->GetActiveProfile();
        if (active != nullptr)
            config->RemoveProfile(active->GetId());
        Profile* first = config->GetProfile(0);
        // The protocol's login state follows the profile that takes over, not the one just
        // removed.
        if (protocol != nullptr)
            protocol->SetLoginState(first != nullptr && first->CanAutoLogin());
        if (first != nullptr)
            config->SetActiveProfileId(first->GetId());
        config->Save();
    }
    // Cleared so that a later cancel cannot remove a profile that this attempt did not create.
    mRemoveProfileOnCancel = false;
    if (MenuModeBase* menu = OwningMenu(this))
        menu->GoToLogin(GetNextState(), GetCancelState());
}

StateMachineState* StateLoginSend::GetTermsState()
{
    Profile* profile = RunningActiveProfile();
    MenuModeBase* menu = OwningMenu(this);
    if (profile == nullptr || menu == nullptr || !profile->GetShowAgb() || Application::IsNewRegisterButtonHidden())
        return nullptr;
    ModeState* terms = menu->GetAgb();
    // The terms page gets this state's next state, so accepting the terms leads where the login
    // would have gone.
    if (auto* page = dynamic_cast<StateAgb*>(terms))
        page->SetNextState(GetNextState());
    return terms;
}

// Tries three ways in order: the terms page if it is still due, then the next state, and without
// one a pop back to the state below.
void StateLoginSend::Proceed()
{
    MenuModeBase* menu = OwningMenu(this);
    if (menu == nullptr)
        return;
    if (StateMachineState* terms = GetTermsState()) {
        menu->ChangeState(terms);
        return;
    }
    if (GetNextState() != nullptr) {
        // The base version is named on purpose: this class's own ResponseDone() calls Proceed()
        // and would come round again. While an error is shown nothing moves, and its box waits for
        // the player.
        if (!IsErrorShown())
            ModeStateNetworkMix::ResponseDone();
        return;
    }
    menu->PopState();
}

void StateLoginSend::ApplyLogin()
{
    // The one source of success for the whole method. A failure still reaches the protocol and the
    // save at the end, but leaves the profiles as they are.
    const bool success = !IsErrorShown();
    if (Protocol* protocol = LoginProtocol()) {
        protocol->SetLoggedIn(success);
        protocol->SetLoginState(success);
    }
    ProfileConfig* config = RunningProfileConfig();
    if (config == nullptr)
        return;
    Profile* active = config->GetActiveProfile();
    if (success && active != nullptr) {
        active->SetRegistered(true);
        Profile* first = config->GetProfile(0);
        // Example: with the default profile at 0 and the player's at 1, the player's takes over
        // the runs, the default one is removed, and the player's is made active again. If the
        // active profile is itself at 0, nothing is merged.
        if (first != nullptr && first != active && config->IsDefaultProfile(first)) {
            // The default profile holds what was raced before the first
            // login: its runs and ghosts go to the player before it goes.
            const int32_t adopted = active->AdoptRecordedRuns(*first);
            if (adopted > 0)
                LogInfo("StateLoginSend: %d recorded runs of '%s' kept for '%s'", adopted, first->GetId().GetText(),
                        active->GetId().GetText());
            // Removing a profile makes the first one active: the player's stays so.
            const String activeId = active->GetId();
            config->RemoveProfile(first->GetId());
            config->SetActiveProfile(activeId);
        }
        // The id follows the nickname, which the server may have changed in its answer. The
        // profile is made active under the new id only if the renaming succeeded.
        const String wanted = ProfileIdOf(config, active->GetNickname());
        if (!wanted.IsEmpty() && active->GetId() != wanted && config->RenameProfile(active->GetId(), wanted))
            config->SetActiveProfile(wanted);
        // A ghost profile that named the removed profile, or this one by its
        // old id, names nobody now: the player's own runs stand in.
        if (config->FindProfile(active->GetGhostProfile()) == nullptr)
            active->SetGhostProfile(active->GetId());
    }
    config->Save();
}

// ---- logout send

void StateLogoutSend::OnDeactivation(StateMachineState* next)
{
    // A next state left over would steer the following logout, since ShowWaitBox(), ResponseOkay()
    // and ResponseDone() all branch on whether there is one.
    SetNextStates(nullptr, nullptr);
    ModeStateNetwork::OnDeactivation(next);
}

// Returns false when no wait box is wanted, because the state has already moved on or ad
// statistics go first. With a next state the statistics are skipped, as the program does not end
// then.
bool StateLogoutSend::ShowWaitBox()
{
    Protocol* protocol = LoginProtocol();
    const bool namedValues = protocol != nullptr && protocol->UsesNamedValues();
    if (GetNextState() != nullptr) {
        if (namedValues)
            return ModeStateNetwork::ShowWaitBox();
        ConnectionClosed();
        return false;
    }
    // The ad statistics go out first; the logout follows when that state pops.
    MenuModeBase* menu = OwningMenu(this);
    if (menu != nullptr && menu->GetOmraSend() != nullptr) {
        menu->GoToOmraSend();
        return false;
    }
    // The comma expression calls ConnectionClosed() first and then yields false. A protocol
    // without named values has no logout command to wait for.
    return namedValues ? ModeStateNetwork::ShowWaitBox() : (ConnectionClosed(), false);
}

void StateLogoutSend::OnStatePopped(StateMachineState* popped)
{
    ModeStateNetwork::OnStatePopped(popped);
    // The logout that ShowWaitBox() put off is sent now; other popped states do not trigger it.
    if (LoginIsOfType(popped, "Ro3.Menu::StateOmraSend"))
        Send();
}

// Only an open connection with named values sends a logout. The other cases count as logged out at
// once, except a closing connection, which is left to finish by itself.
void StateLogoutSend::Send()
{
    Protocol* protocol = LoginProtocol();
    if (protocol == nullptr || protocol->IsClosed()) {
        ConnectionClosed();
    } else if (protocol->IsClosing()) {
        // The closed connection moves on.
    } else if (protocol->IsOpening()) {
        protocol->Shutdown();
        ConnectionClosed();
    } else if (protocol->IsOpen()) {
        if (!protocol->UsesNamedValues()) {
            ConnectionClosed();
            return;
        }
        AddCommand(new CommandLogout(this));
        ModeStateNetwork::Send();
    } else {
        if (!protocol->IsBadConnection())
            LogError("StateLogoutSend::Send() Connection in unknown state");
        protocol->Shutdown();
        ConnectionClosed();
    }
}

// Without a next state the connection is closed as soon as the logout is confirmed. With one it
// stays open, so that a new login can use it.
void StateLogoutSend::ResponseOkay(ProtocolCommand* command)
{
    Protocol* protocol = LoginProtocol();
    if (dynamic_cast<CommandLogout*>(command) != nullptr && GetNextState() == nullptr && protocol != nullptr)
        protocol->Close();
}

void StateLogoutSend::ResponseDone()
{
    Protocol* protocol = LoginProtocol();
    // After an error the protocol keeps its logged-in mark, because the server did not confirm the
    // logout.
    if (!IsErrorShown() && protocol != nullptr)
        protocol->SetLoggedIn(false);
    if (GetNextState() != nullptr)
        ModeStateNetwork::ResponseDone();
    else
        ConnectionClosed();
}

// The common end of the logout paths: on to the next state if there is one and the menu is known,
// otherwise the program shuts down.
void StateLogoutSend::ConnectionClosed()
{
    StateMachineState* next = GetNextState();
    MenuModeBase* menu = OwningMenu(this);
    if (next != nullptr && menu != nullptr) {
        menu->ChangeState(next);
        return;
    }
    if (System* system = GetSystem())
        system->Shutdown(0, "StateMenuLogout::ConnectionClosed()");
}

// Does not send again: the connection is dropped and the state goes on as if the logout had been
// done.
void StateLogoutSend::Retry()
{
    if (Protocol* protocol = LoginProtocol())
        protocol->Shutdown();
    ConnectionClosed();
}

void StateLogoutSend::Cancel()
{
    if (Protocol* protocol = LoginProtocol())
        protocol->Shutdown();
    MenuModeBase* menu = OwningMenu(this);
    if (GetCancelState() != nullptr && menu != nullptr) {
        menu->ChangeState(GetCancelState());
        return;
    }
    if (System* system = GetSystem())
        system->Shutdown(0, "StateLogoutSend::Cancel()");
}

// Logs out without entering the state. Clearing the next states first makes ResponseOkay() close
// the connection on an answer. The single Update() gives the protocol a turn at once instead of
// waiting for its regular one.
void StateLogoutSend::LogoutNow()
{
    SetNextStates(nullptr, nullptr);
    Protocol* protocol = LoginProtocol();
    if (protocol != nullptr && protocol->UsesNamedValues() && protocol->IsOpen()) {
        Send();
        protocol->Update(0);
    }
}

// ---- bad connection

StateBadConnection::StateBadConnection() : mDisconnected(false), mNextState(nullptr) {}

String StateBadConnection::GetMessageKey() const
{
    return mDisconnected ? "message_network_disconnected" : "message_network_error";
}

void StateBadConnection::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    MenuModeBase* menu = OwningMenu(this);
    // The main menu is the default target and stays set for later activations until SetNextState()
    // names another.
    if (mNextState == nullptr && menu != nullptr)
        mNextState = menu->GetMain();
    // Set before the dialog is opened, so that the box finds its message text.
    if (GuiStack* stack = GetDialogStack())
        stack->SetTokenAlias("messagebox_message", GetMessageKey());
    OpenMainDialog("messagebox", 1, -1, true);
}

void StateBadConnection::OnGuiEvent(GuiElement* element)
{
    if (!LoginIs(element, "okay")) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    // The connection is shut down before the page changes, so the next state does not go on with
    // the broken one.
    if (Protocol* protocol = LoginProtocol())
        protocol->Shutdown();
    MenuModeBase* menu = OwningMenu(this);
    if (menu != nullptr && mNextState != nullptr)
        menu->ChangeState(mNextState);
}

} // namespace Menu
} // namespace Ro3
