#include "chat/gui/XmppExpandedStates.h"

#include "app/modes/StateManager.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"
#include "gui/elements/GuiElement.h"
#include "media/input/KeyEvent.h"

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

// ---- Not paired

XmppMode* StateNotPaired::GetMode() const { return ExpandedOwner(mStateManager); }

void StateNotPaired::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    OpenMainDialog("xmpp_notpaired", -1, -1, true);
}

void StateNotPaired::Update(double frameTime)
{
    XmppMode* mode = GetMode();
    if (mode != nullptr && mode->GetManager()->GetLoginState() == XmppManager::LOGIN_PAIRED) {
        mode->ShowClient();
        return;
    }
    ModeStateBase::Update(frameTime);
}

void StateNotPaired::OnGuiEvent(GuiElement* element)
{
    if (IsToggle(element->GetId())) {
        if (XmppMode* mode = GetMode()) {
            mode->ShowButton();
            return;
        }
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
    ModeStateBase::OnActivation(previous);
    OpenMainDialog("xmpp_addfriend", -1, -1, true);
    if (XmppMode* mode = GetMode())
        mode->GetManager()->SendSearchInGame(mUserName);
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
    if (mode == nullptr)
        return;
    for (const XmppRosterEntry& entry : entries) {
        const std::wstring* name = mode->GetManager()->GetRosterNameForGame(entry, String());
        if (name != nullptr && *name == mUserName) {
            mChatUserId = entry.id;
            return;
        }
    }
}

} // namespace Xmpp
} // namespace Ro3
