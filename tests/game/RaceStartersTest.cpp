// The game's race starters and its way back to the menu, on a game started by
// hand: each starter replaces the race mode, starts it and hands it to the
// loading mode; a failed start leaves no race and the menu open.
#include "game/Game.h"

#include "app/console/PropertyContainer.h"
#include "game/GameStartupSupport.h"
#include "game/LoadingMode.h"
#include "game/MenuMode.h"
#include "game/RaceLiveMode.h"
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
    std::vector<std::string> journal;
    bool nextStartOk = true;
    int made = 0;
};

struct Running {
    Running() : start("", GameStartupSupport::kAvatar, "", kTracks, new TestGame())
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
    };
    for (const Case& c : cases) {
        Running run;
        c.start(*run.game);
        auto* race = dynamic_cast<RaceLiveMode*>(run.game->GetCurrentRaceMode());
        ASSERT_NE(race, nullptr) << c.kind;
        EXPECT_EQ(race->GetRaceType(), c.kind);
        EXPECT_EQ(race->GetStartValue(), c.value);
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

} // namespace RaceStartersTestLocal
