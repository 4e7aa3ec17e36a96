#pragma once
// What the online start menu hands the broadcasts it found to: the online
// race mode, which keeps the followed broadcasts and races a live record of
// each followed player beside the others.
#include "race/live/LiveBroadcastPoll.h"

#include <vector>

namespace Ro3 {

class LiveBroadcastFollower {
public:
    virtual ~LiveBroadcastFollower() = default;
    virtual std::vector<LiveBroadcastPoll::Followed>& GetFollowedBroadcasts() = 0;
    // The broadcast joins the followed ones and a live record of its player
    // joins the ghosts; false when it is refused (see the mode).
    virtual bool FollowBroadcast(const LiveBroadcastPoll::Followed& entry) = 0;
};

} // namespace Ro3
