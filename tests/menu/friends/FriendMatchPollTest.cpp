#include "menu/friends/FriendMatchPoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace FriendMatchPollTestLocal {

using Ro3::Menu::FriendMatchPoll;

// The conditions the test sets, and the polls that went out.
class CountingPoll : public FriendMatchPoll {
public:
    bool friends = true;
    bool pending = false;
    bool canSend = true;
    bool sendWorks = true;
    int sent = 0;

protected:
    bool HasFriendsOnline() const override { return friends; }
    bool IsMatchPending() const override { return pending; }
    bool CanSend() const override { return canSend; }
    bool Send() override
    {
        ++sent;
        return sendWorks;
    }
};

// Frames of 0.25 s until the poll sends; the number of frames it took.
int FramesUntilSent(CountingPoll& poll, int most = 100)
{
    for (int frame = 1; frame <= most; ++frame)
        if (poll.Update(0.25))
            return frame;
    return -1;
}

TEST(FriendMatchPoll, APendingMatchIsPolledEveryTwoSecondsAnIdlePlayerEveryFive)
{
    CountingPoll poll;
    EXPECT_EQ(FramesUntilSent(poll), 20);
    EXPECT_EQ(FramesUntilSent(poll), 20);
    poll.pending = true;
    EXPECT_EQ(FramesUntilSent(poll), 8);
    EXPECT_EQ(FramesUntilSent(poll), 8);
    EXPECT_EQ(poll.sent, 4);
    // A match that became pending while the idle interval ran polls at once
    // once two seconds have passed.
    poll.pending = false;
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(poll.Update(0.25));
    poll.pending = true;
    EXPECT_TRUE(poll.Update(0.0));
}

TEST(FriendMatchPoll, WithoutFriendsNothingIsPolledAndTheWaitStartsAgain)
{
    CountingPoll poll;
    for (int i = 0; i < 19; ++i)
        EXPECT_FALSE(poll.Update(0.25));
    poll.friends = false;
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(poll.Update(0.25));
    EXPECT_EQ(poll.GetWaited(), 0.0);
    poll.friends = true;
    // The whole interval again, not the quarter second that was left.
    EXPECT_EQ(FramesUntilSent(poll), 20);
    EXPECT_EQ(poll.sent, 1);
}

TEST(FriendMatchPoll, APollThatCannotGoWaitsUntilItCanAndThenGoesAtOnce)
{
    CountingPoll poll;
    poll.pending = true;
    poll.canSend = false;
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(poll.Update(0.25));
    EXPECT_EQ(poll.sent, 0);
    poll.canSend = true;
    EXPECT_TRUE(poll.Update(0.0));
    EXPECT_EQ(poll.sent, 1);
    // A send that fails still starts the next interval: no retry every frame.
    poll.sendWorks = false;
    EXPECT_EQ(FramesUntilSent(poll), -1);
    // Twelve intervals of eight frames in a hundred frames, after the first poll.
    EXPECT_EQ(poll.sent, 1 + 12);
}

TEST(FriendMatchPoll, FrameTimesThatAreNotTimeDoNotCount)
{
    CountingPoll poll;
    poll.pending = true;
    for (double bad : {-5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(poll.Update(bad));
    EXPECT_EQ(poll.GetWaited(), 0.0);
    EXPECT_EQ(FramesUntilSent(poll), 8);
}

} // namespace FriendMatchPollTestLocal
