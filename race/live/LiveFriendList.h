#pragma once
// What the friend search hands its result to: the online race mode, which
// passes an added or removed friend on to its start menu's friend list.
#include <string>

namespace Ro3 {

class GhostRankInfo;

class LiveFriendList {
public:
    virtual ~LiveFriendList() = default;
    // A player was added as friend (its row: nick, and the time the search gave).
    virtual void AddStartMenuFriend(GhostRankInfo* row) = 0;
    // The friend of that nick was removed.
    virtual void RemoveStartMenuFriend(const std::wstring& nick) = 0;
};

} // namespace Ro3
