#pragma once
// The result of a friend match, a quick match or a private tournament while
// the other's run is not in yet: the first to finish sees a ranking of
// himself alone. Every 2 s (and only once the previous answer is in) the
// result asks the server for the race's ranking again ("getranking" of the
// match, "getprivatetournament" of the private tournament) until it holds
// a run of another player; the rows it brings replace the shown ones.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/records/GhostRankInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ro3 {

class CommandBatch;
class StateMachineState;

class LiveRankingWait {
public:
    static constexpr double kPollSeconds = 2.0;
    // Rows the match's ranking is asked for.
    static constexpr int32_t kRankingRows = 10;

    // Whether the rows hold no run of a player other than the nick.
    static bool LacksOthers(const Array<Ptr<GhostRankInfo>>& rows, const std::wstring& nick);

    // Waits for the race's other runs: raceType 1 (friend and quick matches,
    // ranked under the match's id) or 8 (a private tournament) with the race's
    // id; any other race waits for nothing. The shown rows decide whether
    // anything is missing; the first ask goes 2 s from now.
    void Start(int32_t raceType, int32_t raceId, const Array<Ptr<GhostRankInfo>>& shown, const std::wstring& nick);
    void Stop() { mWaiting = false; }
    bool IsWaiting() const { return mWaiting; }

    // Counts the frame time down; in the frame in which it runs out the ask's
    // batch, else null. No further ask until the answer came in.
    std::unique_ptr<CommandBatch> Update(double frameTime, StateMachineState* owner);

    // An answered batch: true when it was this wait's ask and brought rows
    // (then in GetRows/GetNeighbours); the next ask 2 s later while the rows
    // still lack another player's run.
    bool HandleAnswer(CommandBatch* batch, int32_t errorCode);

    bool HasRows() const { return mHasRows; }
    const Array<Ptr<GhostRankInfo>>& GetRows() const { return mRows; }
    const Array<Ptr<GhostRankInfo>>& GetNeighbours() const { return mNeighbours; }

private:
    bool mWaiting = false;
    bool mAsking = false;
    bool mHasRows = false;
    int32_t mRaceType = 0;
    int32_t mRaceId = 0;
    double mCountdown = kPollSeconds;
    std::wstring mNick;
    Array<Ptr<GhostRankInfo>> mRows;
    Array<Ptr<GhostRankInfo>> mNeighbours;
};

} // namespace Ro3
