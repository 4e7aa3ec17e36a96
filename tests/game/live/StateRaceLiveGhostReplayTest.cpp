// The online race's ghost lists: what a row's time shows, which racer a
// record is already, the removal of a ghost with the frame it was made at,
// and the single ghost menu's way back after a saved look.
#include "game/live/StateRaceLiveGhostReplay.h"

#include "game/live/LiveReplayTestSupport.h"
#include "game/live/StateRaceLiveGhostStartMenu.h"
#include "game/live/StateRaceLiveGhostVideoMenu.h"
#include "modestates/NetworkStates.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace StateRaceLiveGhostReplayTestLocal {

using namespace Ro3;
using namespace LiveReplayTestSupport;

struct GhostWorld {
    GhostWorld() : scope("<gui/>")
    {
        mode.Initialize();
        ghosts = dynamic_cast<StateRaceLiveGhostReplay*>(mode.GetStateGhostReplay());
    }
    ~GhostWorld() { mode.RemoveAvatars(); }
    ReplayedRacer* Add(const std::wstring& nick, int32_t finishState, int32_t finalTime)
    {
        auto* racer = new ReplayedRacer(&mode, nick, finishState, finalTime);
        mode.AddAvatar(racer);
        return racer;
    }

    Ro3ModeStatesTest::Scope scope;
    ReplayLiveMode mode;
    StateRaceLiveGhostReplay* ghosts = nullptr;
};

TEST(StateRaceLiveGhostReplay, ARowShowsLiveTheTimeOrDashes)
{
    Ptr<RaceData> run(new RaceData());
    run->SetFinalTime(83456);
    EXPECT_EQ(StateRaceLiveGhostVideoMenu::GhostRowTime(run.Get(), false), RaceModeBase::FormatTime(83456, 3));
    EXPECT_EQ(StateRaceLiveGhostVideoMenu::GhostRowTime(run.Get(), true), L"live");
    run->SetFinalTime(0);
    EXPECT_EQ(StateRaceLiveGhostVideoMenu::GhostRowTime(run.Get(), false), L"-:--.---");
    EXPECT_EQ(StateRaceLiveGhostVideoMenu::GhostRowTime(nullptr, false), L"-:--.---");
}

TEST(StateRaceLiveGhostReplay, AGhostIsPresentWhenARacerReplaysTheSamePlayerKindAndTime)
{
    GhostWorld world;
    ASSERT_NE(world.ghosts, nullptr);
    world.Add(L"anna", RaceData::FINISHED, 83456);
    auto record = [](const wchar_t* nick, int32_t type, int32_t time) {
        Ptr<PlayerInfo> player(new PlayerInfo());
        player->SetNick(nick);
        Ptr<RaceData> run(new RaceData());
        run->SetPlayerInfo(player.Get());
        run->SetDataType(type);
        run->SetFinalTime(time);
        return run;
    };
    EXPECT_TRUE(world.ghosts->IsGhostPresent(record(L"anna", RaceData::QUALIFYING, 83456).Get()));
    EXPECT_FALSE(world.ghosts->IsGhostPresent(record(L"anna", RaceData::QUALIFYING, 83457).Get()));
    EXPECT_FALSE(world.ghosts->IsGhostPresent(record(L"anna", RaceData::TRAINING, 83456).Get()));
    EXPECT_FALSE(world.ghosts->IsGhostPresent(record(L"ben", RaceData::QUALIFYING, 83456).Get()));
    EXPECT_FALSE(world.ghosts->IsGhostPresent(nullptr));
}

TEST(StateRaceLiveGhostReplay, RemovingAGhostKeepsTheFrameOfTheChangeAndIgnoresRowsBeyondTheRacers)
{
    GhostWorld world;
    ReplayedRacer* first = world.Add(L"anna", RaceData::RACING, 111);
    world.Add(L"ben", RaceData::RACING, 222);
    first->frame = 500;
    LogCapture quiet;
    world.ghosts->OnRemove(2);
    world.ghosts->OnRemove(-1);
    EXPECT_EQ(world.ghosts->GetSavedFrame(), 0);
    world.ghosts->OnRemove(1);
    EXPECT_EQ(world.ghosts->GetSavedFrame(), 500);
    // The list the replay restarts from: the racers' records without the removed one.
    ASSERT_EQ(world.mode.GetRaceDataCount(), 1);
    EXPECT_EQ(world.mode.GetRaceData(0)->GetFinalTime(), 111);
}

TEST(StateRaceLiveGhostReplay, FocusingARowMakesItsRacerTheFollowedOne)
{
    GhostWorld world;
    world.Add(L"anna", RaceData::RACING, 0);
    ReplayedRacer* ben = world.Add(L"ben", RaceData::RACING, 0);
    world.ghosts->OnFocus(1);
    EXPECT_EQ(world.mode.GetFocusAvatar(), ben);
    world.ghosts->OnFocus(5);
    EXPECT_EQ(world.mode.GetFocusAvatar(), ben);
}

TEST(StateRaceLiveGhostReplay, TheSingleGhostMenuGoesToTheMainMenuAfterASavedProperty)
{
    GhostWorld world;
    auto* single = dynamic_cast<StateRaceLiveGhostStartMenu*>(world.mode.GetStateGhostStartMenu());
    ASSERT_NE(single, nullptr);
    single->OnResume(nullptr);
    EXPECT_EQ(world.mode.mainMenus, 0);
    single->OnResume(world.mode.GetStateSetProperty());
    EXPECT_EQ(world.mode.mainMenus, 1);
}

} // namespace StateRaceLiveGhostReplayTestLocal
