#include "menu/friends/FriendRoster.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"

namespace Ro3 {

namespace {

XmppManager* RunningChatManager()
{
    Application* application = GetSystemApplication();
    auto* mode = dynamic_cast<XmppMode*>(application != nullptr ? application->GetXmppMode() : nullptr);
    return mode != nullptr ? mode->GetManager() : nullptr;
}

} // namespace

int32_t ChatFriendRoster::GetLoginState() const
{
    XmppManager* manager = RunningChatManager();
    return manager != nullptr ? manager->GetLoginState() : 0;
}

std::wstring ChatFriendRoster::GetOwnAddress() const
{
    XmppManager* manager = RunningChatManager();
    return manager != nullptr ? manager->GetOwnEntry().id : std::wstring();
}

std::vector<FriendRosterEntry> ChatFriendRoster::GetEntries() const
{
    std::vector<FriendRosterEntry> entries;
    XmppManager* manager = RunningChatManager();
    if (manager == nullptr)
        return entries;
    for (const XmppRosterEntry& contact : manager->GetRoster()) {
        FriendRosterEntry entry;
        entry.address = contact.id;
        if (const std::wstring* name = manager->GetRosterNameForGame(contact, String()))
            entry.gameName = *name;
        entry.state = contact.subscription;
        entry.available = contact.presence != 0;
        entry.status = contact.presence;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace Ro3
