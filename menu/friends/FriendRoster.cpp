#include "menu/friends/FriendRoster.h"

#include "app/application/Application.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"
#include "core/text/TextConversion.h"
#include "profile/store/Profile.h"

#include <algorithm>

namespace Ro3 {

namespace {

XmppManager* RunningChatManager()
{
    Application* application = GetSystemApplication();
    auto* mode = dynamic_cast<XmppMode*>(application != nullptr ? application->GetXmppMode() : nullptr);
    return mode != nullptr ? mode->GetManager() : nullptr;
}

bool IsRosterBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

} // namespace

std::vector<FriendRosterEntry> ChatFriendRoster::ParseDeveloperRoster(const std::wstring& text)
{
    std::vector<FriendRosterEntry> entries;
    size_t start = 0;
    while (start <= text.size() && entries.size() < kMaxDeveloperFriends) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos)
            end = text.size();
        size_t first = start;
        size_t last = end;
        while (first < last && IsRosterBlank(text[first]))
            ++first;
        while (last > first && IsRosterBlank(text[last - 1]))
            --last;
        const std::wstring nick = text.substr(first, last - first);
        const bool known = std::any_of(entries.begin(), entries.end(),
                                       [&nick](const FriendRosterEntry& entry) { return entry.address == nick; });
        if (!nick.empty() && !known) {
            FriendRosterEntry entry;
            entry.address = nick;
            entry.gameName = nick;
            entry.state = 4;
            entry.available = true;
            entry.status = 1;
            entries.push_back(entry);
        }
        start = end + 1;
    }
    return entries;
}

bool ChatFriendRoster::GetDeveloperRoster(std::wstring& text)
{
    Application* application = GetSystemApplication();
    System* system = GetSystem();
    CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr;
    String value;
    if (application == nullptr || !application->IsDeveloper() || options == nullptr ||
        options->GetString("friendroster", value) == 0)
        return false;
    text.clear();
    Utf8ToWide(text, value.GetText());
    return true;
}

int32_t ChatFriendRoster::GetLoginState() const
{
    std::wstring developer;
    if (GetDeveloperRoster(developer))
        return kLoggedIn;
    XmppManager* manager = RunningChatManager();
    return manager != nullptr ? manager->GetLoginState() : 0;
}

std::wstring ChatFriendRoster::GetOwnAddress() const
{
    std::wstring developer;
    if (GetDeveloperRoster(developer)) {
        Application* application = GetSystemApplication();
        auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
        return profile != nullptr ? profile->GetNickname() : std::wstring();
    }
    XmppManager* manager = RunningChatManager();
    return manager != nullptr ? manager->GetOwnEntry().id : std::wstring();
}

std::vector<FriendRosterEntry> ChatFriendRoster::GetEntries() const
{
    std::vector<FriendRosterEntry> entries;
    std::wstring developer;
    if (GetDeveloperRoster(developer))
        return ParseDeveloperRoster(developer);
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
