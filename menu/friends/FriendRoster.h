#pragma once
// What the friend-match page reads of the chat program: whether the player is
// logged in to it, his own chat address, and the contacts with their address,
// user name for this game, friendship state, availability and status.
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

struct FriendRosterEntry {
    std::wstring address;
    // The contact's user name for this game; empty when he has none.
    std::wstring gameName;
    // 4 for a friend.
    int32_t state = 0;
    bool available = false;
    int32_t status = 0;
};

class FriendRoster {
public:
    // The chat login state that means logged in.
    static constexpr int32_t kLoggedIn = 6;

    virtual ~FriendRoster() = default;
    virtual int32_t GetLoginState() const = 0;
    virtual std::wstring GetOwnAddress() const = 0;
    virtual std::vector<FriendRosterEntry> GetEntries() const = 0;
};

// The running chat manager's roster; logged out and empty without a chat.
class ChatFriendRoster : public FriendRoster {
public:
    int32_t GetLoginState() const override;
    std::wstring GetOwnAddress() const override;
    std::vector<FriendRosterEntry> GetEntries() const override;
};

} // namespace Ro3
