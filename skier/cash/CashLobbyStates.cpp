/*
 * Runs the cash mode's lobby as states of one state machine: login, a paged start menu, acquiring
 * and confirming a match, fetching a replay, logout and waiting out a lost connection. A state
 * hands a command to CashModeState::Send, and the response event comes back through HandleEvent
 * into the state's OnReply, which opens a dialog or moves the mode to another state. What must
 * outlive a state, such as the acquire counter, the selected match, the race hash and the
 * deadline, is kept in CashMode, while stake and ski choices go into the player's profile. Dialog
 * clicks reach OnGuiEvent and are told apart by element id.
 */
#include "skier/cash/CashLobbyStates.h"

#include "app/config/AppConfig.h"
#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/system/HardwareInfo.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/widgets/GuiAHref.h"
#include "gui/widgets/GuiButton.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/records/CashPushEvents.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/settings/SkiSettings.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceData.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashMode.h"
#include "skier/cash/CashProtocol.h"
#include "skier/cash/CashRaceStates.h"
#include "skier/cash/CashRules.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CashModeState, "CashModeState", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateCashLogin, "StateCashLogin", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashStartMenu, "StateCashStartMenu", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashAcquireGame, "StateCashAcquireGame", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashGetReplay, "StateCashGetReplay", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashLogout, "StateCashLogout", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashBadConnection, "StateCashBadConnection", CashModeState);

namespace {

// A null element matches no id, so the handlers can compare without checking first.
bool CashElementIs(GuiElement* element, const char* id) { return element != nullptr && element->GetId() == String(id); }

// Gives null when there is no application, no active profile or a profile of another type, so
// callers must check the result.
GameProfile* CashActiveProfile()
{
    Application* application = GetSystemApplication();
    return dynamic_cast<GameProfile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
}

// The digit that ends an id of the prefix ("ante2" -> 2); -1 for another id.
int32_t CashIdDigit(GuiElement* element, const char* prefix)
{
    if (element == nullptr)
        return -1;
    const std::string id(element->GetId().GetText());
    const std::string start(prefix);
    // Exactly one character may follow the prefix: "match3" passes for "match", while "match" and
    // "match12" give -1.
    if (id.size() != start.size() + 1 || id.compare(0, start.size(), start) != 0)
        return -1;
    const char digit = id.back();
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

void CashOpenMenu(CashModeState& state)
{
    if (CashMode* mode = state.GetCashMode())
        mode->OpenMainMenu();
}

} // namespace

bool CashIsReturnKey(Event* event)
{
    KeyEventFields key;
    // The fields of key are compared only after RaceMenuReadKey has returned true; all three must
    // match, so the same key with another state value does not count.
    return RaceMenuReadKey(event, key) && key.device == 0 && key.key == 17 && key.state == 0;
}

// ---- CashModeState

CashMode* CashModeState::GetCashMode() const { return dynamic_cast<CashMode*>(RaceMenuMode(this)); }

// Null both without a cash mode and when the mode has no protocol, so each caller tests one
// pointer.
CashProtocol* CashModeState::GetCashProtocol() const
{
    CashMode* mode = GetCashMode();
    return mode != nullptr ? mode->GetCashProtocol() : nullptr;
}

// Sorts events for all cash states. A state that wants an event for itself must look at it before
// it calls this method, because several kinds are consumed here.
bool CashModeState::HandleEvent(Event* event)
{
    if (event == nullptr)
        return false;
    // Push events end here without effect. StateCashAcquireGame therefore checks for its game
    // offer before it falls back to this method.
    if (event->IsDerived(CashPushEvent::TYPE))
        return true;
    // The protocol gets the raw network event together with this state and decides whether it
    // counts as handled; without a protocol it is reported as unhandled.
    if (event->IsDerived(SessionEvent::TYPE) || event->IsDerived(NetworkEvent::TYPE)) {
        if (CashProtocol* protocol = GetCashProtocol())
            return protocol->OnServerData(event, this);
        return false;
    }
    if (event->IsDerived(ProtocolResponseEvent::TYPE)) {
        // The static cast relies on the IsDerived check just before it. The command itself may be
        // of another family, in which case the cast gives null and the event is consumed without
        // an OnReply.
        auto* command = dynamic_cast<CashCommand*>(static_cast<ProtocolResponseEvent*>(event)->GetCommand());
        if (command != nullptr && !command->IsDerived(CashCmdWait::TYPE))
            OnReply(command);
        else if (command != nullptr)
            OnReply(command);
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

void CashModeState::ShowNetworkError(ProtocolCommand* command)
{
    // A cash command the server refused as a whole (not its reply's error).
    if (command != nullptr)
        LogErrorTo(gLogNetwork, "%s: the server refused '%s'", GetType().GetName(), command->GetName().GetText());
    // A refusal takes the same path as a lost connection, so a state that overrides
    // OnConnectionLost decides the reaction to both.
    OnConnectionLost();
}

// Does nothing by default, so a state overrides it only if it acts on replies. Overrides check the
// command's type where only one kind of reply concerns them.
void CashModeState::OnReply(CashCommand*) {}

// The default offers another try; the retry click then reaches the state's OnGuiEvent, where the
// state sends its command again.
void CashModeState::OnConnectionLost() { ShowBox("networkbox_retry", "message_network_retry"); }

// Takes over the command in every case: it is queued with the protocol, or deleted when there is
// none. Callers pass a freshly created command and must not use the pointer afterwards.
void CashModeState::Send(CashCommand* command)
{
    CashProtocol* protocol = GetCashProtocol();
    if (protocol == nullptr) {
        delete command;
        return;
    }
    protocol->QueueCommand(command);
    // Flushing at once with this state starts the request now instead of leaving it in the queue.
    protocol->Flush(this);
}

// The text belongs to a token named after the box, so "networkbox" uses "networkbox_message". It
// is set before the dialog opens.
void CashModeState::ShowBox(const char* box, const char* messageKey)
{
    SetTextKey(String(box) + "_message", messageKey);
    OpenMainDialog(box, -1, -1, true);
}

// Takes finished text, such as a message from the server, where ShowBox takes the key of a text.
void CashModeState::ShowBoxText(const char* box, const std::wstring& text)
{
    SetPlainText(String(box) + "_message", text);
    OpenMainDialog(box, -1, -1, true);
}

// Falls back to the general network message when the reply carries no text, so the box is not
// opened empty.
void CashModeState::ShowServerError(const std::wstring& message)
{
    if (message.empty())
        ShowBox("networkbox", "message_network_error");
    else
        ShowBoxText("networkbox", message);
}

// Looks up the link by the id "url" in the dialog that owns the clicked element, not in the
// element itself. That way a plain button can open the same link as the link text beside it.
// Without such an element the game keeps running.
void CashModeState::OpenLinkAndQuit(GuiElement* element, const char* reason)
{
    GuiDialog* dialog = element != nullptr ? element->GetOwner() : nullptr;
    auto* link = dialog != nullptr ? dynamic_cast<GuiAHref*>(dialog->FindElementById("url", false)) : nullptr;
    if (link == nullptr) {
        LogInfo("%s: no link element 'url' in the dialog", GetType().GetName());
        return;
    }
    OpenLinkTextAndQuit(link->GetLink(), reason);
}

void CashModeState::OpenLinkTextAndQuit(const std::wstring& link, const char* reason)
{
    String ascii;
    // The form of the link is checked first and the conversion second; a link that fails either
    // one neither opens nor ends the program.
    if (!CashRules::IsOpenableLink(link) || !WideToAsciiString(ascii, link)) {
        LogError("CashModeState: a link that is not well-formed http or https is not opened");
        return;
    }
    System* system = GetSystem();
    if (system == nullptr)
        return;
    // The address is handed over before the shutdown is requested. The reason goes in as an
    // argument of "%s", so a percent sign in it is not read as a format.
    system->SetExitUrl(ascii.GetText());
    system->Shutdown(0, "%s", reason);
}

// ---- StateCashLogin

void StateCashLogin::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    ShowBox("networkbox", "message_cash_connecting");
    SendLogin();
}

// Gathers the login data anew for the first try and for each retry. A missing profile, host,
// config or hardware source leaves its field empty instead of stopping the login.
void StateCashLogin::SendLogin()
{
    Application* application = GetSystemApplication();
    System* system = GetSystem();
    GameProfile* profile = CashActiveProfile();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    HardwareInfo* hardware = system != nullptr ? system->GetHardwareInfo() : nullptr;
    // Any test server index other than 0 marks the login as a developer's.
    const bool developer = Application::GetTestServerIndex() != 0;
    NetworkHost* host = GetNetworkHost();
    Send(new CashCmdLogin(this, developer, profile != nullptr ? profile->GetNickname() : std::wstring(),
                          profile != nullptr ? profile->GetPassword() : String(),
                          host != nullptr ? host->GetVersionHashText() : String(),
                          config != nullptr ? config->GetLanguage() : String(),
                          config != nullptr ? config->GetEdition() : String(),
                          system != nullptr ? system->GetInstallationId() : String(),
                          hardware != nullptr ? hardware->GetPackedDescription() : String()));
}

void StateCashLogin::OnReply(CashCommand* command)
{
    auto* login = dynamic_cast<CashCmdLogin*>(command);
    if (login == nullptr)
        return;
    CashMode* mode = GetCashMode();
    switch (login->GetReplyErrorCode()) {
    case 0:
        // The deposit link is stored before the change of state, because the lobby's deposit
        // button reads it from the mode.
        if (mode != nullptr) {
            mode->SetDepositLink(login->GetDepositUrl());
            mode->ChangeToStartMenu();
        }
        break;
    // For these codes the server's own text is shown. The state stays active, so the box's buttons
    // still reach OnGuiEvent below.
    case 100:
    case 101:
    case 103:
        ShowBoxText("networkbox", login->GetReplyErrorMessage());
        break;
    // This code has a dialog of its own: the visible link text is the fixed account host, while
    // the address from the reply goes into the separate href token.
    case 102:
        SetPlainText("cash_activate_message", login->GetReplyErrorMessage());
        SetPlainText("cash_activate_url", kAccountHost);
        SetPlainText("cash_activate_url_href", login->GetReplyErrorUrl());
        OpenMainDialog("cash_activate", -1, -1, true);
        break;
    default:
        ShowBox("networkbox", "message_network_error");
        break;
    }
}

void StateCashLogin::OnGuiEvent(GuiElement* element)
{
    if (CashElementIs(element, "cancel")) {
        // The protocol is shut down before the main menu opens, so a login still under way is not
        // left behind by the cancel.
        if (CashProtocol* protocol = GetCashProtocol())
            protocol->Shutdown();
        CashOpenMenu(*this);
        return;
    }
    if (CashElementIs(element, "retry")) {
        ShowBox("networkbox", "message_cash_connecting");
        SendLogin();
        return;
    }
    // The link text and the button beside it lead to the same "url" element of the dialog.
    if (CashElementIs(element, "url") || CashElementIs(element, "activate")) {
        OpenLinkAndQuit(element, "StateCashLogin Activate");
        return;
    }
    CashModeState::OnGuiEvent(element);
}

// ---- StateCashStartMenu

void StateCashStartMenu::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    // Cleared before ShowPage runs, since ShowPage closes whatever page dialog it still finds in
    // this pointer.
    mPageDialog = nullptr;
    if (CashMode* mode = GetCashMode()) {
        // The race's HUD (time, speed, the split times) goes with the race:
        // left open it lay over the lobby and its buttons.
        mode->ReleaseHud();
        mode->RemoveAvatars();
        mode->SetOverlays(0);
        mode->Resume();
        mode->SetFocusAvatar(nullptr);
    }
    // mPage is not reset here, so the state opens on the page it last showed.
    ShowPage(mPage);
}

void StateCashStartMenu::OnDeactivation(StateMachineState* next)
{
    // Clicks on a stake or a preset change the profile without calling the save themselves, so
    // leaving the lobby is where those choices get saved.
    RaceMenuSaveProfiles();
    if (mPageDialog != nullptr)
        CloseDialog(mPageDialog, -1);
    mPageDialog = nullptr;
    CashModeState::OnDeactivation(next);
}

// Swaps the page dialog in a fixed order: close the old one, load the ski values, set the tokens,
// open the new dialog, then fill its elements. Tokens go by name and can be set beforehand, but
// element texts and buttons need the open dialog.
void StateCashStartMenu::ShowPage(int32_t page)
{
    static const char* const kPageNames[] = {"ski", "lobby", "help"};
    if (mPageDialog != nullptr)
        CloseDialog(mPageDialog, -1);
    mPageDialog = nullptr;
    // An unknown page number falls back to the ski page, which also keeps the index into
    // kPageNames in range: 7 becomes 0.
    if (page < 0 || page > 2)
        page = 0;
    mPage = page;
    CashMode* mode = GetCashMode();
    GameProfile* profile = CashActiveProfile();
    Ptr<AppearanceSettings> appearance = profile != nullptr ? profile->GetAppearanceSettings() : nullptr;
    // Ski settings belong to a track and weather, so they need the mode as well as the profile.
    // Without them the three members keep their previous values.
    Ptr<SkiSettings> ski = appearance && mode != nullptr
                               ? appearance->GetSkiSettings(mode->GetTrackName(), mode->GetWeatherId())
                               : nullptr;
    if (ski) {
        // Three zeros are taken as settings that were never filled in. They become 35, 50 and 15,
        // which add up to 100 and equal preset 1, and are saved at once. The profile cannot be
        // null here, because ski was obtained through it.
        if (ski->GetCarve() == 0 && ski->GetGrip() == 0 && ski->GetSpeed() == 0) {
            ski->SetCarve(35);
            ski->SetGrip(50);
            ski->SetSpeed(15);
            profile->SetAppearance(appearance, true);
            RaceMenuSaveProfiles();
        }
        mCarve = ski->GetCarve();
        mGrip = ski->GetGrip();
        mSpeed = ski->GetSpeed();
    }
    GuiStack* stack = GetDialogStack();
    // Each page has token names of its own that are pointed at shared texts, so one text serves
    // several pages. On the ski page, for example, "startmenu_cash_ski_preset2" stands for
    // "startmenu_ski_preset2".
    if (stack != nullptr) {
        if (page == 0) {
            stack->SetTokenAlias("startmenu_cash_ski_race", "startmenu_cash_race");
            stack->SetTokenAlias("startmenu_cash_ski_challenge", "startmenu_cash_challenge");
            stack->SetTokenAlias("startmenu_cash_ski_help", "startmenu_cash_lobby_help");
            for (int32_t i = 0; i < 4; ++i)
                stack->SetTokenAlias(String("startmenu_cash_ski_preset") + String(std::to_string(i).c_str()),
                                     String("startmenu_ski_preset") + String(std::to_string(i).c_str()));
            for (const char* name : {"carve", "grip", "speed", "points"})
                stack->SetTokenAlias(String("startmenu_cash_ski_") + name, String("startmenu_ski_") + name);
            for (const char* name : {"carve", "grip", "speed"}) {
                stack->SetTokenText(String("startmenu_cash_ski_") + name + "_minus", std::wstring());
                stack->SetTokenText(String("startmenu_cash_ski_") + name + "_plus", std::wstring());
            }
        } else if (page == 1) {
            stack->SetTokenAlias("startmenu_cash_lobby_nogames", "message_cash_nogames");
            stack->SetTokenAlias("startmenu_cash_lobby_race", "startmenu_cash_race");
            stack->SetTokenAlias("startmenu_cash_lobby_challenge", "startmenu_cash_challenge");
        } else {
            stack->SetTokenAlias("startmenu_cash_help_race", "startmenu_cash_race");
            stack->SetTokenAlias("startmenu_cash_help_challenge", "startmenu_cash_challenge");
            stack->SetTokenAlias("startmenu_cash_help_help", "startmenu_cash_lobby_help");
            stack->SetTokenAlias("startmenu_cash_help_message", "message_cash_help");
        }
    }
    // Page 1 opens "startmenu_cash_lobby". If the dialog is missing the pointer stays null, and
    // the element helpers below then do nothing.
    mPageDialog = OpenDialog(String("startmenu_cash_") + kPageNames[page], -1, -1, false, false);
    if (mPageDialog == nullptr)
        LogInfo("StateCashStartMenu: dialog 'startmenu_cash_%s' missing", kPageNames[page]);
    SelectButton(kPageNames[page]);
    if (page == 0)
        ShowSkiValues();
    RedrawLobby();
    // Read only after RedrawLobby, which may have replaced a stored index that no longer fits the
    // stakes on offer. Without a profile the first stake is used.
    const int32_t ante = profile != nullptr ? profile->GetCashAnte() : 0;
    SelectButton(String("ante") + String(std::to_string(ante).c_str()));
    if (mode != nullptr)
        mode->SetSelectedAnte(mode->GetAnte(ante));
}

// Shows the members, not the profile, so it must run after they change. A mCarve of 35 appears as
// "35%" in "carve_value".
void StateCashStartMenu::ShowSkiValues()
{
    const int32_t values[] = {mCarve, mGrip, mSpeed};
    const char* const names[] = {"carve", "grip", "speed"};
    for (int32_t i = 0; i < 3; ++i)
        SetElementText((std::string(names[i]) + "_value").c_str(), std::to_wstring(values[i]) + L"%");
    SetElementText("max", L"100");
}

void StateCashStartMenu::SetElementText(const char* id, const std::wstring& text)
{
    if (mPageDialog != nullptr)
        SetPlainElementText(mPageDialog, id, text);
}

// An id that the current page lacks, or that is not a button, is ignored. RedrawLobby relies on
// this, as it runs for every page with the same list of ids.
void StateCashStartMenu::SetButtonDisabled(const char* id, bool disabled)
{
    auto* button = mPageDialog != nullptr ? dynamic_cast<GuiButton*>(mPageDialog->FindElementById(id, false)) : nullptr;
    if (button != nullptr)
        button->SetDisabled(disabled);
}

void StateCashStartMenu::SelectButton(const String& id)
{
    auto* button = mPageDialog != nullptr ? dynamic_cast<GuiButton*>(mPageDialog->FindElementById(id, false)) : nullptr;
    if (button != nullptr)
        button->SetSelected(true);
}

// Fills the open page from what CashMode already holds and sends no request. It runs when a page
// opens and again whenever the mode asks for a refresh.
void StateCashStartMenu::RedrawLobby()
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    SetElementText("balance_value", mode->GetBalanceText());
    SetElementText("toptime_value", mode->GetTopTimeText());
    SetElementText("challenger_value", mode->GetChallengerText());
    // Ends up as the last index that has a stake, or -1 when there is none. Stakes at 0 and 2 with
    // a gap at 1 give 2.
    int32_t highest = -1;
    for (int32_t i = 0; i < 3; ++i) {
        const std::wstring& stake = mode->GetAnte(i);
        const std::string id = "ante" + std::to_string(i);
        SetElementText(id.c_str(), stake.empty() ? L"-" : stake);
        SetButtonDisabled(id.c_str(), stake.empty());
        if (!stake.empty())
            highest = i;
    }
    if (GameProfile* profile = CashActiveProfile()) {
        const int32_t stored = profile->GetCashAnte();
        const int32_t kept = CashRules::ClampStakeIndex(stored, highest);
        // When the stored choice no longer fits, the profile, the selected button and the mode's
        // stake have to change together, or the page would show one stake while another is
        // requested.
        if (kept != stored) {
            profile->SetCashAnte(kept);
            SelectButton(String("ante") + String(std::to_string(kept).c_str()));
            mode->SetSelectedAnte(mode->GetAnte(kept));
        }
    }
    // Without a balance or a first stake no match can be requested. HandleEvent tests the same
    // condition for the return key, so both places must change together.
    const bool closed = mode->GetBalanceText().empty() || mode->GetAnte(0).empty();
    SetButtonDisabled("race", closed);
    SetButtonDisabled("challenge", closed);
    const std::vector<CashUpdateInfo>& matches = mode->GetMatches();
    bool detailsShown = false;
    GuiDialog* main = GetMainDialog();
    // The details are known by the id of the main dialog, as no flag records that they are open.
    const bool detailsOpen = main != nullptr && main->GetId() == String("startmenu_cash_match");
    // The page has five rows. With three matches, rows 0 to 2 are filled and shown and rows 3 and
    // 4 are hidden; a sixth match has no row.
    for (int32_t i = 0; i < 5; ++i) {
        const std::string id = "match" + std::to_string(i);
        GuiElement* row = mPageDialog != nullptr ? mPageDialog->FindElementById(id.c_str(), false) : nullptr;
        const bool listed = i < static_cast<int32_t>(matches.size());
        if (listed) {
            if (mPageDialog != nullptr)
                SetPlainElementLines(mPageDialog, id.c_str(), CashRules::MatchLines(matches[i]));
            // The open details follow the match id, not the row, because an update can move a
            // match to another place. ShowMatch then fills the dialog with the new data.
            if (detailsOpen && mode->GetSelectedMatchId() == matches[i].matchId) {
                ShowMatch(i);
                detailsShown = true;
            }
        }
        if (row != nullptr)
            row->SetVisible(listed);
    }
    // The match in the open details is no longer among the listed rows, so its dialog is closed
    // instead of showing old data.
    if (detailsOpen && !detailsShown)
        CloseMainDialog();
    if (GuiElement* none = mPageDialog != nullptr ? mPageDialog->FindElementById("nogames", false) : nullptr)
        none->SetVisible(matches.empty());
}

// Fills the details from one entry of the mode's list. A row outside the list is ignored, which
// matters because an id can carry any digit from 0 to 9.
void StateCashStartMenu::ShowMatch(int32_t row)
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr || row < 0 || row >= static_cast<int32_t>(mode->GetMatches().size()))
        return;
    const CashUpdateInfo& match = mode->GetMatches()[row];
    SetPlainText("startmenu_cash_match_state", CashRules::ShownState(match));
    SetPlainText("startmenu_cash_match_date", match.date);
    SetPlainText("startmenu_cash_match_matchid", match.matchId);
    // The stake stands in the value column beside its label, as the other
    // details do.
    SetPlainText("startmenu_cash_match_ante_title", RaceMenuText("dialog_ante"));
    SetPlainText("startmenu_cash_match_ante", match.ante);
    SetPlainText("startmenu_cash_match_profit", match.profit);
    SetPlainText("startmenu_cash_match_me_name", match.own.name);
    SetPlainText("startmenu_cash_match_me_time", match.own.timeText);
    SetPlainText("startmenu_cash_match_me_crashes", match.own.crashesText);
    SetPlainText("startmenu_cash_match_opponent_name", match.opponent.name);
    SetPlainText("startmenu_cash_match_opponent_time", match.opponent.timeText);
    SetPlainText("startmenu_cash_match_opponent_crashes", match.opponent.crashesText);
    OpenMainDialog("startmenu_cash_match", -1, -1, false);
    // RedrawLobby uses this id to find the match again, and StateCashGetReplay requests the replay
    // with it.
    mode->SetSelectedMatchId(match.matchId);
    // The mode's selected stake becomes that of the match, but the index in the profile stays as
    // it is, and that index is what SendAcquire uses.
    mode->SetSelectedAnte(match.ante);
}

// Leaves the lobby instead of opening a box over it. StateCashBadConnection keeps the state it
// came from and can return to it.
void StateCashStartMenu::OnConnectionLost()
{
    if (CashMode* mode = GetCashMode())
        mode->ChangeStateByType(StateCashBadConnection::TYPE);
}

void StateCashStartMenu::Update(double frameTime)
{
    if (CashMode* mode = GetCashMode())
        if (mode->TakeLobbyRefresh())
            RedrawLobby();
    CashModeState::Update(frameTime);
}

bool StateCashStartMenu::HandleEvent(Event* event)
{
    GuiDialog* main = GetMainDialog();
    CashMode* mode = GetCashMode();
    // The return key works like the race button, but not while another main dialog, such as the
    // match details, is open.
    if (CashIsReturnKey(event) && mode != nullptr && (main == nullptr || main == mPageDialog) &&
        !mode->GetBalanceText().empty() && !mode->GetAnte(0).empty()) {
        RaceMenuSaveProfiles();
        // Each new request gets a new number. StateCashAcquireGame compares it with the id in the
        // offer, so after a step from 4 to 5 an offer for request 4 is dropped.
        mode->SetAcquireCounter(mode->GetAcquireCounter() + 1);
        mode->SetAcquireMode(0);
        mode->ChangeStateByType(StateCashAcquireGame::TYPE);
        return true;
    }
    return CashModeState::HandleEvent(event);
}

// Ids that act on any page are tested first, then those tied to the lobby or ski page. What is
// left goes to the base class.
void StateCashStartMenu::OnGuiEvent(GuiElement* element)
{
    CashMode* mode = GetCashMode();
    GameProfile* profile = CashActiveProfile();
    if (mode == nullptr || element == nullptr) {
        CashModeState::OnGuiEvent(element);
        return;
    }
    if (CashElementIs(element, "race") || CashElementIs(element, "challenge")) {
        RaceMenuSaveProfiles();
        mode->SetAcquireCounter(mode->GetAcquireCounter() + 1);
        // Mode 0 asks for a race and 1 for a challenge; the acquire state later flips this value
        // when the player accepts the alternative.
        mode->SetAcquireMode(CashElementIs(element, "race") ? 0 : 1);
        mode->ChangeStateByType(StateCashAcquireGame::TYPE);
        return;
    }
    if (CashElementIs(element, "menu")) {
        mode->ChangeStateByType(StateCashLogout::TYPE);
        return;
    }
    if (CashElementIs(element, "ski") || CashElementIs(element, "lobby") || CashElementIs(element, "help")) {
        ShowPage(CashElementIs(element, "ski") ? 0 : CashElementIs(element, "lobby") ? 1 : 2);
        return;
    }
    const int32_t ante = CashIdDigit(element, "ante");
    if (ante >= 0 && ante <= 2) {
        // The profile keeps the index of the stake, the mode its text.
        if (profile != nullptr)
            profile->SetCashAnte(ante);
        mode->SetSelectedAnte(mode->GetAnte(ante));
        return;
    }
    if (CashElementIs(element, "deposit")) {
        // The link is stored as narrow text and widened here, because the check and the opening
        // work on wide text.
        std::wstring link;
        Latin1ToWide(link, mode->GetDepositLink().GetText());
        OpenLinkTextAndQuit(link, "StateCashStartMenu: Url");
        return;
    }
    if (CashElementIs(element, "back")) {
        CloseMainDialog();
        // Without a selected match, a later redraw has no id left to match against the list.
        mode->SetSelectedMatchId(std::wstring());
        return;
    }
    if (mPage == 1) {
        const int32_t row = CashIdDigit(element, "match");
        // A click on a row is consumed even if no match stands there; ShowMatch checks the range.
        if (row >= 0) {
            ShowMatch(row);
            return;
        }
        // The match to replay is the one ShowMatch last stored in the mode.
        if (CashElementIs(element, "replay")) {
            mode->ChangeStateByType(StateCashGetReplay::TYPE);
            return;
        }
    }
    if (mPage == 0) {
        // The columns are carve, grip and speed, and each row adds up to 100, for example 33 + 33
        // + 34. A new preset should keep that sum, as the page shows 100 as the maximum.
        static const int32_t kPresets[4][3] = {{74, 26, 0}, {35, 50, 15}, {25, 15, 60}, {33, 33, 34}};
        const int32_t preset = CashIdDigit(element, "preset");
        if (preset >= 0 && preset <= 3) {
            Ptr<AppearanceSettings> appearance = profile != nullptr ? profile->GetAppearanceSettings() : nullptr;
            Ptr<SkiSettings> ski =
                appearance ? appearance->GetSkiSettings(mode->GetTrackName(), mode->GetWeatherId()) : nullptr;
            mCarve = kPresets[preset][0];
            mGrip = kPresets[preset][1];
            mSpeed = kPresets[preset][2];
            // Without settings for this track and weather the page still shows the preset, but
            // nothing is stored in the profile.
            if (ski) {
                ski->SetCarve(mCarve);
                ski->SetGrip(mGrip);
                ski->SetSpeed(mSpeed);
                profile->SetAppearance(appearance, true);
            }
            ShowSkiValues();
            return;
        }
        for (const char* id : {"carve_slide", "grip_slide", "speed_slide", "carve_plus", "carve_minus", "grip_plus",
                               "grip_minus", "speed_plus", "speed_minus"})
            if (CashElementIs(element, id))
                return;
    }
    CashModeState::OnGuiEvent(element);
}

// ---- StateCashAcquireGame

void StateCashAcquireGame::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    mAlternative.clear();
    SendAcquire();
}

// Starts a request, both on entry and after a retry. The stake comes from the profile, while race
// or challenge and the request number come from the mode, so callers update those first.
void StateCashAcquireGame::SendAcquire()
{
    CashMode* mode = GetCashMode();
    GameProfile* profile = CashActiveProfile();
    // Set before sending, because OnReply accepts a successful reply only in this step.
    mStep = STEP_ACQUIRE_SENT;
    ShowBox("networkbox", "message_cash_connecting");
    if (mode != nullptr)
        Send(new CashCmdAcquireGame(this, profile != nullptr ? profile->GetCashAnte() : 0, mode->GetAcquireMode(),
                                    mode->GetAcquireCounter()));
}

// Takes the replies to two commands: the acquire, whose success only starts the wait for a push
// event, and the confirm, whose success starts the race.
void StateCashAcquireGame::OnReply(CashCommand* command)
{
    CashMode* mode = GetCashMode();
    if (auto* acquire = dynamic_cast<CashCmdAcquireGame*>(command)) {
        switch (acquire->GetReplyErrorCode()) {
        case 0:
            // A repeated or late success is ignored, so it cannot throw a state that has moved on
            // back into waiting.
            if (mStep != STEP_ACQUIRE_SENT)
                return;
            mStep = STEP_WAITING;
            // Kept for later: this text is shown when the player cancels the wait or when the push
            // event reports error 300.
            mAlternative = acquire->GetAlternative();
            // The wait tells the player the match's time limits before he
            // confirms one.
            ShowBox("networkbox", "message_cash_waiting");
            return;
        case 200:
            // In this step a cancel returns to the lobby, which is why the button is labelled so
            // here and for code 202.
            mStep = STEP_MESSAGE;
            SetTextKey("cash_account_invalid_cancel", "dialog_lobby");
            SetPlainText("cash_account_invalid_message", acquire->GetReplyErrorMessage());
            SetPlainText("cash_account_invalid_url_href", acquire->GetReplyErrorUrl());
            // The visible text is the host taken from the same address that goes into the href
            // token.
            SetPlainText("cash_account_invalid_url", CashRules::HostOfUrl(acquire->GetReplyErrorUrl()));
            OpenMainDialog("cash_account_invalid", -1, -1, true);
            return;
        case 202:
            mStep = STEP_MESSAGE;
            SetTextKey("networkbox_cancel", "dialog_lobby");
            ShowBoxText("networkbox", acquire->GetReplyErrorMessage());
            return;
        default:
            // The step is left as it was. After a failed acquire it is still STEP_ACQUIRE_SENT, so
            // a cancel takes the last branch in OnGuiEvent and logs out.
            ShowServerError(acquire->GetReplyErrorMessage());
            return;
        }
    }
    auto* confirm = dynamic_cast<CashCmdConfirmGame*>(command);
    if (confirm == nullptr || mode == nullptr)
        return;
    if (confirm->GetReplyErrorCode() != 0) {
        ShowServerError(confirm->GetReplyErrorMessage());
        return;
    }
    // A confirmation that arrives after the step has changed, for instance after a lost
    // connection, must not start a race.
    if (mStep != STEP_CONFIRM_SENT)
        return;
    mode->SetRaceHash(confirm->GetHash());
    // Computed from the current time and the limit in the reply; StateCashBadConnection counts
    // down to it while the server is out of reach.
    mode->SetDeadline(CashRules::ConfirmDeadline(CashMode::GetNow(), confirm->GetMaxTime()));
    Ptr<RaceData> opponent;
    if (!confirm->GetOpponentData().IsEmpty()) {
        Ptr<RaceDataBase> read = mode->DeserializeRaceData(confirm->GetOpponentData());
        // Data that turns out to be of another type gives null, and the opponent is then built
        // from the nickname below.
        opponent = dynamic_cast<RaceData*>(read.Get());
        if (opponent)
            opponent->SetBestFinishTimeBefore(confirm->GetOpponentBestTime());
    }
    // Used when no run could be read but a name is known. With neither, the opponent stays null
    // and is passed on as such.
    if (!opponent && !confirm->GetOpponentNick().empty()) {
        Application* application = GetSystemApplication();
        Ptr<PlayerInfo> player = new PlayerInfo();
        player->SetNick(confirm->GetOpponentNick());
        if (AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr)
            player->SetEdition(config->GetEdition());
        // Without the opponent's run the opponent wears a look of its own read
        // from the player's stored one, not a new default appearance.
        GameProfile* profile = CashActiveProfile();
        Ptr<Appearance> look = profile != nullptr ? profile->GetStoredAppearance() : Ptr<Appearance>();
        opponent = new RaceData(RaceData::CASH_RACE, 0, player.Get(), look.Get(), mode->GetTrackId(),
                                mode->GetWeatherId(), confirm->GetOpponentBestTime());
    }
    // Hash, deadline and opponent have to be in the mode before this change, since the next state
    // has only the mode to take them from.
    mode->SetOpponentRaceData(opponent.Get());
    mode->ChangeToStarting();
}

bool StateCashAcquireGame::HandleEvent(Event* event)
{
    // Return means yes to an offer. The step changes at once, so a second press no longer matches
    // and does not send a second confirmation.
    if (mStep == STEP_OFFER && CashIsReturnKey(event)) {
        mStep = STEP_CONFIRM_SENT;
        Send(new CashCmdConfirmGame(this));
        ShowBox("networkbox", "message_cash_connecting");
        return true;
    }
    // Has to come before the base class, which swallows every push event.
    if (event != nullptr && event->IsDerived(CashPushEventGameAvailable::TYPE)) {
        auto* available = static_cast<CashPushEventGameAvailable*>(event);
        CashMode* mode = GetCashMode();
        // Only an offer for the current request counts, and only while waiting: with the counter
        // at 5, one for request 4 is consumed without effect, as is a second one for request 5.
        if (mode == nullptr || available->GetAcquireId() != mode->GetAcquireCounter() || mStep != STEP_WAITING)
            return true;
        if (available->GetErrorCode() == 0) {
            mStep = STEP_OFFER;
            SetPlainText("yesno_message", available->GetMessage());
            SetTextKey("yesno_yes", "startup_yes");
            SetTextKey("yesno_no", "startup_no");
            OpenMainDialog("yesno", -1, -1, true);
        } else if (available->GetErrorCode() == 300) {
            // No match of the requested kind was offered, so the player is asked about the other
            // kind. After a race request (mode 0) the retry button reads as a challenge, and after
            // a challenge as a race.
            mStep = STEP_RETRY_OFFER;
            SetTextKey("networkbox_retry_retry", mode->GetAcquireMode() == 0 ? "dialog_challenge" : "startmenu_cash_race");
            SetTextKey("networkbox_retry_cancel", "dialog_wait");
            ShowBoxText("networkbox_retry", mAlternative);
        } else {
            mStep = STEP_NETWORK_ERROR;
            ShowBox("networkbox", "message_network_error");
        }
        return true;
    }
    return CashModeState::HandleEvent(event);
}

void StateCashAcquireGame::OnConnectionLost()
{
    // Once this step is set, a late success reply or offer fails its step check, and a cancel
    // leads to the main menu instead of the lobby.
    mStep = STEP_NETWORK_ERROR;
    ShowBox("networkbox", "message_network_error");
}

void StateCashAcquireGame::OnGuiEvent(GuiElement* element)
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr || element == nullptr) {
        CashModeState::OnGuiEvent(element);
        return;
    }
    if (CashElementIs(element, "cancel")) {
        // Cancelling the wait first puts the alternative to the player; a second cancel then goes
        // to the lobby. As the step is no longer STEP_WAITING, an offer that still arrives is
        // dropped.
        if (mStep == STEP_WAITING) {
            mStep = STEP_RETRY_OFFER;
            ShowBoxText("networkbox_retry", mAlternative);
        } else if (mStep == STEP_OFFER || mStep == STEP_RETRY_OFFER || mStep == STEP_MESSAGE) {
            mode->ChangeToStartMenu();
        } else if (mStep == STEP_NETWORK_ERROR) {
            if (CashProtocol* protocol = GetCashProtocol())
                protocol->Cancel();
            CashOpenMenu(*this);
        } else {
            // Here a request is still unanswered or has failed with a server error, so the
            // protocol's work is cancelled first and the session is then logged out.
            if (CashProtocol* protocol = GetCashProtocol())
                protocol->Cancel();
            mode->ChangeStateByType(StateCashLogout::TYPE);
        }
        return;
    }
    if (CashElementIs(element, "retry")) {
        if (mStep == STEP_RETRY_OFFER) {
            // Accepting the alternative makes a new request of the other kind. The higher number
            // separates it from the old one, whose offer may still be on its way.
            mode->SetAcquireCounter(mode->GetAcquireCounter() + 1);
            mode->SetAcquireMode(mode->GetAcquireMode() == 0 ? 1 : 0);
            mAlternative.clear();
            SendAcquire();
        } else {
            // A broken request is sent again (the HTTP protocol keeps no batch to finish).
            SendAcquire();
        }
        return;
    }
    if (CashElementIs(element, "yes")) {
        // The same step and command as for the return key in HandleEvent; the step comes first
        // because OnReply checks it.
        mStep = STEP_CONFIRM_SENT;
        Send(new CashCmdConfirmGame(this));
        ShowBox("networkbox", "message_cash_connecting");
        return;
    }
    if (CashElementIs(element, "no")) {
        mode->ChangeToStartMenu();
        return;
    }
    if (CashElementIs(element, "url") || CashElementIs(element, "okay")) {
        OpenLinkAndQuit(element, "StateCashAcquireGame: Url");
        return;
    }
    CashModeState::OnGuiEvent(element);
}

// ---- StateCashGetReplay

void StateCashGetReplay::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    // Emptied on entry, so a failed request does not leave the runs of an earlier match behind.
    mData0 = String();
    mData1 = String();
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    mode->RemoveAvatars();
    Send(new CashCmdGetGame(this, mode->GetSelectedMatchId()));
    ShowBox("networkbox", "message_cash_connecting");
}

void StateCashGetReplay::OnReply(CashCommand* command)
{
    auto* game = dynamic_cast<CashCmdGetGame*>(command);
    if (game == nullptr)
        return;
    if (game->GetReplyErrorCode() == 0) {
        mData0 = game->GetData0();
        mData1 = game->GetData1();
        // A replay needs both data strings. If one is empty the reply counts as failed even with
        // code 0, and ShowServerError picks the general text if there is no message.
        if (!mData0.IsEmpty() && !mData1.IsEmpty()) {
            if (CashMode* mode = GetCashMode())
                mode->ChangeStateByType(StateCashReplay::TYPE);
            return;
        }
    }
    ShowServerError(game->GetReplyErrorMessage());
}

void StateCashGetReplay::OnGuiEvent(GuiElement* element)
{
    CashMode* mode = GetCashMode();
    if (mode != nullptr && (CashElementIs(element, "cancel") || CashElementIs(element, "okay"))) {
        mode->ChangeToStartMenu();
        return;
    }
    if (mode != nullptr && CashElementIs(element, "retry")) {
        // Asks for the same match again, as the selected id has not changed in between.
        Send(new CashCmdGetGame(this, mode->GetSelectedMatchId()));
        ShowBox("networkbox", "message_cash_connecting");
        return;
    }
    CashModeState::OnGuiEvent(element);
}

// ---- StateCashLogout

void StateCashLogout::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    Send(new CashCmdLogout(this));
    ShowBox("networkbox", "message_cash_connecting");
}

void StateCashLogout::OnReply(CashCommand* command)
{
    // The error code is not looked at: any reply to the logout leads to the menu, so a refused
    // logout does not hold the player here.
    if (dynamic_cast<CashCmdLogout*>(command) == nullptr)
        return;
    // The HTTP protocol has no connection to close: the way to the menu is direct.
    CashOpenMenu(*this);
}

void StateCashLogout::OnGuiEvent(GuiElement* element)
{
    if (CashElementIs(element, "cancel")) {
        // Cancel does not wait for the logout reply; the protocol is shut down and the menu opens
        // directly.
        if (CashProtocol* protocol = GetCashProtocol())
            protocol->Shutdown();
        CashOpenMenu(*this);
        return;
    }
    if (CashElementIs(element, "retry")) {
        Send(new CashCmdLogout(this));
        ShowBox("networkbox", "message_cash_connecting");
        return;
    }
    CashModeState::OnGuiEvent(element);
}

// ---- StateCashBadConnection

void StateCashBadConnection::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    CashMode* mode = GetCashMode();
    // Must be read before Pause, or the state would always find the mode paused and never resume
    // it on leaving.
    mWasPaused = mode != nullptr && mode->IsPaused();
    if (mode != nullptr)
        mode->Pause();
    // Keeps the interrupted state itself, so "okay" can return to that very object and not to a
    // new one of its type.
    mPrevious = previous;
    mFromRace = previous != nullptr && (previous->IsDerived(StateCashRacing::TYPE) ||
                                        previous->IsDerived(StateCashStarting::TYPE));
    mBackOnline = false;
    // Cleared so that ShowConnectionBox does not take a box from an earlier visit for the current
    // one.
    mShownMessage = String();
    ShowConnectionBox(true, "message_cash_connecting");
}

void StateCashBadConnection::OnDeactivation(StateMachineState* next)
{
    if (CashMode* mode = GetCashMode())
        if (!mWasPaused)
            mode->Resume();
    CashModeState::OnDeactivation(next);
}

// Opens one of two boxes: "networkbox" while a try is running, "networkbox_retry" once it has
// failed. The cancel label depends on whether a race was interrupted.
void StateCashBadConnection::ShowConnectionBox(bool closed, const char* messageKey)
{
    const char* box = closed ? "networkbox" : "networkbox_retry";
    GuiDialog* main = GetMainDialog();
    // Repeated failures would otherwise open the same box again and again. The box id is compared
    // too, because another dialog may have replaced it since.
    if (main != nullptr && main->GetId() == String(box) && mShownMessage == String(messageKey))
        return;
    mShownMessage = messageKey;
    SetTextKey(String(box) + "_cancel", mFromRace ? "dialog_giveup" : "dialog_lobby");
    ShowBox(box, messageKey);
}

void StateCashBadConnection::OnConnectionLost() { ShowConnectionBox(false, "message_network_error"); }

void StateCashBadConnection::OnReply(CashCommand*)
{
    // Any reply (the mode's poll) says the server is reachable again.
    mBackOnline = true;
}

void StateCashBadConnection::Update(double frameTime)
{
    CashMode* mode = GetCashMode();
    // The match time keeps running during the outage, so the countdown is updated here as long as
    // the online overlay exists.
    if (mode != nullptr && mode->GetOnlineOverlay() != nullptr) {
        const int32_t remaining = CashRules::RemainingSeconds(mode->GetDeadline(), CashMode::GetNow());
        std::wstring text;
        // At 75 seconds left, 75000 milliseconds are formatted; at 0 the timed-out text appears;
        // below 0 the state changes as well. The last second thus shows the text before the race
        // is ended.
        if (remaining < 1) {
            if (GuiStack* stack = GetDialogStack())
                stack->GetComposedText(text, "online", "timed_out");
        } else {
            text = CashMode::FormatTimeOrDash(remaining * 1000, 0);
        }
        SetPlainElementText(mode->GetOnlineOverlay(), "time", text);
        // Past the deadline the race is over even without a connection. The return keeps the code
        // below from opening a box for a state that is being left.
        if (remaining < 0) {
            mode->SetOverlays(0);
            mode->ChangeStateByType(StateCashFinishedRace::TYPE);
            return;
        }
    }
    GuiDialog* main = GetMainDialog();
    // The id check opens the box once and not on every frame while it is already showing.
    if (mBackOnline && (main == nullptr || main->GetId() != String("messagebox"))) {
        SetTextKey("messagebox_message", "message_cash_backonline");
        SetTextKey("messagebox_okay", "dialog_resume");
        OpenMainDialog("messagebox", -1, -1, true);
    }
    CashModeState::Update(frameTime);
}

void StateCashBadConnection::OnGuiEvent(GuiElement* element)
{
    CashMode* mode = GetCashMode();
    if (mode == nullptr) {
        CashModeState::OnGuiEvent(element);
        return;
    }
    // A new poll is sent only when nothing is queued, as a waiting command can bring the reply
    // that proves the server reachable.
    if (CashElementIs(element, "retry")) {
        ShowConnectionBox(true, "message_cash_connecting");
        // The HTTP protocol keeps no batch to finish: a poll sent at once
        // finds out whether the server answers again.
        if (CashProtocol* protocol = GetCashProtocol(); protocol != nullptr && !protocol->HasQueuedCommands())
            Send(new CashCmdWait(this));
        return;
    }
    if (CashElementIs(element, "cancel")) {
        mode->ChangeStateByType(StateCashLogout::TYPE);
        return;
    }
    // Resumes the interrupted state. OnDeactivation then lifts the pause if this state had set it.
    if (CashElementIs(element, "okay") && mPrevious != nullptr) {
        mode->ChangeState(mPrevious);
        return;
    }
    CashModeState::OnGuiEvent(element);
}

} // namespace Ro3
