/*
 * Gives the menu pages null-tolerant access to the active profile, the login state and the started
 * tournaments, and decodes element ids. The lookups go from the application, system or menu object
 * down and yield null, false or an empty list where a link is absent, so pages test only the
 * result.
 */
#include "menu/ranking/RankingSupport.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "gui/elements/GuiElement.h"
#include "menu/MenuModeBase.h"
#include "menu/ranking/StartedTournament.h"
#include "net/protocol/Protocol.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {
namespace Menu {

Profile* RankingActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

bool RankingProtocolLoggedIn()
{
    System* system = GetSystem();
    auto* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
    return protocol != nullptr && protocol->IsLoggedIn();
}

bool RankingElementIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId().EqualsNoCase(String(id));
}

bool RankingNumberedId(const String& id, const char* prefix, int32_t& row)
{
    const int32_t prefixLength = static_cast<int32_t>(std::strlen(prefix));
    if (id.GetLength() <= prefixLength || !id.BeginsWithNoCase(String(prefix)))
        return false;
    int64_t value = 0;
    for (int32_t i = prefixLength; i < id.GetLength(); ++i) {
        const char digit = id.GetText()[i];
        if (digit < '0' || digit > '9')
            return false;
        // Stops growing once past the 32-bit range, so a long digit string can't overflow the
        // 64-bit value: 9999999999 is kept and further digits are only checked.
        if (value <= INT32_MAX)
            value = value * 10 + (digit - '0');
    }
    row = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    return true;
}

const std::vector<Ptr<StartedTournament>>& RankingStartedList(MenuModeBase* menu)
{
    // Static, so the returned reference stays valid after the call.
    static const std::vector<Ptr<StartedTournament>> none;
    return menu != nullptr ? menu->GetMatchTable() : none;
}

StartedTournament* RankingStartedAt(MenuModeBase* menu, int32_t index)
{
    const std::vector<Ptr<StartedTournament>>& list = RankingStartedList(menu);
    if (list.empty())
        return nullptr;
    // Taken after the empty test, since clamp needs last to be at least 0.
    const int32_t last = static_cast<int32_t>(list.size()) - 1;
    return list[static_cast<size_t>(std::clamp(index, 0, last))].Get();
}

} // namespace Menu
} // namespace Ro3
