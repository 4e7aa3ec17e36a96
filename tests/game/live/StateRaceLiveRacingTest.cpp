// The online racing state counts the player's finished races for the
// race-count achievements: every finished race that is not training, and
// neither a training run, a run that ended unfinished nor another racer's stop.
// The end of the player's run earns the achievements the race decides (a tie
// with the opponent, a win from behind, a fall at the first or last gate) and
// a new best opens the finish-line ad.
#include "game/live/StateRaceLiveRacing.h"

#include "game/live/LiveReplayTestSupport.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "gui/dialogs/GuiHUD.h"
#include "gui/stack/GuiStack.h"
#include "app/console/PropertyContainer.h"
#include "net/records/GhostRankInfo.h"
#include "profile/config/GameAppConfig.h"
#include "race/records/RaceData.h"
#include "support/FlagScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The profile's stored training run of the track, as text; none when empty.
    bool ReadTrainingRaceText(const String&, int32_t, String& text) override
    {
        text = storedTraining;
        return !storedTraining.IsEmpty();
    }
    String storedTraining;
    int finished = 0;
    int sendGames = 0;
    int disqualified = 0;
};

// Keeps the ids of the achievements the state triggers.
class HeardAchievements : public AchievementManagerQV {
public:
    void TriggerAchievement(int32_t id) override { triggered.push_back(id); }
    std::vector<int32_t> triggered;
};

// A racer whose fall the test decides.
class FallingRacer : public ReplayedRacer {
public:
    using ReplayedRacer::ReplayedRacer;
    bool IsFallen() override { return fallen; }
    bool fallen = false;
};

struct RacingWorld {
    RacingWorld()
        : scope("<gui><hud id='ad_finish_line' width='0.5' height='0.1'/></gui>"),
          gates({Vector3f(3.0f, 0.0f, 20.0f), Vector3f(-3.0f, 0.0f, 20.0f), Vector3f(3.0f, 0.0f, 50.0f),
                 Vector3f(-3.0f, 0.0f, 50.0f), Vector3f(3.0f, 0.0f, 80.0f), Vector3f(-3.0f, 0.0f, 80.0f)})
    {
        scope.gui->RegisterDialogFactory("hud", [](GuiStack* stack, TiXmlElement* xml) -> GuiElement* {
            return new GuiHUD(stack, xml);
        });
        mode.Initialize();
        scope.application.OpenMode(&mode, nullptr);
        mode.SetScene(gates.root.Get(), nullptr, gates.course.Get());
        mode.InitFlags();
        racing = dynamic_cast<StateRaceLiveRacing*>(mode.GetStateRacing());
        scope.application.achievementManager = &achievements;
    }
    ~RacingWorld()
    {
        scope.application.achievementManager = nullptr;
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        mode.RemoveAvatars();
    }
    // A racer whose run stops in the state given.
    FallingRacer* Add(int32_t finishState, int32_t finalTime = 30000, std::vector<int32_t> splits = {})
    {
        auto* racer = new FallingRacer(&mode, L"me", RaceData::FINISHED, finalTime);
        for (RaceData* record : {racer->GetRaceData(), racer->GetRecordedRaceData()}) {
            record->SetFinishState(finishState);
            record->SetFinalTime(finalTime);
            for (const int32_t split : splits)
                record->AppendCheckpointTime(split);
        }
        mode.AddAvatar(racer);
        return racer;
    }
    // The opponent: a ghost that replays a run of those times and has not
    // got far in its own run yet when the player finishes.
    FallingRacer* AddOpponent(int32_t finalTime, std::vector<int32_t> splits)
    {
        FallingRacer* ghost = Add(RaceData::FINISHED, finalTime, splits);
        RaceData* own = ghost->GetRaceData();
        own->SetFinishState(RaceData::RACING);
        own->SetFinalTime(5000);
        own->TruncateCheckpointTimes(0);
        return ghost;
    }
    void Stop(ReplayedRacer* racer)
    {
        RaceStoppedEvent stopped(racer, racer->GetRaceData());
        racing->HandleEvent(&stopped);
    }

    Ro3ModeStatesTest::Scope scope;
    Ro3Test::FlagScene gates;
    CountingLiveMode mode;
    HeardAchievements achievements;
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

// The end of a run against an opponent (splits at 10 s and 20 s, finish at
// 30 s) and the ranking's best time: what the run earns, and whether the
// finish-line ad opens (a new best: ahead of the ranking's first row, or the
// first finished run of a race nobody has a rank in).
TEST(StateRaceLiveRacing, AFinishedRunEarnsWhatItsRaceAgainstTheOpponentDecides)
{
    struct Case {
        const char* name;
        int32_t raceType;
        bool opponent;
        int32_t finalTime;
        std::vector<int32_t> splits;
        int32_t rankingBest; // -1: no ranking
        std::vector<int32_t> earned;
        bool ad;
    };
    const Case cases[] = {
        {"a tie with the opponent to the millisecond", 2, true, 30000, {9000, 19000, 30000}, 29000, {46}, false},
        {"a millisecond behind the opponent", 2, true, 30001, {9000, 19000, 30001}, 29000, {}, false},
        {"behind at every split, ahead at the finish", 2, true, 29900, {10100, 20100, 29900}, 31000, {53}, true},
        {"level at one split, ahead at the finish", 2, true, 29900, {10000, 20100, 29900}, 31000, {}, true},
        {"behind everywhere", 2, true, 30500, {10100, 20100, 30500}, -1, {}, true},
        {"ahead everywhere", 3, true, 29000, {9000, 19000, 29000}, 29000, {}, false},
        {"a tie in training", 0, true, 30000, {9000, 19000, 30000}, 29000, {}, true},
        {"a tie without an opponent", 2, false, 30000, {9000, 19000, 30000}, 29000, {}, false},
        {"ahead at the finish of a course without splits", 2, true, 29900, {29900}, 31000, {}, true},
    };
    for (const Case& c : cases) {
        RacingWorld world;
        ASSERT_NE(world.racing, nullptr);
        world.mode.SetRaceType(c.raceType);
        FallingRacer* player = world.Add(RaceData::FINISHED, c.finalTime, c.splits);
        if (c.opponent)
            world.AddOpponent(30000, {10000, 20000, 30000});
        if (c.rankingBest >= 0) {
            Array<Ptr<GhostRankInfo>> rows;
            rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo(1, L"best", c.rankingBest)));
            world.mode.SetRankingRows(rows);
        }
        world.mode.SetFocusAvatar(player);
        world.racing->OnActivation(nullptr);
        world.Stop(player);
        std::vector<int32_t> earned;
        for (const int32_t id : world.achievements.triggered)
            if (id != AchievementManagerQV::TEN_RACES_ACHIEVEMENT)
                earned.push_back(id);
        EXPECT_EQ(earned, c.earned) << c.name;
        EXPECT_EQ(world.mode.GetFinishLineAd() != nullptr, c.ad) << c.name;
    }
}

// An edition whose finish sound is always shown opens the finish-line ad
// after every finished run, a new best or not; otherwise only a new best does.
TEST(StateRaceLiveRacing, TheEditionsAlwaysShownFinishSoundOpensTheAdAfterEveryRun)
{
    for (const int showAlways : {1, 0}) {
        RacingWorld world;
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(("<config><editions><edition id='gold'><sound><omvoti file='fanfare.ogg' showAlways='" +
                         std::to_string(showAlways) + "'/></sound></edition></editions></config>")
                            .c_str());
        GameAppConfig config(document);
        PropertyContainer context;
        context.SetString("edition", "gold");
        config.SetAppContext(&context);
        world.scope.application.appConfig = &config;
        world.mode.SetRaceType(2);
        FallingRacer* player = world.Add(RaceData::FINISHED, 30000, {10000, 20000, 30000});
        Array<Ptr<GhostRankInfo>> rows;
        rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo(1, L"best", 20000)));
        world.mode.SetRankingRows(rows);
        world.mode.SetFocusAvatar(player);
        world.racing->OnActivation(nullptr);
        world.Stop(player);
        EXPECT_EQ(world.mode.GetFinishLineAd() != nullptr, showAlways == 1) << showAlways;
        world.scope.application.appConfig = nullptr;
    }
}

// A finished training run is a new best, and opens the finish-line ad, when
// the profile holds no training run of the track, an unfinished one, or one
// no faster than it.
TEST(StateRaceLiveRacing, ATrainingRunIsANewBestUnlessTheStoredRunIsFaster)
{
    struct Case {
        const char* name;
        int32_t storedTime; // -1: none stored
        int32_t storedState;
        bool ad;
    };
    const Case cases[] = {
        {"nothing stored", -1, RaceData::FINISHED, true},
        {"a slower run stored", 31000, RaceData::FINISHED, true},
        {"an equal run stored", 30000, RaceData::FINISHED, true},
        {"a faster run stored", 29000, RaceData::FINISHED, false},
        {"a faster but unfinished run stored", 29000, RaceData::DISQUALIFIED, true},
    };
    for (const Case& c : cases) {
        RacingWorld world;
        world.mode.SetRaceType(0);
        if (c.storedTime >= 0) {
            Ptr<RaceData> stored(new RaceData());
            stored->SetDataType(RaceData::TRAINING);
            stored->SetFinishState(c.storedState);
            stored->SetFinalTime(c.storedTime);
            stored->AppendCheckpointTime(c.storedTime);
            ASSERT_TRUE(world.mode.SerializeRaceData(Ptr<RaceDataBase>(stored.Get()), world.mode.storedTraining))
                << c.name;
        }
        FallingRacer* player = world.Add(RaceData::FINISHED, 30000, {10000, 20000, 30000});
        world.mode.SetFocusAvatar(player);
        world.racing->OnActivation(nullptr);
        world.Stop(player);
        EXPECT_EQ(world.mode.GetFinishLineAd() != nullptr, c.ad) << c.name;
        EXPECT_EQ(world.mode.finished, 1) << c.name;
    }
}

// A run that ends in a fall before the first gate or before the last of the
// course's three earns its achievement; a fall between them, or a run that
// missed the first gate standing, earns none.
TEST(StateRaceLiveRacing, AFallAtTheFirstOrTheLastGateEarnsItsAchievement)
{
    struct Case {
        const char* name;
        bool fallen;
        int32_t nextGate;
        std::vector<int32_t> earned;
    };
    const Case cases[] = {
        {"fell before the first gate", true, 0, {50}},
        {"fell before the last gate", true, 2, {51}},
        {"fell before the middle gate", true, 1, {}},
        {"missed the first gate standing", false, 0, {}},
    };
    for (const Case& c : cases) {
        RacingWorld world;
        ASSERT_NE(world.racing, nullptr);
        ASSERT_EQ(world.mode.GetGateCount(), 3);
        world.mode.SetRaceType(2);
        FallingRacer* player = world.Add(RaceData::DISQUALIFIED);
        player->fallen = c.fallen;
        player->GetRaceData()->SetNextFlagPair(c.nextGate);
        world.mode.SetFocusAvatar(player);
        world.Stop(player);
        EXPECT_EQ(world.achievements.triggered, c.earned) << c.name;
        EXPECT_EQ(world.mode.disqualified, 1) << c.name;
        EXPECT_EQ(world.mode.GetFinishLineAd(), nullptr) << c.name;
    }
}

} // namespace StateRaceLiveRacingTestLocal
