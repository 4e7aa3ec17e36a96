/*
 * Two looks of the expanded chat overlay: one tells why the chat can't be used and pairs the
 * accounts, the other asks whether to add or notify a player. The first polls: its update compares
 * the manager's login state with the open dialog and replaces the dialog when they differ, so
 * button handlers need only change that state. The second is driven by steps: a name is set,
 * activation starts a search, the result picks a question and the answer sends a request. Both
 * reach the manager through the XmppMode that owns their state manager, and both collapse to the
 * button.
 */
#include "chat/gui/XmppExpandedStates.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"
#include "app/system/System.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "media/input/KeyEvent.h"
#include "modestates/CommonModeBase.h"
#include "platform/process/UrlOpener.h"
#include "profile/store/Profile.h"

#include <cwchar>

namespace Ro3 {
namespace Xmpp {

RO3_IMPLEMENT_RTTI(StateNotPaired, "Ro3.Xmpp::StateNotPaired", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateAddFriend, "Ro3.Xmpp::StateAddFriend", ModeStateBase);

namespace {

// Null both without a state manager and when its owner is some other kind of mode, so callers test
// the result before they use the chat manager.
XmppMode* ExpandedOwner(StateManager* manager)
{
    return manager != nullptr ? dynamic_cast<XmppMode*>(manager->GetOwner()) : nullptr;
}

// The collapsed row carries two toggles, and which one is visible depends on the look. Both ids
// mean collapse, so the event handlers needn't know which one was shown.
bool IsToggle(const String& id) { return id == "toggle_client" || id == "toggle_client_nc"; }

} // namespace

// ---- Not paired

namespace {

// These two dialogs share one layout as far as the code is concerned: a text field "input" and a
// button "send". Code that touches either element checks this first.
bool IsPasswordDialog(const String& id)
{
    return id == "xmpp_users_not_associated" || id == "xmpp_association_wrong_pwd";
}

// Where a text of the string table names a user; the name is shown as it
// stands, the rest of the text read as markup.
const wchar_t* const kUserNameMarker = L"[username]";

// Element ids such as "input" or "okay" are told apart by the dialog they sit in. The walk starts
// at the parent, so an element that is itself a dialog yields the one around it, or null.
GuiDialog* EnclosingDialog(GuiElement* element)
{
    for (GuiElement* parent = element->GetParent(); parent != nullptr; parent = parent->GetParent())
        if (auto* dialog = dynamic_cast<GuiDialog*>(parent))
            return dialog;
    return nullptr;
}

// Accepts a null dialog and an id the dialog doesn't have; both leave everything as it is, so the
// result of OpenDialog can be passed in untested.
void ShowExpandedElement(GuiDialog* dialog, const char* id, bool shown)
{
    if (GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr)
        element->SetVisible(shown);
}

// The text of the key with every "[username]" replaced by the name.
std::wstring KeyText(GuiStack* stack, const char* key)
{
    // The marker is still in the text returned here; callers hand it on with the name to
    // SetTextWithPlainValue. Without a stack the text stays empty.
    std::wstring text;
    if (stack != nullptr)
        stack->GetTextOrKey(text, key);
    return text;
}

} // namespace

XmppMode* StateNotPaired::GetMode() const { return ExpandedOwner(mStateManager); }

void StateNotPaired::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    // Contacts from an earlier pairing are dropped on entry, before any explanation is chosen.
    if (XmppMode* mode = GetMode())
        mode->GetManager()->ClearRoster();
}

// The order of the tests is the order of importance, and the first match wins. With a game user, a
// working link, LOGIN_VERSION_ERROR and no chat user the result is "xmpp_version_error", because
// that test stands before the one for the chat user. The remaining login states count only once
// both users are logged in. Null means no dialog fits, and Update then leaves the open one alone.
const char* StateNotPaired::ChooseDialog(bool gameUserLoggedIn, bool linkConnected, int32_t loginState,
                                         bool chatUserLoggedIn)
{
    if (!gameUserLoggedIn)
        return "xmpp_no_3D_user";
    if (!linkConnected)
        return "xmpp_no_connection";
    if (loginState == XmppManager::LOGIN_VERSION_ERROR)
        return "xmpp_version_error";
    if (!chatUserLoggedIn)
        return "xmpp_no_xmpp_user";
    switch (loginState) {
    case XmppManager::LOGIN_NOT_ASSOCIATED:
        return "xmpp_users_not_associated";
    case XmppManager::LOGIN_ALREADY_ASSOCIATED:
        return "xmpp_already_associated";
    case XmppManager::LOGIN_ASSOCIATION_FAILED:
        return "xmpp_association_failed";
    case XmppManager::LOGIN_WRONG_PASSWORD:
        return "xmpp_association_wrong_pwd";
    case XmppManager::LOGIN_OTHER_EDITION:
        return "xmpp_association_other_edition";
    case XmppManager::LOGIN_WAITING:
        return "xmpp_processing";
    default:
        return nullptr;
    }
}

// Rebuilds the whole look: every dialog is closed first, then the button row and the explanation
// are opened again. Titles are filled in before the dialog that shows them is opened.
void StateNotPaired::OpenExplanation(const char* dialogId)
{
    XmppMode* mode = GetMode();
    CloseAllDialogs();
    GuiDialog* button = OpenDialog("xmpp_button", 0, -1, false, true);
    ShowExpandedElement(button, "newmsg", false);
    ShowExpandedElement(button, "toggle_client", false);
    ShowExpandedElement(button, "toggle_client_nc", true);
    if (IsPasswordDialog(dialogId)) {
        const std::wstring name = mode != nullptr ? mode->GetManager()->GetOwnEntry().name : std::wstring();
        // Both password dialogs take their title from this one text, so the wrong-password dialog
        // names the user in the same words as the first request.
        const std::wstring title = KeyText(GetDialogStack(), "xmpp_users_not_associated_title");
        SetTextWithPlainValue("xmpp_users_not_associated_title", title, kUserNameMarker, name);
        SetTextWithPlainValue("xmpp_association_wrong_pwd_title", title, kUserNameMarker, name);
    }
    GuiDialog* dialog = OpenDialog(dialogId, 0, -1, false, true);
    // A reopened password dialog starts with an empty field, and "send" stays disabled until the
    // input event reports some text.
    if (dialog != nullptr && IsPasswordDialog(dialogId)) {
        if (auto* input = dynamic_cast<GuiText*>(dialog->FindElementById("input", false)))
            input->SetText(std::wstring(), false);
        dialog->SetButtonDisabled("send", true);
    }
}

// Runs every frame and is the one place that picks the explanation, so changes made by the server
// or by a button show up here without further calls.
void StateNotPaired::Update(double frameTime)
{
    // The question about the web page waits for its answer.
    if (FindDialog("xmpp_goto_url") != nullptr)
        return;
    XmppMode* mode = GetMode();
    if (mode != nullptr) {
        XmppManager* manager = mode->GetManager();
        // LOGIN_PAIRED alone isn't enough. If the link drops while the state still says paired,
        // this test fails and ChooseDialog returns "xmpp_no_connection" instead of the client
        // being opened.
        if (manager->GetLoginState() == XmppManager::LOGIN_PAIRED && XmppManager::IsGameUserLoggedIn() &&
            manager->IsLinkConnected() && manager->IsChatUserLoggedIn()) {
            mode->ShowClient();
            return;
        }
        const char* chosen = ChooseDialog(XmppManager::IsGameUserLoggedIn(), manager->IsLinkConnected(),
                                          manager->GetLoginState(), manager->IsChatUserLoggedIn());
        // Opens only a dialog that isn't already there. Reopening it each frame would empty the
        // password field while the player types.
        if (chosen != nullptr && FindDialog(chosen) == nullptr)
            OpenExplanation(chosen);
    }
    ModeStateBase::Update(frameTime);
}

void StateNotPaired::OnGuiEvent(GuiElement* element)
{
    XmppMode* mode = GetMode();
    const String& id = element->GetId();
    GuiDialog* dialog = EnclosingDialog(element);
    const String dialogId = dialog != nullptr ? dialog->GetId() : String();
    if (mode != nullptr && IsToggle(id)) {
        mode->ShowButton();
        return;
    }
    // The explanation is closed and just the button row kept. Update holds still while the
    // question is open; after "xmpp_no" closes it, the next update finds the explanation missing
    // and opens it again.
    if (mode != nullptr && dialogId == "xmpp_no_connection" && id == "website") {
        CloseDialogsNotIn({String("xmpp_button")});
        OpenDialog("xmpp_goto_url", 0, -1, false, true);
        return;
    }
    if (dialogId == "xmpp_goto_url" && id == "xmpp_no") {
        CloseDialogByName("xmpp_goto_url", -1);
        return;
    }
    if (dialogId == "xmpp_goto_url" && id == "xmpp_yes") {
        LeaveForWebsite();
        return;
    }
    if (mode != nullptr && dialog != nullptr && IsPasswordDialog(dialogId) && id == "send") {
        SendPassword(dialog);
        return;
    }
    // Moves the login state back, so that the next update chooses the password dialog again, as
    // long as users and link are still there.
    if (mode != nullptr && dialogId == "xmpp_association_failed" && id == "okay") {
        mode->GetManager()->SetLoginState(XmppManager::LOGIN_NOT_ASSOCIATED);
        return;
    }
    if (dialog != nullptr && IsPasswordDialog(dialogId) && id == "input") {
        auto* input = dynamic_cast<GuiText*>(element);
        dialog->SetButtonDisabled("send", input == nullptr || input->GetText().empty());
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

// Ends the program whether or not a link was accepted; the link is only stored here, and has to be
// stored before Shutdown is called.
void StateNotPaired::LeaveForWebsite()
{
    std::wstring link;
    if (GuiStack* stack = GetDialogStack())
        stack->GetText(link, "xmpp_url");
    System* system = GetSystem();
    if (system == nullptr)
        return;
    std::string ascii;
    bool plain = true;
    // Any space, control character or character beyond ASCII makes the link unfit: "a b" clears
    // the flag at the space, and later characters can't set it again. The lower bound also covers
    // platforms where wchar_t is signed.
    for (wchar_t c : link) {
        plain = plain && c > 0x20 && c < 0x7f;
        ascii.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
    }
    // The shell opens the link after the program: only a web address may be it.
    if (plain && UrlOpener::IsOpenable(ascii))
        system->SetExitLink(ascii.c_str());
    else if (!link.empty())
        LogWarning("Xmpp::StateNotPaired: the chat program's link is no web address; it is not opened");
    system->Shutdown(0, "Xmpp Website");
}

// Needs a typed password and the overlay, else nothing is sent. The answer isn't awaited here: it
// arrives as a new login state, which Update turns into a dialog.
void StateNotPaired::SendPassword(GuiDialog* dialog)
{
    auto* input = dynamic_cast<GuiText*>(dialog->FindElementById("input", false));
    XmppMode* mode = GetMode();
    if (input == nullptr || input->GetText().empty() || mode == nullptr)
        return;
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
    const std::wstring nickname = profile != nullptr ? profile->GetNickname() : std::wstring();
    const std::wstring gamePassword =
        profile != nullptr ? WideFromUtf8(profile->GetPassword().GetText()) : std::wstring();
    // The typed password leaves only in the servers' encrypted form.
    const String encoded = application != nullptr ? application->EncodePassword(input->GetText()) : String();
    mode->GetManager()->SendAssociate(nickname, XmppManager::GameId(), XmppManager::EditionName(), gamePassword,
                                      WideFromUtf8(encoded.GetText()));
    // Clears the typed password once it has been handed over, and blocks "send" so a second click
    // can't repeat the request with an empty field.
    input->SetText(std::wstring(), false);
    dialog->SetButtonDisabled("send", true);
}

// ---- Add friend

XmppMode* StateAddFriend::GetMode() const { return ExpandedOwner(mStateManager); }

// Has to be called before the state is activated, since activation reads the name and deactivation
// wipes it.
void StateAddFriend::SetUserName(const std::wstring& name)
{
    mUserName = name;
    mChatUserId.clear();
}

// An unpaired account is sent to the explanation. A name missing from the roster starts a search
// behind a waiting dialog, which OnSearchResult later replaces; a known contact gets a notice at
// once and no search.
void StateAddFriend::OnActivation(StateMachineState* previous)
{
    if (mUserName.empty()) {
        LogError("Xmpp::StateAddFriend::OnActivation: user name empty");
        return;
    }
    ModeStateBase::OnActivation(previous);
    mChatUserId.clear();
    XmppMode* mode = GetMode();
    if (mode == nullptr)
        return;
    XmppManager* manager = mode->GetManager();
    if (manager->GetLoginState() != XmppManager::LOGIN_PAIRED) {
        mode->ShowNotPaired();
        return;
    }
    GuiDialog* button = OpenDialog("xmpp_button", 0, -1, false, true);
    ShowExpandedElement(button, "newmsg", manager->HasUnread());
    ShowExpandedElement(button, "toggle_client_nc", false);
    if (manager->FindRosterEntryByName(mUserName) == nullptr) {
        OpenDialog("xmpp_processing", -1, -1, false, true);
        manager->SendSearchInGame(mUserName);
        return;
    }
    SetTextWithPlainValue("xmpp_add_existing_friend_text", KeyText(GetDialogStack(), "xmpp_add_existing_friend_text"),
                          kUserNameMarker, mUserName);
    OpenDialog("xmpp_add_existing_friend", -1, -1, false, true);
}

// With the name gone, a search result that arrives late is ignored by OnSearchResult, and the next
// activation needs a new name.
void StateAddFriend::OnDeactivation(StateMachineState* next)
{
    mUserName.clear();
    mChatUserId.clear();
    ModeStateBase::OnDeactivation(next);
}

void StateAddFriend::OnGuiEvent(GuiElement* element)
{
    XmppMode* mode = GetMode();
    const String& id = element->GetId();
    // Every answer ends in the collapsed button. The request has to go out before ShowButton,
    // because leaving this state clears both the name and the chat user id that the request needs.
    if (mode != nullptr && (IsToggle(id) || id == "xmpp_no" || id == "okay" || id == "xmpp_yes")) {
        if (id == "xmpp_yes" && !mChatUserId.empty())
            mode->GetManager()->SendAdd(mChatUserId);
        else if (id == "xmpp_yes")
            PokePlayer();
        mode->ShowButton();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

void StateAddFriend::PokePlayer()
{
    // A player without a chat account hears of the chat through the game server.
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    auto* common = application != nullptr ? dynamic_cast<CommonModeBase*>(application->GetCommonMode()) : nullptr;
    if (common == nullptr || mUserName.empty())
        return;
    std::wstring text;
    if (GuiStack* stack = GetDialogStack())
        stack->GetTextOrKey(text, "xmpp_poke_msg");
    common->SendGameMessage(mUserName, text);
}

// Takes the first entry that holds the exact player name under this game's key. A match leads to
// the question about adding, none to the question about notifying the player, and mChatUserId
// remembers which for the answer.
void StateAddFriend::OnSearchResult(const std::vector<XmppRosterEntry>& entries)
{
    XmppMode* mode = GetMode();
    if (mode == nullptr || mUserName.empty() || !mode->IsActiveType(StateAddFriend::TYPE))
        return;
    CloseDialogsNotIn({String("xmpp_button")});
    // The stored keys are lower case, so this game's key must be too.
    const String gameKey = mode->GetManager()->GetGameKey();
    mChatUserId.clear();
    for (const XmppRosterEntry& entry : entries) {
        // Names and keys are parallel lists, so a name counts only with the key at the same index.
        // The shorter list sets the limit: with two names and one key, only index 0 is compared.
        for (size_t i = 0; i < entry.userNames.size() && i < entry.platformKeys.size(); ++i) {
            if (entry.userNames[i] == mUserName && entry.platformKeys[i] == gameKey) {
                mChatUserId = entry.id;
                break;
            }
        }
        if (!mChatUserId.empty())
            break;
    }
    const char* question = mChatUserId.empty() ? "xmpp_confirm_poke_user" : "xmpp_confirm_add_user";
    // The text key follows from the dialog id: "xmpp_confirm_add_user" gives
    // "xmpp_confirm_add_user_text". Both questions thus need a text named this way.
    const String textKey = String(question) + "_text";
    SetTextWithPlainValue(textKey, KeyText(GetDialogStack(), textKey.GetText()), kUserNameMarker, mUserName);
    OpenDialog(question, -1, -1, false, true);
}

} // namespace Xmpp
} // namespace Ro3
