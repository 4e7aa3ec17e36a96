// A live race the README's way (scripts/play-online, no developer mode, every
// request through http_proxy): two players' games on one game server, each
// logged in through the form. "ann" races a qualifying run and broadcasts it;
// "ted" runs as the unattended TV editor, waits in his start menu until the
// broadcast is listed, follows it as its blocks arrive and sees the racer
// finish with ann's time. Shots are kept in test-output/online_road_live/.
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/PictureFile.h"
#include "support/PlayOnlineRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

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

using OnlineRoadLiveProgram = Ro3Test::GeneratedContentSuite;

TEST_F(OnlineRoadLiveProgram, AnEditorFollowsAnotherPlayersBroadcastRunToItsFinish)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
    const std::filesystem::path shots = std::filesystem::absolute("test-output/online_road_live");
    std::filesystem::create_directories(shots);
    const std::vector<std::string> names = {"editor_waiting.png", "editor_watching.png", "racer_result.png"};
    for (const std::string& name : names) {
        std::error_code ignored;
        std::filesystem::remove(shots / name, ignored);
    }
    TempFolder folder;
    std::ofstream(folder.Path() + "seed.json")
        << R"({"accounts": [{"nick": "ann", "password": "pw"}, {"nick": "ted", "password": "pw"}]})";
    // A TV editor's game sends the developers' version, whatever its updater
    // handed it: this server takes any version.
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", folder.Path() + "game.sqlite", folder.Path() + "seed.json"))
        << server.GetError();
    const std::map<std::string, std::string> settings = {
        {"RO3_GAME_SERVER", "127.0.0.1:" + std::to_string(server.GetPort())}};

    // The racer starts once the editor waits in his start menu (its shot is there).
    const std::string waiting = (shots / "editor_waiting.png").string();
    const std::string racer = Ro3Test::LoginToQualifyingSteps("ann", "pw") +
                              "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                              "0 until file:" + waiting + " 300\n"
                              "0.3 key Return\n"
                              "0 until StateRaceLiveStarting\n"
                              "1 press Up\n"
                              "0 until StateRaceLiveRacing\n"
                              "0 release Up\n"
                              "0 drive on\n"
                              "0 until StateRaceLiveFinished 300\n"
                              "0 drive off\n"
                              "0 until StateRaceLiveFinished/race_result\n"
                              "0.8 shot " + (shots / "racer_result.png").string() + "\n"
                              "0.2 quit\n";
    // The editor watches the broadcast until its replay has ended and he
    // looks for the next.
    const std::string editor = Ro3Test::LoginToQualifyingSteps("ted", "pw") +
                               "0.5 shot " + waiting + "\n"
                               "0 until StateRaceLiveReplay 300\n"
                               "3 shot " + (shots / "editor_watching.png").string() + "\n"
                               "0 until StateRaceLiveStartMenu 300\n"
                               "0.5 quit\n";
    Ro3Test::PlayOnlineRun annRoad(sContent->Path(), folder.Path() + "ann");
    Ro3Test::PlayOnlineRun tedRoad(sContent->Path(), folder.Path() + "ted");
    annRoad.WriteLightOptions();
    tedRoad.WriteLightOptions();
    std::ofstream(folder.Path() + "ann.txt") << racer;
    std::ofstream(folder.Path() + "ted.txt") << editor;
    auto annRun = std::async(std::launch::async, [&] {
        return annRoad.Run({"-inputscript", folder.Path() + "ann.txt", "-broadcastclient", "1", "-logcategory",
                            "network"},
                           settings, 900);
    });
    auto tedRun = std::async(std::launch::async, [&] {
        return tedRoad.Run({"-inputscript", folder.Path() + "ted.txt", "-broadcastclient", "1", "-tvmode", "1",
                            "-logcategory", "broadcast", "-logcategory", "network"},
                           settings, 900);
    });
    const Ro3Test::PlayOnlineOutcome a = annRun.get();
    const Ro3Test::PlayOnlineOutcome t = tedRun.get();
    server.Stop();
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
    for (const std::string& name : names)
        EXPECT_GT(Ro3Test::ShotSize((shots / name).string()), 1000u) << name;
}

} // namespace OnlineRoadLiveProgramTestLocal
