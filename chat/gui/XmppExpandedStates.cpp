#include "chat/gui/XmppExpandedStates.h"

#include "app/modes/StateManager.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"
#include "app/system/System.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "media/input/KeyEvent.h"

#include <cwchar>

namespace Ro3 {
namespace Xmpp {

RO3_IMPLEMENT_RTTI(StateClient, "Ro3.Xmpp::StateClient", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateNotPaired, "Ro3.Xmpp::StateNotPaired", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateAddFriend, "Ro3.Xmpp::StateAddFriend", ModeStateBase);

namespace {

XmppMode* ExpandedOwner(StateManager* manager)
{
    return manager != nullptr ? dynamic_cast<XmppMode*>(manager->GetOwner()) : nullptr;
}

bool IsToggle(const String& id) { return id == "toggle_client" || id == "toggle_client_nc"; }

} // namespace

// ---- Client

XmppMode* StateClient::GetMode() const { return ExpandedOwner(mStateManager); }

void StateClient::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    OpenMainDialog("xmpp_client", -1, -1, true);
}

void StateClient::Update(double frameTime)
{
    XmppMode* mode = GetMode();
    if (mode != nullptr && mode->GetManager()->GetLoginState() != XmppManager::LOGIN_PAIRED) {
        mode->ShowNotPaired();
        return;
    }
    ModeStateBase::Update(frameTime);
}

bool StateClient::HandleEvent(Event* event)
{
    auto* key = dynamic_cast<KeyEvent*>(event);
    if (key != nullptr && key->GetDevice() == 0 && key->GetKey() == XmppMode::kEscapeKey && !key->IsPressed()) {
        if (XmppMode* mode = GetMode()) {
            mode->ShowButton();
            return true;
        }
    }
    return ModeStateBase::HandleEvent(event);
}

void StateClient::OnGuiEvent(GuiElement* element)
{
    if (element->GetId() == "toggle_client") {
        if (XmppMode* mode = GetMode()) {
            mode->ShowButton();
            return;
        }
    }
    ModeStateBase::OnGuiEvent(element);
}

void StateClient::OpenChatById(const std::wstring& id)
{
    XmppMode* mode = GetMode();
    XmppRosterEntry* entry = mode != nullptr ? mode->GetManager()->FindRosterEntryById(id) : nullptr;
    if (entry == nullptr)
        return;
    mOpenChatId = id;
    entry->chatOpen = 1;
    entry->unread = 0;
    mode->GetManager()->ClearUnread();
}

std::wstring StateClient::ShortcutText(const std::vector<XmppMode::KeyRecord>& keys)
{
    if (keys.empty())
        return L"---";
    // Left and right Control, Shift and Alt read first, as people say them.
    auto isModifier = [](int32_t key) {
        return key == 29 || key == 42 || key == 54 || key == 56 || key == 157 || key == 184;
    };
    System* system = GetSystem();
    std::wstring text;
    for (const XmppMode::KeyRecord& record : keys) {
        const std::wstring name = system != nullptr ? system->GetKeyDisplayName(record.key) : std::wstring();
        if (text.empty())
            text = name;
        else if (isModifier(record.key))
            text = name + L"+" + text;
        else
            text += L"+" + name;
    }
    return text;
}

std::wstring StateClient::GroupRaceTimeText(const ChatRecord& record)
{
    DateTime end;
    end.SetTime(record.start.GetSeconds() + record.durationSeconds);
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"%02i.%02i. %02i:%02i - %02i:%02i", record.start.GetDay(),
                  record.start.GetMonth(), record.start.GetHour(), record.start.GetMinute(), end.GetHour(),
                  end.GetMinute());
    return text;
}

// ---- Not paired

namespace {

bool IsPasswordDialog(const String& id)
{
    return id == "xmpp_users_not_associated" || id == "xmpp_association_wrong_pwd";
}

void ReplaceUserName(std::wstring& text, const std::wstring& name)
{
    const std::wstring token = L"[username]";
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + name.size()))
        text.replace(at, token.size(), name);
}

GuiDialog* EnclosingDialog(GuiElement* element)
{
    for (GuiElement* parent = element->GetParent(); parent != nullptr; parent = parent->GetParent())
        if (auto* dialog = dynamic_cast<GuiDialog*>(parent))
            return dialog;
    return nullptr;
}

void ShowExpandedElement(GuiDialog* dialog, const char* id, bool shown)
{
    if (GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr)
        element->SetVisible(shown);
}

// The text of the key with every "[username]" replaced by the name.
std::wstring NamedText(GuiStack* stack, const char* key, const std::wstring& name)
{
    std::wstring text;
    if (stack != nullptr)
        stack->GetTextOrKey(text, key);
    ReplaceUserName(text, name);
    return text;
}

} // namespace

XmppMode* StateNotPaired::GetMode() const { return ExpandedOwner(mStateManager); }

void StateNotPaired::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (XmppMode* mode = GetMode())
        mode->GetManager()->ClearRoster();
}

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
        const std::wstring title = NamedText(GetDialogStack(), "xmpp_users_not_associated_title", name);
        SetText("xmpp_users_not_associated_title", title);
        SetText("xmpp_association_wrong_pwd_title", title);
    }
    GuiDialog* dialog = OpenDialog(dialogId, 0, -1, false, true);
    if (dialog != nullptr && IsPasswordDialog(dialogId)) {
        if (auto* input = dynamic_cast<GuiText*>(dialog->FindElementById("input", false)))
            input->SetText(std::wstring(), false);
        dialog->SetButtonDisabled("send", true);
    }
}

void StateNotPaired::Update(double frameTime)
{
    // The question about the web page waits for its answer.
    if (FindDialog("xmpp_goto_url") != nullptr)
        return;
    XmppMode* mode = GetMode();
    if (mode != nullptr) {
        XmppManager* manager = mode->GetManager();
        if (manager->GetLoginState() == XmppManager::LOGIN_PAIRED && XmppManager::IsGameUserLoggedIn() &&
            manager->IsLinkConnected() && manager->IsChatUserLoggedIn()) {
            mode->ShowClient();
            return;
        }
        const char* chosen = ChooseDialog(XmppManager::IsGameUserLoggedIn(), manager->IsLinkConnected(),
                                          manager->GetLoginState(), manager->IsChatUserLoggedIn());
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
    if (mode != nullptr && dialogId == "xmpp_no_connection" && id == "website") {
        CloseDialogsNotIn({String("xmpp_button")});
        OpenDialog("xmpp_goto_url", 0, -1, false, true);
        return;
    }
    if (dialogId == "xmpp_goto_url" && id == "xmpp_no") {
        CloseDialogByName("xmpp_goto_url", -1);
        return;
    }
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

// ---- Add friend

XmppMode* StateAddFriend::GetMode() const { return ExpandedOwner(mStateManager); }

void StateAddFriend::SetUserName(const std::wstring& name)
{
    mUserName = name;
    mChatUserId.clear();
}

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
    SetText("xmpp_add_existing_friend_text", NamedText(GetDialogStack(), "xmpp_add_existing_friend_text", mUserName));
    OpenDialog("xmpp_add_existing_friend", -1, -1, false, true);
}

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
    if (mode != nullptr && (IsToggle(id) || id == "xmpp_no" || id == "okay" || id == "xmpp_yes")) {
        if (id == "xmpp_yes" && !mChatUserId.empty())
            mode->GetManager()->SendAdd(mChatUserId);
        mode->ShowButton();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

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
    const String textKey = String(question) + "_text";
    SetText(textKey, NamedText(GetDialogStack(), textKey.GetText(), mUserName));
    OpenDialog(question, -1, -1, false, true);
}

} // namespace Xmpp
} // namespace Ro3
