#pragma once
// One contact of the chat program's roster as the game keeps it, and one line
// of its conversation. Entries are plain copyable records: the manager copies
// received lists into its roster and swaps whole entries when it sorts.
#include "chat/XmppImgCell.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

// One chat line: received from the contact (flag 1) or sent by the player (0).
struct ChatStringPair {
    uint8_t received = 0;
    std::wstring time;
    std::wstring text;
};

struct XmppRosterEntry {
    // Subscription states the chat program reports.
    enum Subscription : int32_t {
        ASKS_FRIENDSHIP = 0,
        FRIENDSHIP_REQUESTED = 1,
        DECLINED = 2,
        REMOVED = 3,
        FRIENDS = 4,
        NO_FRIENDSHIP = 5
    };

    std::wstring id;
    std::wstring name;
    int32_t subscription = NO_FRIENDSHIP;
    // 0 offline, 1 online, 2 away.
    int32_t presence = 0;
    std::wstring statusText;
    uint8_t chatOpen = 0;
    uint8_t selected = 0;
    std::vector<ChatStringPair> chatLines;
    uint8_t unread = 0;
    std::wstring inputText;
    // The contact's picture in the shared user picture (no cell until one
    // arrives); its alpha factor fades offline contacts and strangers.
    XmppImgCell picture;
    // The chat program sends the game the contact plays now as the first
    // extra number (see activeGame); both numbers are kept as they came.
    int32_t extraNumber1 = 0;
    int32_t extraNumber2 = 0;
    std::wstring extraText;
    // "<platform>_<lower-case account id>", with the user name of the same position.
    std::vector<String> platformKeys;
    std::vector<std::wstring> userNames;
    // Position in platformKeys of the account the contact plays in now, -1
    // for none; never outside platformKeys.
    int32_t activeGame = -1;
};

} // namespace Ro3
