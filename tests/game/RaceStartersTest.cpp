// The game's race starters and its way back to the menu, on a game started by
// hand: each starter replaces the race mode, starts it and hands it to the
// loading mode; a failed start leaves no race and the menu open.
#include "game/Game.h"

#include "app/console/PropertyContainer.h"
#include "game/GameStartupSupport.h"
#include "game/LoadingMode.h"
#include "game/MenuMode.h"
#include "game/RaceLiveMode.h"
#include "race/tv/RaceTvMode.h"
#include "net/records/PrivateTournamentInfo.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "race/resources/TrackResource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RaceStartersTestLocal {

using namespace Ro3;

const char* const kTracks = "<tracks><track id='1' name='demo' dir='demo'/></tracks>";

// A race mode whose start succeeds or fails as the test says; it records its
// starts and tells the test when it is destroyed.
class TestRace : public RaceLiveMode {
public:
    TestRace(std::vector<std::string>& journal, bool ok) : mJournal(journal), mOk(ok) {}
    ~TestRace() override { mJournal.push_back("destroyed " + std::to_string(id)); }
    bool Init(int32_t track, int32_t weather, int32_t raceType, int32_t start) override
    {
        mJournal.push_back("init " + std::to_string(id) + " " + std::to_string(raceType));
        return mOk && RaceLiveMode::Init(track, weather, raceType, start);
    }
    void ChangeToStartMenu() override { mJournal.push_back("start menu " + std::to_string(id)); }
    // The video menu's entry names the runs it opens with.
    void ChangeToVideoMenu() override
    {
        mJournal.push_back("video menu " + std::to_string(id) + " with " + std::to_string(GetRaceDataCount()));
    }
    void WatchFirstGhost() override { mJournal.push_back("watch " + std::to_string(id)); }
    int id = 0;

private:
    std::vector<std::string>& mJournal;
    bool mOk;
};

class TestGame : public Game {
public:
    // The race goes while the journal it writes to still exists.
    ~TestGame() override { DestroyRaceMode(); }
    RaceLiveMode* CreateRaceLiveMode() override
    {
        auto* race = new TestRace(journal, nextStartOk);
        race->id = ++made;
        race->Initialize();
        journal.push_back("made " + std::to_string(race->id));
        return race;
    }
    // The TV and benchmark modes the test asks for (none by default, as in the game).
    Mode* CreateRaceTvMode() override
    {
        if (!withTvMode)
            return Game::CreateRaceTvMode();
        auto* race = new TestRace(journal, nextStartOk);
        race->id = ++made;
        race->Initialize();
        journal.push_back("made tv " + std::to_string(race->id));
        return race;
    }
    Mode* CreateBenchmarkMode(int32_t fps, int32_t track, int32_t weather) override
    {
        if (!withBenchmarkMode)
            return Game::CreateBenchmarkMode(fps, track, weather);
        auto* race = new TestRace(journal, true);
        race->id = ++made;
        race->Initialize();
        journal.push_back("made benchmark " + std::to_string(race->id) + " " + std::to_string(fps) + " " +
                          std::to_string(track) + " " + std::to_string(weather));
        return race;
    }
    std::vector<std::string> journal;
    bool nextStartOk = true;
    bool withTvMode = false;
    bool withBenchmarkMode = false;
    int made = 0;
};

struct Running {
    explicit Running(const char* tracks = kTracks) : start("", GameStartupSupport::kAvatar, "", tracks, new TestGame())
    {
        EXPECT_TRUE(start.Run());
        game = static_cast<TestGame*>(&start.GetGame());
        game->OpenMenu(nullptr);
    }
    bool MenuOpen() { return game->IsModeOpen(game->GetMenuMode()); }
    LoadingModeBase* Loading() { return dynamic_cast<LoadingModeBase*>(game->GetLoadingMode()); }

    GameStartupSupport::Started start;
    TestGame* game = nullptr;
};

PrivateTournamentInfo Tournament(int32_t track, int32_t weather, const char* options)
{
    PrivateTournamentInfo record;
    record.name = L"Friday cup";
    record.value1 = track;
    record.value2 = weather;
    record.optionFlag = 1;
    record.optionNumber = 12;
    record.optionText = options;
    return record;
}

TEST(RaceStarters, TheGameMakesItsOwnModes)
{
    Running run;
    EXPECT_NE(dynamic_cast<MenuMode*>(run.game->GetMenuMode()), nullptr);
    EXPECT_NE(dynamic_cast<LoadingMode*>(run.game->GetLoadingMode()), nullptr);
    EXPECT_NE(run.game->GetCommonMode(), nullptr);
    EXPECT_TRUE(run.MenuOpen());
}

TEST(RaceStarters, AStartedRaceGoesToTheLoadingModeAndTheMenuCloses)
{
    Running run;
    run.game->StartTrainingRace(1, 4);
    auto* race = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->GetTrackId(), 1);
    EXPECT_EQ(race->GetWeatherId(), 4);
    EXPECT_EQ(race->GetRaceType(), 0);
    EXPECT_FALSE(run.MenuOpen());
    ASSERT_NE(run.Loading(), nullptr);
    EXPECT_EQ(run.Loading()->GetTopState(), run.Loading()->GetLoadingRace());
    EXPECT_EQ(run.Loading()->GetLoadingRace()->GetLoadedMode(), race);
}

// Qualifying over an open training race: the training mode is closed and
// destroyed before the new mode is made, and the menu closes only when the new
// mode started.
TEST(RaceStarters, QualifyingOverAnOpenTrainingRaceDestroysItFirstAndClosesTheMenuOnlyOnSuccess)
{
    Running run;
    run.game->StartTrainingRace(1, 3);
    Mode* training = run.game->GetCurrentRaceMode();
    run.game->OpenMode(training, nullptr);
    run.game->OpenMenu(nullptr);
    // OpenMenu destroyed the race; a new training race stands open again.
    run.game->StartTrainingRace(1, 3);
    run.game->OpenMode(run.game->GetCurrentRaceMode(), nullptr);
    run.game->OpenMode(run.game->GetMenuMode(), nullptr);
    run.game->journal.clear();

    run.game->nextStartOk = false;
    run.game->StartQualifyingRace(1, 3);
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"destroyed 2", "made 3", "init 3 2", "destroyed 3"}));
    EXPECT_EQ(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_TRUE(run.MenuOpen());

    run.game->journal.clear();
    run.game->nextStartOk = true;
    run.game->StartQualifyingRace(1, 3);
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"made 4", "init 4 2"}));
    ASSERT_NE(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_FALSE(run.MenuOpen());
}

TEST(RaceStarters, ATrainingRaceOverAnOpenRaceReusesItsMode)
{
    Running run;
    run.game->StartQualifyingRace(1, 3);
    auto* race = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(race, nullptr);
    run.game->OpenMode(race, nullptr);
    race->SetStartValue(9);
    run.game->journal.clear();

    run.game->StartTrainingRace(1, 2);
    EXPECT_EQ(run.game->GetCurrentRaceMode(), race);
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"start menu 1"}));
    EXPECT_EQ(race->GetWeatherId(), 2);
    EXPECT_EQ(race->GetRaceType(), 0);
    EXPECT_EQ(race->GetStartValue(), 0);
}

TEST(RaceStarters, EveryStarterGivesItsRaceKindAndStartValue)
{
    struct Case {
        void (*start)(Game&);
        int32_t kind;
        int32_t value;
    };
    const Case cases[] = {
        {[](Game& game) { game.StartTrainingRace(1, 3); }, 0, 0},
        {[](Game& game) { game.StartQualifyingRace(1, 3); }, 2, 0},
        {[](Game& game) { game.StartTournamentRace(1, 3, 77); }, 3, 77},
        {[](Game& game) { game.StartVideoRace(1, 3, 5); }, 5, 5},
        {[](Game& game) { game.StartFriendMatchRace(1, 3, 1000004); }, 1, 1000004},
    };
    for (const Case& c : cases) {
        Running run;
        c.start(*run.game);
        auto* race = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
        ASSERT_NE(race, nullptr) << c.kind;
        EXPECT_EQ(race->GetRaceType(), c.kind);
        EXPECT_EQ(race->GetStartValue(), c.value);
        EXPECT_EQ(race->GetRaceExtra(), c.value);
    }
}

// The starters make the game's race mode, which reads the track's definition:
// its scene folder, start and checkpoints, for every kind of race.
TEST(RaceStarters, EveryStarterMakesTheGamesRaceModeReadingTheTrackDefinition)
{
    const char* const tracks =
        "<tracks><track id='1' name='demo' dir='demo' tracktype='training' trackareaqualify='featuremap.png'"
        " trackareatournament='featuremap.png' startposition='7' benchmarkposition='2'>"
        "<checkpoints><checkpoint id='1' position='150'/><checkpoint id='2' position='300'/></checkpoints>"
        "<trackareas><trackarea weather='sun' qualify='featuremap.png' tournament='featuremap.png'/></trackareas>"
        "</track></tracks>";
    struct Case {
        void (*start)(Game&);
        int32_t kind;
    };
    const Case cases[] = {
        {[](Game& game) { game.StartTrainingRace(1, 3); }, 0},
        {[](Game& game) { game.StartQualifyingRace(1, 3); }, 2},
        {[](Game& game) { game.StartTournamentRace(1, 3, 77); }, 3},
        {[](Game& game) { game.StartVideoRace(1, 3, 5); }, 5},
        {[](Game& game) { game.StartRaceKind8(4, Tournament(1, 3, "0x0x0")); }, 8},
    };
    for (const Case& c : cases) {
        Running run(tracks);
        c.start(*run.game);
        auto* race = dynamic_cast<RaceMode*>(run.game->GetCurrentRaceMode());
        ASSERT_NE(race, nullptr) << c.kind;
        EXPECT_EQ(race->GetRaceType(), c.kind);
        EXPECT_EQ(race->GetTrackNameText(), String("demo")) << c.kind;
        EXPECT_EQ(race->GetSceneDirectory(), String("scene/demo/")) << c.kind;
        EXPECT_EQ(race->GetStartPosition(), 7.0f) << c.kind;
        ASSERT_EQ(race->GetCheckpointDistances().GetQuantity(), 2) << c.kind;
        EXPECT_EQ(race->GetCheckpointDistances()[1], 300.0f) << c.kind;
        ASSERT_NE(race->GetTrackResource(), nullptr) << c.kind;
        EXPECT_EQ(race->GetTrackResource()->GetTrackName(), String("demo")) << c.kind;
    }
}

TEST(RaceStarters, ATrackTheConfigurationDoesNotKnowStartsNoRace)
{
    Running run;
    LogCapture log;
    run.game->StartTrainingRace(99, 3);
    EXPECT_EQ(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_TRUE(run.MenuOpen());
    EXPECT_TRUE(log.Contains("track 99 is not configured"));
}

TEST(RaceStarters, OpenMenuEmptiesTrackAndWeatherAndLeavesNoRaceMode)
{
    Running run;
    run.game->StartTrainingRace(1, 3);
    run.game->OpenMode(run.game->GetCurrentRaceMode(), nullptr);
    run.game->GetProperties()->SetString("track", "demo");
    run.game->GetProperties()->SetString("weather", "snow");
    run.game->journal.clear();
    run.game->OpenMenu(nullptr);
    EXPECT_EQ(run.game->GetProperties()->GetString("track"), String(""));
    EXPECT_EQ(run.game->GetProperties()->GetString("weather"), String(""));
    EXPECT_EQ(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"destroyed 1"}));
    EXPECT_TRUE(run.MenuOpen());
}


TEST(RaceStarters, APrivateTournamentRaceTakesTheRecordsTrackWeatherOptionsAndName)
{
    Running run;
    run.game->StartRaceKind8(41, Tournament(1, 4, "40x30x30"));
    auto* race = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->GetRaceType(), 8);
    EXPECT_EQ(race->GetStartValue(), 41);
    EXPECT_EQ(race->GetTrackId(), 1);
    EXPECT_EQ(race->GetWeatherId(), 4);
    EXPECT_EQ(race->GetOptionFlag(), 1);
    EXPECT_EQ(race->GetOptionNumber(), 12);
    EXPECT_TRUE(race->GetSkiSettings().locked);
    EXPECT_EQ(race->GetSkiSettings().carve, 40);
    EXPECT_EQ(race->GetSkiSettings().grip, 30);
    EXPECT_EQ(race->GetSkiSettings().speed, 30);
    EXPECT_EQ(run.game->GetPrivateTournamentName(), L"Friday cup");
    EXPECT_FALSE(run.MenuOpen());
    EXPECT_EQ(run.Loading()->GetLoadingRace()->GetLoadedMode(), race);

    // The same tournament's race on show is left alone; another one replaces it.
    run.game->OpenMode(race, nullptr);
    run.game->journal.clear();
    run.game->StartRaceKind8(41, Tournament(1, 3, "0x0x0"));
    EXPECT_TRUE(run.game->journal.empty());
    EXPECT_EQ(run.game->GetCurrentRaceMode(), race);
    run.game->StartRaceKind8(42, Tournament(1, 3, "40x30x40"));
    auto* next = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetStartValue(), 42);
    EXPECT_FALSE(next->GetSkiSettings().locked);
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"destroyed 1", "made 2", "init 2 8"}));
}

// A private tournament's option flag makes its race a hardcore one and its
// option number limits the starts: what the HUD, the start menu and the start
// state read from the race.
TEST(RaceStarters, APrivateTournamentsOptionsMakeTheRaceHardcoreAndLimitItsStarts)
{
    struct Case {
        int32_t flag;
        int32_t number;
        uint8_t hardcore;
        int32_t starts;
    };
    const Case cases[] = {{1, 12, 1, 12}, {0, -1, 0, -1}, {2, 0, 1, 0}, {0, 3, 0, 3}};
    int32_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", number " << c.number);
        Running run;
        PrivateTournamentInfo record = Tournament(1, 3, "");
        record.optionFlag = c.flag;
        record.optionNumber = c.number;
        run.game->StartRaceKind8(++id, record);
        auto* race = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
        ASSERT_NE(race, nullptr);
        EXPECT_EQ(race->IsHardcore(), c.hardcore);
        EXPECT_EQ(race->GetAllowedStarts(), c.starts);
    }
}

// The chat's group races reach the game through the application: a private
// tournament's race on the race's track and weather under its id.
TEST(RaceStarters, AGroupRaceOfTheChatIsAPrivateTournamentRaceOnItsTrackUnderItsId)
{
    Running run;
    PrivateTournamentInfo record = Tournament(1, 2, "0x0x0");
    record.id = 77;
    Application& application = *run.game;
    application.StartGroupRace(77, record);
    auto* race = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->GetRaceType(), 8);
    EXPECT_EQ(race->GetStartValue(), 77);
    EXPECT_EQ(race->GetTrackId(), 1);
    EXPECT_EQ(race->GetWeatherId(), 2);
    EXPECT_FALSE(run.MenuOpen());
    EXPECT_EQ(run.Loading()->GetLoadingRace()->GetLoadedMode(), race);
}

TEST(RaceStarters, OnlyThreeWholeNumbersSummingToAtMostHundredFixTheSkiSettings)
{
    struct Case {
        const char* text;
        bool taken;
        int32_t carve, grip, speed;
    };
    const Case cases[] = {
        {"40x30x30", true, 40, 30, 30}, {"0x0x0", true, 0, 0, 0},       {"40xx30x30", true, 40, 30, 30},
        {"x100x0x0x", true, 100, 0, 0}, {"\"4\"0x30x30", true, 40, 30, 30}, {"40x30x40", false, 0, 0, 0},
        {"40,30,30", false, 0, 0, 0},   {"40X30X30", false, 0, 0, 0},   {"-1x50x50", false, 0, 0, 0},
        {"10x10", false, 0, 0, 0},      {"1x2x3x4", false, 0, 0, 0},    {"1ax2x3", false, 0, 0, 0},
        {"99999999999x0x0", false, 0, 0, 0}, {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t carve = -7;
        int32_t grip = -7;
        int32_t speed = -7;
        EXPECT_EQ(Game::ParseSkiSettingsOption(c.text, carve, grip, speed), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(carve, c.carve) << c.text;
            EXPECT_EQ(grip, c.grip) << c.text;
            EXPECT_EQ(speed, c.speed) << c.text;
        } else {
            EXPECT_EQ(carve, -7) << c.text;
        }
    }
}

// On a track the configuration does not know the benchmark starter leaves no race and the menu open.
TEST(RaceStarters, TheBenchmarkStarterOnAnUnknownTrackStartsNothing)
{
    Running run;
    LogCapture log;
    run.game->StartBenchmark(30, 99, 3);
    EXPECT_EQ(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_TRUE(run.MenuOpen());
    EXPECT_TRUE(log.Contains("Game: the benchmark could not be started on track 99"));
}

// The game's own TV starter makes the TV race mode, a race of kind 2 on the
// track asked for, and hands it to the loading mode; an unknown track starts nothing.
TEST(RaceStarters, TheTvStarterMakesTheTvRaceMode)
{
    Running run;
    LogCapture log;
    run.game->StartTvRace(1, 3);
    auto* tv = dynamic_cast<RaceTvMode*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->GetRaceType(), 2);
    EXPECT_EQ(tv->GetTrackId(), 1);
    EXPECT_EQ(tv->GetRaceExtra(), -1);
    EXPECT_NE(tv->GetStateTvMenu(), nullptr);
    EXPECT_EQ(run.Loading()->GetLoadingRace()->GetLoadedMode(), tv);
    EXPECT_FALSE(log.Contains("Game: no TV race mode in this build"));

    run.game->OpenMenu(nullptr);
    run.game->StartTvRace(99, 3);
    EXPECT_EQ(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_TRUE(run.MenuOpen());
}

TEST(RaceStarters, TheTvRaceIsAReplayRaceOfKindTwoAndTheBenchmarkAlwaysGoesToTheLoadingMode)
{
    Running run;
    run.game->withTvMode = true;
    run.game->StartTvRace(1, 3);
    auto* tv = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->GetRaceType(), 2);
    EXPECT_EQ(run.Loading()->GetLoadingRace()->GetLoadedMode(), tv);
    EXPECT_FALSE(run.MenuOpen());

    // A TV start that fails leaves nothing behind.
    run.game->OpenMenu(nullptr);
    run.game->nextStartOk = false;
    run.game->StartTvRace(1, 3);
    EXPECT_EQ(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_TRUE(run.MenuOpen());

    // The benchmark is not started: it counts as started once made.
    run.game->withBenchmarkMode = true;
    run.game->journal.clear();
    run.game->StartBenchmark(25, 1, 4);
    Mode* benchmark = run.game->GetCurrentRaceMode();
    ASSERT_NE(benchmark, nullptr);
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"made benchmark 3 25 1 4"}));
    EXPECT_EQ(run.Loading()->GetLoadingRace()->GetLoadedMode(), benchmark);
    EXPECT_FALSE(run.MenuOpen());
}

// A match's run as the race modes write it.
String MatchRun(int32_t track, int32_t weather, int32_t dataType)
{
    Ptr<RaceData> record(new RaceData());
    record->SetTrackId(track);
    record->SetWeatherId(weather);
    record->SetDataType(dataType);
    record->SetFinalTime(61230);
    String text;
    EXPECT_TRUE(RaceRecordText::Serialize(record.Get(), RaceLiveMode().GetRaceDataVersion(), text));
    return text;
}

// The match's run is the video's run as its menu opens (Watch and Record
// ready there), not a replay started over the menu.
TEST(RaceStarters, AMatchReplayIsAVideoRaceOfTheTournamentInTheRunsWeatherThatShowsTheRunFromItsVideoMenu)
{
    Running run;
    const String text = MatchRun(1, 4, 2);
    ASSERT_TRUE(run.game->StartMatchReplay(1, 77, text));
    auto* race = dynamic_cast<TestRace*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->GetRaceType(), 5);
    EXPECT_EQ(race->GetRaceExtra(), 77);
    EXPECT_EQ(race->GetWeatherId(), 4);
    EXPECT_EQ(race->GetRunToWatch(), text);

    run.game->journal.clear();
    race->Start();
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"video menu 1 with 1"}));
    ASSERT_EQ(race->GetRaceDataCount(), 1);
    EXPECT_EQ(race->GetRaceData(0)->GetFinalTime(), 61230);
    // The run is handed over once: a later start is the race's own.
    race->Start();
    EXPECT_EQ(run.game->journal.size(), 2u);
    EXPECT_EQ(run.game->journal.back().rfind("video menu 1", 0), 0u);
}

TEST(RaceStarters, AMatchReplayWhoseRunDoesNotReadOrSuitStartsNoReplay)
{
    LogCapture log;
    Running run;
    EXPECT_FALSE(run.game->StartMatchReplay(1, 77, String("not a run")));
    EXPECT_EQ(run.game->GetCurrentRaceMode(), nullptr);
    EXPECT_TRUE(run.MenuOpen());

    // A run of another track reads but does not suit the race: its video menu comes.
    ASSERT_TRUE(run.game->StartMatchReplay(1, 77, MatchRun(2, 4, 2)));
    auto* race = dynamic_cast<TestRace*>(run.game->GetCurrentRaceMode());
    ASSERT_NE(race, nullptr);
    run.game->journal.clear();
    race->Start();
    EXPECT_EQ(run.game->journal, (std::vector<std::string>{"video menu 1 with 0"}));
    EXPECT_EQ(race->GetRaceDataCount(), 0);
    EXPECT_TRUE(log.Contains("the run to watch does not suit the race"));
}

} // namespace RaceStartersTestLocal
