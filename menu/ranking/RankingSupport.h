#pragma once
// What the ranking, player-statistics and friend-match pages share: the active
// profile, whether the protocol reports a logged-in player, element ids with a
// row number after a fixed beginning ("stats#" is "stats" and digits), and the
// menu's started tournaments.
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class GuiElement;
class MenuModeBase;
class Profile;
class StartedTournament;

namespace Menu {

// The active profile of the running application, or null.
Profile* RankingActiveProfile();
// Whether the application's protocol reports a logged-in player.
bool RankingProtocolLoggedIn();
// Whether the element's id is the text (letter case ignored).
bool RankingElementIs(const GuiElement* element, const char* id);
// Whether the id is the prefix (letter case ignored) followed by one or more
// decimal digits; the number goes to row (clamped to the 32-bit range).
bool RankingNumberedId(const String& id, const char* prefix, int32_t& row);
// The menu's started tournaments; an empty list without a menu.
const std::vector<Ptr<StartedTournament>>& RankingStartedList(MenuModeBase* menu);
// The started tournament at the index, clamped into the list; null when the
// list is empty.
StartedTournament* RankingStartedAt(MenuModeBase* menu, int32_t index);

} // namespace Menu
} // namespace Ro3
