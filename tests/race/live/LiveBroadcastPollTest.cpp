/*
 * Checks the editor's regular request for new race data of the broadcasts it follows. Update
 * counts down and returns a batch when a poll is due, the test parses an answer into that batch,
 * and HandleAnswer adds the data blocks to the records that a lookup function returns. Until
 * HandleAnswer has run no further poll is made, and it also restarts the 2 s countdown. A separate
 * batch, made by CreateLeaveBatch, ends the following.
 */
#include "race/live/LiveBroadcastPoll.h"

#include "core/objects/Ptr.h"
#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "race/base/RaceModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"
#include "race/records/RaceData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LiveBroadcastPollTestLocal {

using namespace Ro3;

// Takes an index because a leave batch carries several commands, while a poll carries one.
std::string RequestOf(const CommandBatch& batch, int32_t index)
{
    std::vector<uint8_t> bytes;
    batch.GetCommand(index)->GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The protocol the commands build their packets with.
class LiveBroadcastPoll_ : public ::testing::Test {
protected:
    Ro3ModeStatesTest::Scope scope {"<gui/>"};
};

void AnswerWith(CommandBatch& batch, const std::string& text)
{
    batch.ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// The first poll comes only after a full interval: 1.5 s is too early and the further 0.5 s
// completes the 2 s.
TEST_F(LiveBroadcastPoll_, PollsOnceEveryTwoSecondsAndWaitsForTheAnswer)
{
    LiveBroadcastPoll poll;
    EXPECT_EQ(poll.Update(1.5, false, nullptr, L"ed", 42), nullptr);
    std::unique_ptr<CommandBatch> batch = poll.Update(0.5, false, nullptr, L"ed", 42);
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->GetCount(), 1);
    EXPECT_EQ(RequestOf(*batch, 0), "command=tvgetnewdata&editornick=ed&timestamp=42");
    // No second poll while the first is unanswered, however long it takes.
    EXPECT_EQ(poll.Update(10.0, false, nullptr, L"ed", 42), nullptr);
    AnswerWith(*batch, "tvgetnewdata;0\n");
    LogCapture quiet;
    // No lookup function is needed here, since the answer carries no data blocks to find a record
    // for.
    poll.HandleAnswer(batch.get(), 0, nullptr);
    EXPECT_EQ(poll.GetCountdown(), 2.0);
    EXPECT_EQ(poll.Update(1.0, false, nullptr, L"ed", 42), nullptr);
    EXPECT_NE(poll.Update(1.0, false, nullptr, L"ed", 42), nullptr);
}

TEST_F(LiveBroadcastPoll_, AnEndedReplayDoesNotPoll)
{
    LiveBroadcastPoll poll;
    // Three seconds exceed the interval, so only the ended flag can hold the poll back.
    EXPECT_EQ(poll.Update(3.0, true, nullptr, L"ed", 42), nullptr);
}

// A block gives user id, timestamp, first frame, frame count and data. For user 7, 200 frames from
// 0 and 150 from 200 make 350. The block of user 9 between them finds no record, is logged and
// does not stop the one after it.
TEST_F(LiveBroadcastPoll_, BlocksGrowTheirRacersRecordsUntilTheFinish)
{
    Ptr<RaceData> rival(new RaceData());
    rival->SetDataType(RaceData::LIVE_OPPONENT);
    auto find = [&rival](int32_t userId, int64_t) -> RaceData* { return userId == 7 ? rival.Get() : nullptr; };
    LiveBroadcastPoll poll;
    std::unique_ptr<CommandBatch> batch = poll.Update(2.0, false, nullptr, L"ed", 42);
    ASSERT_NE(batch, nullptr);
    AnswerWith(*batch, "tvgetnewdata;0;(7,42,0,200,x);(9,42,0,50,x);(7,42,200,150,x)\n");
    LogCapture log;
    EXPECT_FALSE(poll.HandleAnswer(batch.get(), 0, find));
    EXPECT_EQ(rival->GetAvailableFrames(), 350);
    EXPECT_TRUE(log.Contains("got 3 broadcast data blocks"));
    EXPECT_TRUE(log.Contains("StateRaceLiveReplay::HandleEvent() bad racedata for userid 9"));
    // The closing block: the run finished after its 350 frames.
    batch = poll.Update(2.0, false, nullptr, L"ed", 42);
    ASSERT_NE(batch, nullptr);
    AnswerWith(*batch, "tvgetnewdata;0;(7,42,350,0,0)\n");
    poll.HandleAnswer(batch.get(), 0, find);
    // A block with no frames at frame 350 closes the run, and the final time follows from the
    // frame count: 350 * 10 = 3500.
    EXPECT_EQ(rival->GetFinalTime(), 3500);
    EXPECT_EQ(rival->GetFinishState(), 0);
}

TEST_F(LiveBroadcastPoll_, FailedAnswersAreIgnoredAndTheNextPollFollows)
{
    Ptr<RaceData> rival(new RaceData());
    // Returns the record for any user, so zero frames at the end means that the block was not
    // applied, not that its racer was unknown.
    auto find = [&rival](int32_t, int64_t) -> RaceData* { return rival.Get(); };
    // Error 0 goes with an answer whose own status is 3. Error 5 goes with a well-formed block of
    // 100 frames that must be dropped because the session failed.
    for (int32_t error : {0, 5}) {
        LiveBroadcastPoll poll;
        std::unique_ptr<CommandBatch> batch = poll.Update(2.0, false, nullptr, L"ed", 42);
        ASSERT_NE(batch, nullptr);
        AnswerWith(*batch, error != 0 ? "tvgetnewdata;0;(1,42,0,100,x)\n" : "tvgetnewdata;3;failed\n");
        LogCapture quiet;
        EXPECT_FALSE(poll.HandleAnswer(batch.get(), error, find));
        EXPECT_EQ(rival->GetAvailableFrames(), 0) << error;
        EXPECT_EQ(poll.GetCountdown(), 2.0);
    }
}

// Two followed broadcasts give two release commands in list order and then the stop command, three
// in all. The list is emptied by the call, so the ids must be read from it before.
TEST_F(LiveBroadcastPoll_, LeavingReleasesEveryFollowedBroadcastThenStopsTheEditor)
{
    std::vector<LiveBroadcastPoll::Followed> followed(2);
    followed[0].userId = 7;
    followed[0].userTimestamp = 1000;
    followed[1].userId = 9;
    followed[1].userTimestamp = 2000;
    std::unique_ptr<CommandBatch> batch = LiveBroadcastPoll::CreateLeaveBatch(followed, nullptr, L"ed", 42);
    EXPECT_TRUE(followed.empty());
    ASSERT_EQ(batch->GetCount(), 3);
    EXPECT_EQ(RequestOf(*batch, 0),
              "command=tvunacquireconnection&timestamp=42&editornick=ed&userid=7&usertimestamp=1000");
    EXPECT_EQ(RequestOf(*batch, 1),
              "command=tvunacquireconnection&timestamp=42&editornick=ed&userid=9&usertimestamp=2000");
    EXPECT_EQ(RequestOf(*batch, 2), "command=tveditorstop&timestamp=42&editornick=ed");
    AnswerWith(*batch, "tvunacquireconnection;0\ntvunacquireconnection;0\ntveditorstop;0\n");
    LiveBroadcastPoll poll;
    LogCapture quiet;
    // The result is true for the answered stop command, where the polls above gave false. This
    // poll object never issued the batch, so the result depends on the commands in it.
    EXPECT_TRUE(poll.HandleAnswer(batch.get(), 0, nullptr));
}

} // namespace LiveBroadcastPollTestLocal
