// The benchmark mode's measuring state and racer placement without a
// loaded track: 5 unmeasured frames, then frames until more than 2 s of
// frame time, the frame rate handed to the level walk. And the whole
// benchmark run of the game program headless on the demo track, with short
// measurements.
#include "game/BenchmarkMode.h"

#include "game/Game.h"
#include "game/StateBenchmarkTesting.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/SystemTestDouble.h"
#include "app/text/StringTable.h"
#include "media/sound/NullSoundRenderer.h"
#include "support/GameProgramRun.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace BenchmarkModeTestLocal {

using namespace Ro3;

TEST(BenchmarkMode, ALevelIsMeasuredAfterFiveFramesForJustOverTwoSeconds)
{
    LogCapture log;
    BenchmarkMode mode(30, 1, 3);
    EXPECT_FALSE(mode.IsReady()); // no configuration knows the track here
    mode.Initialize();
    StateBenchmarkTesting* testing = mode.GetStateBenchmarkTesting();
    ASSERT_NE(testing, nullptr);
    mode.TestLevel(0);
    ASSERT_TRUE(mode.IsActiveState(testing));
    EXPECT_EQ(testing->GetLevelsStarted(), 1);
    // Five frames count for nothing, however long.
    for (int i = 0; i < 5; ++i)
        testing->Update(1.0);
    EXPECT_EQ(testing->GetElapsed(), 0.0);
    // Frames of 25 ms: the 81st passes 2 s (81 frames in 2.025 s is 40 fps).
    for (int i = 0; i < 80; ++i)
        testing->Update(0.025);
    EXPECT_EQ(mode.GetLevels().GetLevel(), 0);
    EXPECT_EQ(testing->GetLevelsStarted(), 1);
    testing->Update(0.025);
    EXPECT_TRUE(log.Contains("StateBenchmarkTesting: 40.000000 fps"));
    EXPECT_EQ(mode.GetLevels().GetLevel(), 1);
    EXPECT_EQ(testing->GetLevelsStarted(), 2);
    EXPECT_EQ(testing->GetFrameCounter(), -StateBenchmarkTesting::UNMEASURED_FRAMES);
    mode.OnDeactivation();
}

// A sound renderer that keeps the global volume it was given.
class VolumeKeepingRenderer : public NullSoundRenderer {
public:
    VolumeKeepingRenderer() : NullSoundRenderer(nullptr) {}
    void SetGlobalVolume(float volume) override { globalVolume = volume; }
    float globalVolume = -1.0f;
};

// The benchmark plays silently, and its levels' ghost and lockable-geometry
// flags become the game's settings: level 0's while it sets the scene up, the
// stored row's at the end (a removed ghost stays off).
TEST(BenchmarkMode, TheBenchmarkIsSilentAndItsRowsSetTheGamesGhostAndLockableGeometryFlags)
{
    LogCapture log;
    Game game;
    TiXmlDocument strings;
    strings.Parse("<strings><group/></strings>", nullptr, TIXML_ENCODING_UTF8);
    auto* table = new StringTable(strings.RootElement());
    table->Build();
    Ro3Test::TestSystem system;
    CommandLineOptions options("game.exe -game Ski -installation 00112233445566778899aabbccddeeff");
    ASSERT_TRUE(system.Initialize(nullptr, &options, table, nullptr, &game));
    auto* sound = new VolumeKeepingRenderer();
    system.SetSoundRenderer(sound);
    ASSERT_TRUE(game.ShowsGhosts());
    ASSERT_TRUE(game.UsesLockableGeometry());

    BenchmarkMode mode(30, 1, 3);
    mode.SetupScene();
    EXPECT_EQ(sound->globalVolume, 0.0f);
    EXPECT_TRUE(game.ShowsGhosts());
    EXPECT_FALSE(game.UsesLockableGeometry()) << "level 0 draws without lockable geometry";
    EXPECT_EQ(game.GetViewDistance(), 200);

    BenchmarkLevels::Row stored = BenchmarkLevels::GetRow(2);
    stored.ghost = 0;
    stored.lockableGeometry = 1;
    mode.Finish(stored, 2);
    EXPECT_FALSE(game.ShowsGhosts());
    EXPECT_TRUE(game.UsesLockableGeometry());
    EXPECT_EQ(game.GetScenery(), stored.scenery);
    EXPECT_TRUE(log.Contains("benchmarkmode finished level:2"));
}

TEST(BenchmarkMode, TheOrientationLooksAlongTheTrackWithYUp)
{
    const Matrix3f m = BenchmarkMode::MakeBenchmarkOrientation(Vector3f(0.0f, -1.0f, 1.0f));
    const Vector3f r = m.GetColumn(0);
    const Vector3f u = m.GetColumn(1);
    const Vector3f d = m.GetColumn(2);
    EXPECT_NEAR(d.y, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(d.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(r.x, 1.0f, 1e-6f); // up x d points to the right of the slope
    EXPECT_GT(u.y, 0.0f);
    EXPECT_NEAR(r.Dot(u), 0.0f, 1e-6f);
    EXPECT_NEAR(u.Dot(d), 0.0f, 1e-6f);
}

TEST(BenchmarkMode, TheMeasuringTimeOptionOnlyShortensTheMeasurement)
{
    LogCapture log;
    const std::pair<const char*, double> cases[] = {
        {"0.1", 0.1}, {"2", 2.0}, {"0.05", 0.05}, {"", 2.0}, {"0.01", 2.0}, {"3", 2.0}, {"-1", 2.0},
        {"1x", 2.0}, {"nan", 2.0}, {"inf", 2.0}};
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(BenchmarkMode::ParseMeasureSeconds(text), seconds) << text;
    EXPECT_EQ(BenchmarkMode::ParseMeasureSeconds(nullptr), 2.0);
}

// The option file's chosen value of an option, -1 when it has none.
int ChosenOption(const std::string& file, const char* name)
{
    TiXmlDocument document;
    if (!document.LoadFile(file.c_str()) || document.RootElement() == nullptr)
        return -1;
    for (TiXmlElement* option = document.RootElement()->FirstChildElement("attribute"); option != nullptr;
         option = option->NextSiblingElement("attribute")) {
        const char* id = option->Attribute("id");
        const char* selected = option->Attribute("selected");
        if (id != nullptr && selected != nullptr && std::string(id) == name)
            return std::atoi(selected);
    }
    return -1;
}

// The run that scripts/run makes without a display, with 0.1 s a level: the
// demo track loads, every level is measured at a frame rate the offscreen
// renderer reaches, row 8 is stored as the player's options and the program
// ends with the level.
TEST(BenchmarkProgram, RunsHeadlessThroughEveryLevelAndStoresTheLast)
{
    Ro3Test::GameProgramRun game(Ro3Test::BuildContentDir());
    const Ro3Test::GameProgramOutcome run = game.Run(
        {"-initialmode", "benchmarkmode", "-trackid", "1", "-weatherid", "3", "-fps", "1", "-benchmarkseconds", "0.1"});
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_TRUE(run.Logged("BenchmarkMode: measuring each level for 0.100 s")) << run.log;
    EXPECT_FALSE(run.Logged("has no definition")) << run.log;
    // Nine levels, levels 2, 7 and 8 twice after their scenery change.
    EXPECT_EQ(run.CountLogged("StateBenchmarkTesting: "), 12) << run.log;
    for (int level = 0; level < 9; ++level)
        EXPECT_TRUE(run.Logged("BenchmarkMode: testing level " + std::to_string(level))) << level << run.log;
    EXPECT_FALSE(run.Logged("test failed")) << run.log;
    EXPECT_NE(run.output.find("benchmarkmode finished level:8"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("StateBenchmarkTesting: "), std::string::npos) << run.output;
    // Row 8 in the player's options, over the content's defaults (scenery 1,
    // particles 1, view distance 1000).
    const std::string options = game.WorkFolder() + "SystemConfig.xml";
    const std::map<const char*, int> row8 = {{"viewdist", 100000}, {"shadow", 1}, {"scenery", 3}, {"particles", 2}};
    for (const auto& [name, value] : row8)
        EXPECT_EQ(ChosenOption(options, name), value) << name;
}

} // namespace BenchmarkModeTestLocal
