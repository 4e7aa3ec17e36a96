#pragma once
// Friend-match invitations, answers and starts reach a game over HTTP only on
// the answer to one of its own requests (net/protocol/SessionPushes). A player
// who waits in the menu sends nothing, so he would never learn that a friend
// invited him, accepted or started the match. The menu mode therefore asks
// for its pushes now and then with a batch that holds nothing but the
// session's authorization: every kPendingSeconds while a match is pending
// (the common mode is busy: a match reserved or an invitation shown), every
// kIdleSeconds while the player only has friends online who might invite him,
// and never without a friend roster, while logged out, or while another
// request is on its way (a new request would cancel the poll and lose the
// pushes its answer carried).
#include <cstdint>

namespace Ro3 {
namespace Menu {

class FriendMatchPoll {
public:
    // As often as the live replay polls its broadcasts.
    static constexpr double kPendingSeconds = 2.0;
    static constexpr double kIdleSeconds = 5.0;

    virtual ~FriendMatchPoll() = default;
    // Counts the frame's time; sends one poll once the interval that applies
    // has passed and the poll can go. True when it sent one.
    bool Update(double frameTime);
    double GetWaited() const { return mWaited; }

protected:
    // Whether the player has a friend roster (the chat's or a developer's).
    virtual bool HasFriendsOnline() const;
    // Whether a friend match is pending: the common mode is busy.
    virtual bool IsMatchPending() const;
    // Logged in to the game server over HTTP with nothing on its way.
    virtual bool CanSend() const;
    // One batch of the authorization alone; false when it could not go.
    virtual bool Send();

private:
    double mWaited = 0.0;
};

} // namespace Menu
} // namespace Ro3
