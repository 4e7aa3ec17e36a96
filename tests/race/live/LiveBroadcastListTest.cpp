// The online start menu's listing of the broadcasts an editor can follow:
// when it asks, and which listed broadcasts it hands on.
#include "race/live/LiveBroadcastList.h"

#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LiveBroadcastListTestLocal {

using namespace Ro3;

// Reads command 0 only, which is enough because a listing batch is checked by its first request.
std::string ListRequestOf(const CommandBatch& batch)
{
    std::vector<uint8_t> bytes;
    batch.GetCommand(0)->GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Fills the batch's commands from the text. It has to run before HandleAnswer, which reads the
// parsed result from the batch.
void AnswerListing(CommandBatch& batch, const std::string& text)
{
    batch.ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// The nick is made from the id, so user 7 is "u7" here but "ann" in the listing. That the
// listing's entry is still skipped shows that users are matched by id, not by nick.
LiveBroadcastPoll::Followed FollowedUser(int32_t userId)
{
    LiveBroadcastPoll::Followed entry;
    entry.userId = userId;
    entry.nick = L"u" + std::to_wstring(userId);
    return entry;
}

class LiveBroadcastList_ : public ::testing::Test {
protected:
    // The protocol the commands build their packets with.
    Ro3ModeStatesTest::Scope scope {"<gui/>"};
    // Declared after the scope, so capturing starts once the protocol is set up and ends before it
    // is taken down.
    LogCapture quiet;
};

TEST_F(LiveBroadcastList_, AsksAtOnceThenTwoSecondsAfterEachAnswerNeverTwiceAtOnce)
{
    LiveBroadcastList list;
    std::unique_ptr<CommandBatch> batch = list.Update(0.0, nullptr, L"ed", 3, 1);
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(LiveBroadcastList::IsListing(batch.get()));
    EXPECT_EQ(ListRequestOf(*batch), "command=tvgetbroadcasts&editornick=ed&trackid=3&weatherid=1");
    EXPECT_EQ(list.Update(10.0, nullptr, L"ed", 3, 1), nullptr) << "the answer is awaited";
    AnswerListing(*batch, "tvgetbroadcasts;0;\n");
    // An empty listing hands nothing on, but it still ends the waiting and starts the 2 s pause.
    EXPECT_TRUE(list.HandleAnswer(batch.get(), 0, {}, 3, 1).empty());
    EXPECT_EQ(list.Update(1.5, nullptr, L"ed", 3, 1), nullptr);
    batch = list.Update(0.5, nullptr, L"ed", 3, 1);
    ASSERT_NE(batch, nullptr);
    // A listing that could not go out is asked again 2 s later.
    list.OnSendFailed();
    EXPECT_EQ(list.Update(1.0, nullptr, L"ed", 3, 1), nullptr);
    EXPECT_NE(list.Update(1.0, nullptr, L"ed", 3, 1), nullptr);
    // A failed answer hands nothing on and the next listing still comes.
    list.Reset();
    // The batch returned just before was never answered, yet this call asks at once: Reset clears
    // both the waiting and the pause.
    batch = list.Update(0.0, nullptr, L"ed", 3, 1);
    AnswerListing(*batch, "tvgetbroadcasts;0;(7,100,ann,3,1,5,QUJD)\n");
    // The text holds a usable entry for user 7 of the right race, so the empty result comes from
    // the session error 5 alone.
    EXPECT_TRUE(list.HandleAnswer(batch.get(), 5, {}, 3, 1).empty());
    EXPECT_NE(list.Update(2.0, nullptr, L"ed", 3, 1), nullptr);
    // Another command's batch is no listing.
    CommandBatch other;
    EXPECT_FALSE(LiveBroadcastList::IsListing(&other));
    EXPECT_FALSE(LiveBroadcastList::IsListing(nullptr));
}

// Each entry lists user id, timestamp, nick, track, weather, credit and appearance. In the fourth
// case user 7 is on track 4 and user 8 has weather 2, so only user 9 matches track 3 with weather
// 1.
TEST_F(LiveBroadcastList_, HandsOnTheNewBroadcastsOfTheRaceUpToTheMostFollowed)
{
    const struct {
        const char* answer;
        std::vector<int32_t> followed;
        std::vector<int32_t> found;
    } cases[] = {
        {"(7,100,ann,3,1,5,QUJD);(8,200,bob,3,1,6,QUJE)", {}, {7, 8}},
        // Users followed already, listed twice, or racing elsewhere are left.
        {"(7,100,ann,3,1,5,x);(8,200,bob,3,1,6,x)", {7}, {8}},
        {"(8,200,bob,3,1,6,x);(8,300,bob,3,1,6,x)", {}, {8}},
        {"(7,100,ann,4,1,5,x);(8,200,bob,3,2,6,x);(9,1,cleo,3,1,0,x)", {}, {9}},
        // Ten at a time: with nine followed only the first new one is taken.
        {"(20,1,a,3,1,0,x);(21,1,b,3,1,0,x)", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {20}},
        {"(20,1,a,3,1,0,x)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        // A new list for each case, because Update(0.0) gives a batch only when no answer or pause
        // is pending.
        LiveBroadcastList list;
        std::unique_ptr<CommandBatch> batch = list.Update(0.0, nullptr, L"ed", 3, 1);
        AnswerListing(*batch, std::string("tvgetbroadcasts;0;") + c.answer + "\n");
        std::vector<LiveBroadcastPoll::Followed> followed;
        for (int32_t user : c.followed)
            followed.push_back(FollowedUser(user));
        const std::vector<LiveBroadcastPoll::Followed> found = list.HandleAnswer(batch.get(), 0, followed, 3, 1);
        std::vector<int32_t> users;
        for (const LiveBroadcastPoll::Followed& entry : found)
            users.push_back(entry.userId);
        // Comparing whole vectors checks the order too: broadcasts are handed on in the order
        // listed.
        EXPECT_EQ(users, c.found) << c.answer;
    }
}

TEST_F(LiveBroadcastList_, AnEntryCarriesWhatTheEditorFollowsItBy)
{
    LiveBroadcastList list;
    std::unique_ptr<CommandBatch> batch = list.Update(0.0, nullptr, L"ed", 3, 1);
    AnswerListing(*batch, "tvgetbroadcasts;0;(7,1268654400000,ann,3,1,55,QUJD)\n");
    const std::vector<LiveBroadcastPoll::Followed> found = list.HandleAnswer(batch.get(), 0, {}, 3, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].userId, 7);
    // The value does not fit in 32 bits, so a timestamp narrowed anywhere on the way would fail
    // here.
    EXPECT_EQ(found[0].userTimestamp, 1268654400000LL);
    EXPECT_EQ(found[0].nick, L"ann");
    EXPECT_EQ(found[0].trackId, 3);
    EXPECT_EQ(found[0].weatherId, 1);
    EXPECT_EQ(found[0].credit, 55);
    // The appearance is handed on as the very text that was listed.
    EXPECT_STREQ(found[0].appearance.GetText(), "QUJD");
}

} // namespace LiveBroadcastListTestLocal
