// The online racing state counts the player's finished races for the
// race-count achievements: every finished race that is not training, and
// neither a training run, a run that ended unfinished nor another racer's stop.
#include "game/live/StateRaceLiveRacing.h"

#include "game/live/LiveReplayTestSupport.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "race/records/RaceData.h"

#include <gtest/gtest.h>

namespace StateRaceLiveRacingTestLocal {

using namespace Ro3;
using LiveReplayTestSupport::ReplayedRacer;

// The mode notes where the racing state sends the run.
class CountingLiveMode : public RaceLiveMode {
public:
    using RaceLiveMode::ChangeToFinished;
    void ChangeToFinished() override { ++finished; }
    void ChangeToSendGame() override { ++sendGames; }
    void ChangeToDisqualified() override { ++disqualified; }
    int finished = 0;
    int sendGames = 0;
    int disqualified = 0;
};

struct RacingWorld {
    RacingWorld() : scope("<gui/>")
    {
        mode.Initialize();
        racing = dynamic_cast<StateRaceLiveRacing*>(mode.GetStateRacing());
        scope.application.achievementManager = &achievements;
    }
    ~RacingWorld()
    {
        scope.application.achievementManager = nullptr;
        mode.RemoveAvatars();
    }
    // A racer whose run stops in the state given.
    ReplayedRacer* Add(int32_t finishState)
    {
        auto* racer = new ReplayedRacer(&mode, L"me", RaceData::FINISHED, 30000);
        racer->GetRaceData()->SetFinishState(finishState);
        racer->GetRaceData()->SetFinalTime(30000);
        mode.AddAvatar(racer);
        return racer;
    }
    void Stop(ReplayedRacer* racer)
    {
        RaceStoppedEvent stopped(racer, racer->GetRaceData());
        racing->HandleEvent(&stopped);
    }

    Ro3ModeStatesTest::Scope scope;
    CountingLiveMode mode;
    AchievementManagerQV achievements;
    StateRaceLiveRacing* racing = nullptr;
};

TEST(StateRaceLiveRacing, FinishedRacesThatAreNotTrainingAreCounted)
{
    struct Case {
        const char* name;
        int32_t raceType;
        int32_t finishState;
        bool focused;
        int32_t counted;
    };
    const Case cases[] = {
        {"a finished qualifying run", 2, RaceData::FINISHED, true, 1},
        {"a finished tournament run", 3, RaceData::FINISHED, true, 1},
        {"a finished training run", 0, RaceData::FINISHED, true, 0},
        {"a disqualified qualifying run", 2, RaceData::DISQUALIFIED, true, 0},
        {"another racer's finish", 2, RaceData::FINISHED, false, 0},
    };
    for (const Case& c : cases) {
        RacingWorld world;
        ASSERT_NE(world.racing, nullptr);
        world.mode.SetRaceType(c.raceType);
        ReplayedRacer* player = world.Add(c.finishState);
        ReplayedRacer* other = world.Add(RaceData::FINISHED);
        world.mode.SetFocusAvatar(player);
        world.Stop(c.focused ? player : other);
        EXPECT_EQ(world.achievements.GetRaceCount(), c.counted) << c.name;
        EXPECT_EQ(world.achievements.GetLongRaceCount(), c.counted) << c.name;
    }
}

} // namespace StateRaceLiveRacingTestLocal
