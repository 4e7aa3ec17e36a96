// A live race at home the README's way (scripts/play-online, no developer
// mode, every request through http_proxy), each player logged in through the
// form. "ann" plays first: her script starts the game server (it takes only
// the version the update server gives) on the address of a home network, a
// second loopback address here; "bob" joins it from a folder of his own, as
// from a second machine, and runs as the unattended TV editor. A second game
// started from ann's folder while she plays says why it cannot and fails. ann
// races a qualifying run and broadcasts it; bob's game waits in its start menu
// until the broadcast is listed, follows it as its blocks arrive and shows the
// racer in ann's own suit, her split time at a checkpoint, and her finish with
// her time. Shots are kept in test-output/online_road_live/.
#include "core/math/MwcRandom.h"
#include "game/GameWaitSign.h"
#include "support/GeneratedContent.h"
#include "support/PictureFile.h"
#include "support/PlayOnlineRun.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace OnlineRoadLiveProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after the text in the log, -1 when the text is missing.
long NumberAfter(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + text.size(), nullptr, 10);
}

// The dress hue (degrees) of a new player's look drawn at the second of
// "-lookseed".
double SeededDressHue(uint32_t seed) { return Ro3::MwcRandom(seed).NextFloat() * 360.0; }

// Pixels of the shot in a colour of the hue (degrees) at full saturation, as
// the suit's dress colour is: snow, sky and the HUD's dark cards stay below
// the saturation asked for.
int CountHuePixels(const std::string& path, double hue)
{
    const Ro3Test::Picture picture = Ro3Test::LoadPicture(path);
    int count = 0;
    for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
        const double r = picture.pixels[i] / 255.0;
        const double g = picture.pixels[i + 1] / 255.0;
        const double b = picture.pixels[i + 2] / 255.0;
        const double high = std::max({r, g, b});
        const double low = std::min({r, g, b});
        if (high < 0.25 || (high - low) / high < 0.8)
            continue;
        double h = 0.0;
        if (high == r)
            h = 60.0 * std::fmod((g - b) / (high - low) + 6.0, 6.0);
        else if (high == g)
            h = 60.0 * ((b - r) / (high - low) + 2.0);
        else
            h = 60.0 * ((r - g) / (high - low) + 4.0);
        const double apart = std::fabs(h - hue);
        if (std::min(apart, 360.0 - apart) < 25.0)
            ++count;
    }
    return count;
}

// The text the script's "text" step logged for the element, "(none)" without one.
std::string LoggedText(const std::string& log, const std::string& element)
{
    const std::string head = "GameInputScript: text " + element + ": \"";
    const size_t at = log.find(head);
    if (at == std::string::npos)
        return "(none)";
    const size_t from = at + head.size();
    const size_t to = log.find('"', from);
    return to == std::string::npos ? "(none)" : log.substr(from, to - from);
}

// The address of the game server the script started ("game server on
// ADDRESS:PORT, ..." in its output), once it says so; "" when the run ended
// first or the guard passed.
std::string StartedGameServer(const std::string& output, const std::future<Ro3Test::PlayOnlineOutcome>& run)
{
    const std::regex started("game server on ([0-9.]+:[0-9]+),");
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (bool ended = false; !ended && std::chrono::steady_clock::now() < guard;) {
        ended = run.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
        std::smatch found;
        const std::string text = ReadText(output);
        if (std::regex_search(text, found, started))
            return found[1];
    }
    return std::string();
}

// scripts/play-online once more from a player's folder (RO3_ONLINE_DIR) while
// his game plays, as a second player from the same checkout who forgot his
// own folder would start it, with a game of his own to play (a script that
// quits, where a player at a display plays: not the script's own way without
// one); its output goes to a folder of its own.
int RunFromTheSameFolder(const std::string& content, const std::string& online, const std::string& gameServer,
                         const std::string& outputFolder, std::string& output)
{
    const std::string build =
        std::filesystem::path(Ro3Test::ProgramPath("game_program")).parent_path().parent_path().parent_path().string();
    std::ofstream(outputFolder + "quit.txt") << "0 until StateMenuMain\n0.5 quit\n";
    const int exitCode = Ro3Test::RunProgramInFolder(
        "/bin/bash", {std::string(RO3_SOURCE_DIR) + "/scripts/play-online", "-inputscript", outputFolder + "quit.txt"},
        outputFolder,
        {{"BUILD_DIR", build}, {"RO3_SKIP_BUILD", "1"}, {"RO3_CONTENT_DIR", content}, {"RO3_ONLINE_DIR", online},
         {"RO3_GAME_SERVER", gameServer}},
        300);
    output = ReadText(outputFolder + "program.out");
    return exitCode;
}

using OnlineRoadLiveProgram = Ro3Test::GeneratedContentSuite;

TEST_F(OnlineRoadLiveProgram, AnEditorFollowsAnotherPlayersBroadcastRunToItsFinish)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
    const std::filesystem::path shots = std::filesystem::absolute("test-output/online_road_live");
    std::filesystem::create_directories(shots);
    const std::vector<std::string> names = {"editor_waiting.png", "editor_watching.png", "editor_split.png",
                                            "racer_racing.png", "racer_result.png"};
    for (const std::string& name : names) {
        std::error_code ignored;
        std::filesystem::remove(shots / name, ignored);
    }
    TempFolder folder;
    // Each new player's look is drawn from his seed: two suits of clearly
    // different colours.
    const uint32_t annSeed = 6;
    const double annHue = SeededDressHue(annSeed);
    uint32_t bobSeed = annSeed;
    for (double apart = 0.0; apart < 90.0;) {
        ++bobSeed;
        apart = std::fabs(annHue - SeededDressHue(bobSeed));
        apart = std::min(apart, 360.0 - apart);
    }

    // The racer starts once the editor waits in his start menu (its shot is
    // there) and the second game from her folder has been tried.
    const std::string waiting = (shots / "editor_waiting.png").string();
    const std::string tried = folder.Path() + "second-game-tried";
    const std::string racer = Ro3Test::LoginToQualifyingSteps("ann", "pw") +
                              "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                              "0 until file:" + waiting + " 300\n"
                              "0 until file:" + tried + " 300\n"
                              "0.3 key Return\n"
                              "0 until StateRaceLiveStarting\n"
                              "1 press Up\n"
                              "0 until StateRaceLiveRacing\n"
                              "0 release Up\n"
                              "0 drive on\n"
                              "4 shot " + (shots / "racer_racing.png").string() + "\n"
                              "0 until StateRaceLiveFinished 300\n"
                              "0 drive off\n"
                              "0 until StateRaceLiveFinished/race_result\n"
                              "0.8 shot " + (shots / "racer_result.png").string() + "\n"
                              "0.2 quit\n";
    // The editor watches the broadcast, reads the split card at the racer's
    // first checkpoint, and waits until its replay has ended and he looks for
    // the next.
    const std::string editor = Ro3Test::LoginToQualifyingSteps("bob", "pw") +
                               "0.5 shot " + waiting + "\n"
                               "0 until StateRaceLiveReplay 300\n"
                               "3 shot " + (shots / "editor_watching.png").string() + "\n"
                               "0 until StateHudCheckpointFreeze|StateHudCheckpointCount 300\n"
                               "0.5 text hud_splittime_single/playertime\n"
                               "0 shot " + (shots / "editor_split.png").string() + "\n"
                               "0 until StateRaceLiveStartMenu 300\n"
                               "0.5 quit\n";
    Ro3Test::PlayOnlineRun annRoad(sContent->Path(), folder.Path() + "ann");
    Ro3Test::PlayOnlineRun bobRoad(sContent->Path(), folder.Path() + "bob");
    annRoad.WriteLightOptions();
    bobRoad.WriteLightOptions();
    std::ofstream(folder.Path() + "ann.txt") << racer;
    std::ofstream(folder.Path() + "bob.txt") << editor;
    // ann's script starts the game server on the home network's address.
    auto annRun = std::async(std::launch::async, [&] {
        return annRoad.Run({"-inputscript", folder.Path() + "ann.txt", "-broadcastclient", "1", "-lookseed",
                            std::to_string(annSeed), "-logcategory", "network"},
                           {{"RO3_LISTEN", "127.0.0.2"}}, 900);
    });
    const std::string gameServer = StartedGameServer(annRoad.OnlineFolder() + "program.out", annRun);
    // bob joins it, as the README tells a second player.
    std::future<Ro3Test::PlayOnlineOutcome> bobRun;
    if (!gameServer.empty())
        bobRun = std::async(std::launch::async, [&] {
            return bobRoad.Run({"-inputscript", folder.Path() + "bob.txt", "-broadcastclient", "1", "-tvmode", "1",
                                "-lookseed", std::to_string(bobSeed), "-logcategory", "broadcast",
                                "-logcategory", "network"},
                               {{"RO3_GAME_SERVER", gameServer}}, 900);
        });
    // While ann plays (she waits for the sign), a second game from her folder.
    std::string secondOutput;
    int secondExit = -2;
    if (bobRun.valid() && Ro3Test::WaitForFileWhileRunning(waiting, annRun)) {
        std::filesystem::create_directories(folder.Path() + "second");
        secondExit = RunFromTheSameFolder(sContent->Path(), annRoad.OnlineFolder(), gameServer,
                                          folder.Path() + "second/", secondOutput);
    }
    std::ofstream(tried) << "tried\n";
    const Ro3Test::PlayOnlineOutcome a = annRun.get();
    ASSERT_TRUE(bobRun.valid()) << "ann's script named no game server on 127.0.0.2\n" << a.output;
    const Ro3Test::PlayOnlineOutcome t = bobRun.get();
    EXPECT_TRUE(gameServer.rfind("127.0.0.2:", 0) == 0) << gameServer;
    // The second game said why it could not play and failed.
    EXPECT_EQ(secondExit, 1) << secondOutput;
    EXPECT_NE(secondOutput.find("a game already plays from " + annRoad.OnlineFolder().substr(
                                    0, annRoad.OnlineFolder().size() - 1)),
              std::string::npos)
        << secondOutput;
    EXPECT_NE(secondOutput.find("RO3_ONLINE_DIR="), std::string::npos) << secondOutput;
    for (const Ro3Test::PlayOnlineOutcome* run : {&a, &t}) {
        EXPECT_EQ(run->exitCode, 0) << run->output << run->log;
        EXPECT_FALSE(run->Logged("not shown after")) << run->log;
        EXPECT_FALSE(run->Logged("DEVELOPER MODE")) << run->log;
        EXPECT_TRUE(run->Logged("setting passed versionhash Ski.1")) << run->log;
        // The game took its server from the proxy setting.
        EXPECT_FALSE(run->Logged("Game::Startup() game server")) << run->log;
    }
    const long finish = NumberAfter(a.log, "StateRaceLiveRacing: the player finished in ");
    ASSERT_GT(finish, 10000) << a.log;
    // The editor followed the racer's broadcast and received its blocks; the
    // last closed the record as finished, and the racer replayed from them
    // reached the finish with ann's own time.
    EXPECT_TRUE(t.Logged("RaceLiveMode: following the broadcast of user")) << t.log;
    EXPECT_TRUE(std::regex_search(t.log, std::regex("got [1-9][0-9]* broadcast data blocks"))) << t.log;
    EXPECT_TRUE(t.Logged("StateRaceLiveReplay: a racer stopped, finish state 0, time " + std::to_string(finish) +
                         " ms"))
        << finish << "\n" << t.log;
    // The TV game took bob in with the version his updater handed him.
    EXPECT_FALSE(t.Logged("ERROR_INVALIDVERSION")) << t.log;
    // The racer's split card showed the time he reached the checkpoint in,
    // not the empty " -:--.---" of a time nobody knew.
    const std::string split = LoggedText(t.log, "hud_splittime_single/playertime");
    EXPECT_TRUE(std::regex_match(split, std::regex(" [0-9]:[0-5][0-9]\\.[0-9]{3}"))) << split << "\n" << t.log;
    EXPECT_NE(split, " 0:00.000") << t.log;
    for (const std::string& name : names)
        EXPECT_GT(Ro3Test::ShotSize((shots / name).string()), 1000u) << name;
    // The broadcast race is drawn: its course, not the sky alone.
    EXPECT_EQ(Ro3Test::RaceFrameFinding(Ro3Test::LoadPicture((shots / "racer_racing.png").string())), "");
    // The racer races in ann's own suit: her dress colour covers much of him.
    EXPECT_GT(CountHuePixels((shots / "editor_watching.png").string(), annHue), 600) << annHue;
}

} // namespace OnlineRoadLiveProgramTestLocal
