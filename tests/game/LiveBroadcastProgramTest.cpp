// Two headless game processes on one local game server: the first races a
// qualifying run and broadcasts it, the second runs as the unattended TV
// editor, finds the broadcast in its start menu, watches it in the replay as
// the blocks arrive and sees the racer reach the finish with the first
// one's time.
#include "app/startup/DeveloperSwitch.h"
#include "support/GameProgramRun.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace LiveBroadcastProgramTestLocal {

std::string LiveReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LiveRun {
    int exitCode = -2;
    std::string log;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// One player's logged-in game: its own home (a profile of that nick) and working folder.
class LivePlayerGame {
public:
    LivePlayerGame(const std::string& content, const std::string& nick) : mContent(content)
    {
        const std::string folder = mHome.Path() + "config/ro3/ski/demo/";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "ProfileConfig.xml")
            << "<profiles active='" << nick << "'><profile id='" << nick << "'><player nickname='" << nick
            << "' password='pw' registered='1' loginOk='1' showagb='0'/></profile></profiles>";
        std::filesystem::copy_file(content + "SystemConfig.xml", mWork.Path() + "SystemConfig.xml");
    }

    // The race's time scale of the build: the race mode caps each frame's race
    // time, so the script's driver sees the course often enough to steer
    // through every gate even when two games at once make frames long.
    LiveRun Run(int port, const std::vector<std::string>& extra, const std::string& script)
    {
        std::ofstream(mWork.Path() + "input.txt") << script;
        std::vector<std::string> arguments = {
            "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
            "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
            "-installation", "00112233445566778899aabbccddeeff",
            "-lookseed", Ro3Test::kLookSeed, "-skiplauncher", "-res", mContent,
            "-inputscript", mWork.Path() + "input.txt", "-developer", "1", "-timescale", Ro3Test::kRaceTimeScale,
            "-gameserver", "127.0.0.1:" + std::to_string(port), "-broadcastclient", "1",
            "-logcategory", "broadcast"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const std::map<std::string, std::string> settings = {
            {"HOME", mHome.Path()},
            {"XDG_CONFIG_HOME", mHome.Path() + "config"},
            {"XDG_RUNTIME_DIR", mWork.Path()},
            {"RO3_SETTINGS_FILE", mWork.Path() + "registry.xml"},
            {"SDL_VIDEODRIVER", "offscreen"},
            {"ALSOFT_DRIVERS", "null"}};
        LiveRun run;
        run.exitCode =
            Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("game_program"), arguments, mWork.Path(), settings);
        run.log = Ro3Test::ReadStartChildLog(mWork.Path() + "game.log");
        Ro3Test::ExpectNoScreenFindings(run.log);
        return run;
    }

private:
    std::string mContent;
    TempFolder mHome;
    TempFolder mWork;
};

// The play menu's qualifying race on the demo track, up to its start menu.
const char* const kToQualifyingStartMenu = "0 until StateMenuMain\n"
                                           "0 until StateMenuMain/mainmenu/play\n"
                                           "0.3 key Return\n"
                                           "0 until StateMenuPlay\n"
                                           "0 until StateMenuPlay/playmenu/back\n"
                                           "0.3 key Down\n"
                                           "0.2 key Down\n"
                                           "0.2 key Return\n"
                                           "0 until Ro3.Menu::StateStartQualifying/ad_messagebox\n"
                                           "0.3 key Return\n"
                                           "0 until StateMenuTrackSelection\n"
                                           "0 until StateMenuTrackSelection/trackselection/back\n"
                                           "0.3 key Return\n"
                                           "0 until StateRaceLiveStartMenu\n";

// The number after the text in the log, -1 when the text is missing.
long NumberAfter(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + text.size(), nullptr, 10);
}

TEST(LiveBroadcastProgram, AnEditorWatchesAnotherGamesBroadcastRunToItsFinish)
{
    const Ro3Test::GeneratedContent content;
    ASSERT_EQ(content.GeneratorExit(), 0);
    TempFolder server;
    std::ofstream(server.Path() + "seed.json")
        << R"({"accounts": [{"nick": "ann", "password": "pw"}, {"nick": "ted", "password": "pw"}]})";
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("", server.Path() + "server.db", server.Path() + "seed.json", {"--any-login"}))
        << peer.GetError();

    const std::string racer = std::string(kToQualifyingStartMenu) +
                              "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                              "0.3 key Return\n"
                              "0 until StateRaceLiveStarting\n"
                              "1 press Up\n"
                              "0 until StateRaceLiveRacing\n"
                              "0 release Up\n"
                              "0 drive on\n"
                              "0 until StateRaceLiveFinished 120\n"
                              "0 drive off\n"
                              "0.5 quit\n";
    // The editor waits in its start menu until the broadcast is listed, then
    // watches it until its replay has ended and it looks for the next.
    std::filesystem::create_directories("test-output/live_broadcast");
    const std::string waitShot = std::filesystem::absolute("test-output/live_broadcast/tv_startmenu.png").string();
    std::filesystem::remove(waitShot);
    const std::string editor = std::string(kToQualifyingStartMenu) +
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               "0 text race_startmenu/tvwait\n"
                               "0 text race_startmenu/tvleave\n"
                               "0.5 shot " + waitShot + "\n"
                               "0 until StateRaceLiveReplay 120\n"
                               // The camera key changes the watched camera.
                               "1 key c\n"
                               "0.3 text race_replayer/cameraname\n"
                               "0 until StateRaceLiveStartMenu 120\n"
                               "0.5 quit\n";
    LivePlayerGame ann(content.Path(), "ann");
    LivePlayerGame ted(content.Path(), "ted");
    auto annRun = std::async(std::launch::async, [&] { return ann.Run(peer.GetPort(), {}, racer); });
    auto tedRun = std::async(std::launch::async, [&] { return ted.Run(peer.GetPort(), {"-tvmode", "1"}, editor); });
    const LiveRun a = annRun.get();
    const LiveRun t = tedRun.get();
    peer.Stop();
    EXPECT_EQ(a.exitCode, 0) << a.log;
    EXPECT_EQ(t.exitCode, 0) << t.log;
    for (const LiveRun* run : {&a, &t})
        EXPECT_FALSE(run->Logged("not shown after")) << run->log;
    // The watcher's start menu says that it waits, and how to leave.
    EXPECT_TRUE(t.Logged("GameInputScript: text race_startmenu/tvwait: \"Waiting for a race\"")) << t.log;
    EXPECT_TRUE(t.Logged("GameInputScript: text race_startmenu/tvleave: \"Escape: main menu\"")) << t.log;
    EXPECT_TRUE(t.Logged("ScreenChecks: tv_startmenu.png checked, 0 findings")) << t.log;
    // From the TV camera the watcher starts on to the one behind the racer.
    EXPECT_TRUE(t.Logged("GameInputScript: text race_replayer/cameraname: \"Behind the skier\"")) << t.log;
    const long finish = NumberAfter(a.log, "StateRaceLiveRacing: the player finished in ");
    ASSERT_GT(finish, 10000) << a.log;
    // The editor followed the racer's broadcast and received its blocks.
    EXPECT_TRUE(t.Logged("RaceLiveMode: following the broadcast of user")) << t.log;
    EXPECT_TRUE(std::regex_search(t.log, std::regex("got [1-9][0-9]* broadcast data blocks"))) << t.log;
    // The last block closed the record as finished, and the racer replayed
    // from the blocks reached the finish with the racer's own time.
    EXPECT_TRUE(std::regex_search(t.log, std::regex("AppendKeyEvents\\(\\) user [0-9]+ finalTime [0-9]+ finishState 0")))
        << t.log;
    EXPECT_TRUE(t.Logged("StateRaceLiveReplay: a racer stopped, finish state 0, time " + std::to_string(finish) +
                         " ms"))
        << finish << "\n" << t.log;
}

} // namespace LiveBroadcastProgramTestLocal
