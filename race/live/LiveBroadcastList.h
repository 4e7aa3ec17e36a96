#pragma once
// The broadcasts an editor can follow, asked of the server ("tvgetbroadcasts")
// while the online start menu is shown: at once, then 2 s after each answer,
// never two at once. An answer gives the broadcasts of the race's track and
// weather that are not followed yet, as many as fit beside the followed ones.
#include "race/live/LiveBroadcastPoll.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class CommandBatch;
class StateMachineState;

class LiveBroadcastList {
public:
    static constexpr double kListSeconds = 2.0;
    // Broadcasts followed at most at a time.
    static constexpr size_t kMostFollowed = 10;

    // The next listing goes out with the next update.
    void Reset();
    // Counts the frame time down; in the frame in which the countdown runs
    // out, and unless an answer is awaited, the listing's batch, else null.
    std::unique_ptr<CommandBatch> Update(double frameTime, StateMachineState* owner, const std::wstring& editorNick,
                                         int32_t trackId, int32_t weatherId);
    // The listing could not go out: the next one follows 2 s later.
    void OnSendFailed();
    bool IsWaiting() const { return mWaiting; }

    // Whether the batch is a listing (its first command).
    static bool IsListing(CommandBatch* batch);
    // The answer to a listing: the next one 2 s later. The listed broadcasts
    // of this track and weather whose user is not followed yet, in the
    // answer's order and each user once, as many as fit beside the followed
    // ones; none after an error or a failed batch.
    std::vector<LiveBroadcastPoll::Followed> HandleAnswer(CommandBatch* batch, int32_t errorCode,
                                                          const std::vector<LiveBroadcastPoll::Followed>& followed,
                                                          int32_t trackId, int32_t weatherId);

private:
    double mCountdown = 0.0;
    bool mWaiting = false;
};

} // namespace Ro3
