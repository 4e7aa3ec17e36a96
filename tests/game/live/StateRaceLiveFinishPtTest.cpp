// The private tournament's ranking after a run: the player's row in a full
// ranking that misses the player.
#include "game/live/StateRaceLiveFinishPt.h"

#include <gtest/gtest.h>

#include <string>

namespace StateRaceLiveFinishPtTestLocal {

using namespace Ro3;

Array<Ptr<GhostRankInfo>> RankingOf(int32_t count, const std::wstring& withNick = std::wstring())
{
    Array<Ptr<GhostRankInfo>> rows(0, 1);
    for (int32_t i = 0; i < count; ++i) {
        const std::wstring nick = i == 4 && !withNick.empty() ? withNick : L"racer" + std::to_wstring(i);
        rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo(i + 1, nick, 60000 + i * 100)));
    }
    return rows;
}

TEST(StateRaceLiveFinishPt, AFullRankingWithoutThePlayerShowsThePlayerTenthWithoutRank)
{
    Array<Ptr<GhostRankInfo>> rows = RankingOf(10);
    Ptr<GhostRankInfo> tenth = rows[9];
    StateRaceLiveFinishPt::AddPlayerRow(rows, L"me", 71234);
    ASSERT_EQ(rows.GetQuantity(), 10);
    EXPECT_EQ(rows[9]->GetPlayerName(), L"me");
    EXPECT_EQ(rows[9]->GetRank(), -1);
    EXPECT_EQ(rows[9]->GetTime(), 71234);
    EXPECT_EQ(rows[8]->GetPlayerName(), L"racer8");
    // The answer's own row object is left as it was.
    EXPECT_EQ(tenth->GetPlayerName(), L"racer9");
}

TEST(StateRaceLiveFinishPt, AShorterRankingOrOneWithThePlayerStaysAsItIs)
{
    struct Case {
        int32_t count;
        const wchar_t* withNick;
    };
    for (const Case& c : {Case{9, L""}, Case{10, L"me"}, Case{11, L""}, Case{0, L""}}) {
        Array<Ptr<GhostRankInfo>> rows = RankingOf(c.count, c.withNick);
        StateRaceLiveFinishPt::AddPlayerRow(rows, L"me", 71234);
        ASSERT_EQ(rows.GetQuantity(), c.count);
        for (int32_t i = 0; i < rows.GetQuantity(); ++i)
            EXPECT_NE(rows[i]->GetRank(), -1) << c.count << " row " << i;
    }
}

} // namespace StateRaceLiveFinishPtTestLocal
