#pragma once
// What the friend-match page reads of the chat program: whether the player is
// logged in to it, his own chat address, and the contacts with their address,
// user name for this game, friendship state, availability and status.
#include <cstddef>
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

// The running chat manager's roster. A developer run may name its friends on
// the command line instead ("-friendroster ann,ted": each a friend,
// available, addressed and named for the game by that nick, the player's own
// address his nickname), so that games without a chat program set up friend
// matches; the named friends stand in for the chat's roster even while the
// chat overlay runs. Without either: logged out and empty.
class ChatFriendRoster : public FriendRoster {
public:
    int32_t GetLoginState() const override;
    std::wstring GetOwnAddress() const override;
    std::vector<FriendRosterEntry> GetEntries() const override;

    // The entries of a "-friendroster" value: comma-separated nicks, blanks
    // around them dropped, empty and repeated ones skipped, at most
    // kMaxDeveloperFriends; every entry a friend (state 4), available, status 1.
    static constexpr size_t kMaxDeveloperFriends = 64;
    static std::vector<FriendRosterEntry> ParseDeveloperRoster(const std::wstring& text);

private:
    // Whether this is a developer run given "-friendroster", and its value.
    static bool GetDeveloperRoster(std::wstring& text);
};

} // namespace Ro3
