#pragma once
// The live view's share of a broadcast client's replay: every 2 seconds (and
// only once the previous answer is in) it asks the server for the followed
// broadcasts' new key-event blocks ("tvgetnewdata") and hands each block to
// the record of the racer whose user id it carries; leaving releases the
// followed broadcasts and stops the editor in one batch.
#include "core/text/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class CommandBatch;
class RaceData;
class StateMachineState;

class LiveBroadcastPoll {
public:
    static constexpr double kPollSeconds = 2.0;
    // The length of a physics step the blocks' frames count in.
    static constexpr double kStepSeconds = 0.01;

    // A broadcast the editor follows: whose (user id, nick), which (the
    // broadcaster's time stamp), on which track and weather, the player's
    // look as sent and the server game it races for.
    struct Followed {
        int32_t userId = 0;
        int64_t userTimestamp = 0;
        std::wstring nick;
        int32_t trackId = 0;
        int32_t weatherId = 0;
        String appearance;
        int32_t credit = 0;
    };
    // The racer record of a user's broadcast (user id and the broadcast's
    // time stamp); null when no racer replays that broadcast.
    using RecordFinder = std::function<RaceData*(int32_t userId, int64_t userTimestamp)>;

    // The next poll 2 s from now.
    void Reset() { mCountdown = kPollSeconds; }
    double GetCountdown() const { return mCountdown; }

    // Counts the frame time down; in the frame in which the countdown runs
    // out (unless the replay has ended) the poll's batch, else null. No
    // further poll follows until an answer came in.
    std::unique_ptr<CommandBatch> Update(double frameTime, bool ended, StateMachineState* owner,
                                         const std::wstring& editorNick, int64_t broadcastId);

    // An answer to a poll or to the leave batch: the next poll 2 s later; with
    // an error or a failed batch nothing else. Each block goes to its racer's
    // record (blocks of unknown users are logged and dropped). Whether the
    // batch held "tveditorstop" (the editor has stopped).
    bool HandleAnswer(CommandBatch* batch, int32_t errorCode, const RecordFinder& findRecord);

    // One "tvunacquireconnection" per followed broadcast, in order, then
    // "tveditorstop"; the followed list is emptied.
    static std::unique_ptr<CommandBatch> CreateLeaveBatch(std::vector<Followed>& followed, StateMachineState* owner,
                                                          const std::wstring& editorNick, int64_t broadcastId);

private:
    double mCountdown = kPollSeconds;
};

} // namespace Ro3
