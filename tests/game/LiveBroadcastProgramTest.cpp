// Two headless game processes on one local game server: the first races a
// qualifying run and broadcasts it, the second runs as the unattended TV
// editor, finds the broadcast in its start menu, watches it in the replay as
// the blocks arrive and sees the racer reach the finish with the first
// one's time. The racer starts once the editor waits in its start menu, as
// the README tells the two players; an editor that comes while a run is
// under way watches it from its start.
#include "app/startup/DeveloperSwitch.h"
#include "game/GameWaitSign.h"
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
        // Each game waits for the other at a sign, and the sanitized build
        // races in real time: a busy machine may take minutes for both roads.
        run.exitCode = Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("game_program"), arguments, mWork.Path(),
                                                   settings, 900);
        run.log = Ro3Test::ReadStartChildLog(mWork.Path() + "game.log");
        Ro3Test::ExpectNoScreenFindings(run.log);
        return run;
    }

    // The log the running game writes.
    std::string LogFile() const { return mWork.Path() + "game.log"; }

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

// The qualifying's run from its start menu to the finish, the steps before
// the start and those in the race (after the push-off, the driver steering)
// given.
std::string RaceSteps(const std::string& beforeStart, const std::string& inRace)
{
    return std::string(kToQualifyingStartMenu) + "0 until StateRaceLiveStartMenu/race_startmenu/menu\n" +
           beforeStart +
           "0.3 key Return\n"
           "0 until StateRaceLiveStarting\n"
           "1 press Up\n"
           "0 until StateRaceLiveRacing\n"
           "0 release Up\n"
           "0 drive on\n" +
           inRace +
           "0 until StateRaceLiveFinished 300\n"
           "0 drive off\n"
           "0.5 quit\n";
}

// Both games ended well, and the editor followed the racer's broadcast,
// received its blocks, and replayed the racer from them to the finish with
// the racer's own time.
void ExpectWatchedToTheFinish(const LiveRun& racer, const LiveRun& editor)
{
    EXPECT_EQ(racer.exitCode, 0) << racer.log;
    EXPECT_EQ(editor.exitCode, 0) << editor.log;
    for (const LiveRun* run : {&racer, &editor})
        EXPECT_FALSE(run->Logged("not shown after")) << run->log;
    const long finish = NumberAfter(racer.log, "StateRaceLiveRacing: the player finished in ");
    ASSERT_GT(finish, 10000) << racer.log;
    EXPECT_TRUE(editor.Logged("RaceLiveMode: following the broadcast of user")) << editor.log;
    EXPECT_TRUE(std::regex_search(editor.log, std::regex("got [1-9][0-9]* broadcast data blocks"))) << editor.log;
    // The last block closed the record as finished.
    EXPECT_TRUE(
        std::regex_search(editor.log, std::regex("AppendKeyEvents\\(\\) user [0-9]+ finalTime [0-9]+ finishState 0")))
        << editor.log;
    EXPECT_TRUE(editor.Logged("StateRaceLiveReplay: a racer stopped, finish state 0, time " + std::to_string(finish) +
                              " ms"))
        << finish << "\n" << editor.log;
}

// The content, a game server with the two players' accounts, and a folder for
// the signs the test gives one game when the other waits.
class LiveBroadcastProgram : public Ro3Test::GeneratedContentSuite {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sContent->GeneratorExit(), 0);
        std::ofstream(mServer.Path() + "seed.json")
            << R"({"accounts": [{"nick": "ann", "password": "pw"}, {"nick": "ted", "password": "pw"}]})";
        ASSERT_TRUE(mPeer.StartGameServer("", mServer.Path() + "server.db", mServer.Path() + "seed.json",
                                          {"--any-login"}))
            << mPeer.GetError();
    }

    // A sign the test writes once a game's log (the editor's or the racer's) shows the text.
    struct Sign {
        bool editorLog = false;
        std::string text;
        std::string file;
    };
    struct Runs {
        LiveRun racer;
        LiveRun editor;
        // Whether each sign's text was logged.
        std::vector<bool> shown;
    };

    // The racer "ann" and the editor "ted" played at once, each sign written
    // in its turn once its text is logged.
    Runs RunBoth(const std::string& racerScript, const std::string& editorScript, const std::vector<Sign>& signs)
    {
        LivePlayerGame ann(sContent->Path(), "ann");
        LivePlayerGame ted(sContent->Path(), "ted");
        auto annRun = std::async(std::launch::async, [&] { return ann.Run(mPeer.GetPort(), {}, racerScript); });
        auto tedRun = std::async(std::launch::async,
                                 [&] { return ted.Run(mPeer.GetPort(), {"-tvmode", "1"}, editorScript); });
        Runs runs;
        for (const Sign& sign : signs)
            runs.shown.push_back(sign.editorLog
                                     ? Ro3Test::SignOnceLogged(ted.LogFile(), sign.text, sign.file, tedRun)
                                     : Ro3Test::SignOnceLogged(ann.LogFile(), sign.text, sign.file, annRun));
        runs.racer = annRun.get();
        runs.editor = tedRun.get();
        mPeer.Stop();
        return runs;
    }

    TempFolder mServer;
    Ro3Test::PeerProcess mPeer;
    TempFolder mSigns;
};

TEST_F(LiveBroadcastProgram, AnEditorWatchesAnotherGamesBroadcastRunToItsFinish)
{
    // The racer races once the editor's log shows it waiting in its start
    // menu (its shot of the wait checked): a broadcast listed before would be
    // watched at once, and the editor's steps in its start menu would meet it
    // only after the run.
    const std::string editorWaits = mSigns.Path() + "editor-waits";
    const std::string racer = RaceSteps(Ro3Test::UntilSignStep(editorWaits), "");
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
                               "0 until StateRaceLiveReplay 300\n"
                               // The camera key changes the watched camera.
                               "1 key c\n"
                               "0.3 text race_replayer/cameraname\n"
                               "0 until StateRaceLiveStartMenu 300\n"
                               "0.5 quit\n";
    const Runs runs = RunBoth(racer, editor, {{true, "ScreenChecks: tv_startmenu.png checked", editorWaits}});
    const LiveRun& t = runs.editor;
    EXPECT_TRUE(runs.shown[0]) << t.log;
    // The editor waited in its start menu before the broadcast came.
    EXPECT_LT(t.log.find("ScreenChecks: tv_startmenu.png checked"), t.log.find("StateRaceLiveStartMenu: watching"))
        << t.log;
    // The watcher's start menu says that it waits, and how to leave.
    EXPECT_TRUE(t.Logged("GameInputScript: text race_startmenu/tvwait: \"Waiting for a race\"")) << t.log;
    EXPECT_TRUE(t.Logged("GameInputScript: text race_startmenu/tvleave: \"Escape: main menu\"")) << t.log;
    EXPECT_TRUE(t.Logged("ScreenChecks: tv_startmenu.png checked, 0 findings")) << t.log;
    // From the TV camera the watcher starts on to the one behind the racer.
    EXPECT_TRUE(t.Logged("GameInputScript: text race_replayer/cameraname: \"Behind the skier\"")) << t.log;
    ExpectWatchedToTheFinish(runs.racer, t);
}

// An editor that opens its start menu while a run is broadcast finds it
// listed there and watches it from its first block to its finish. The racer
// holds his run paused once it is under way until the editor follows it, so
// that the editor comes in the middle of the run however slow the machine.
TEST_F(LiveBroadcastProgram, AnEditorComingDuringARunWatchesItFromItsStartToItsFinish)
{
    const std::string racerPaused = mSigns.Path() + "racer-paused";
    const std::string editorFollows = mSigns.Path() + "editor-follows";
    const std::string racer = RaceSteps("", "0 until race:4\n"
                                            "0.5 key Escape\n"
                                            "0 until StateRaceLivePaused\n" +
                                                Ro3Test::UntilSignStep(editorFollows) +
                                                "0.2 key Escape\n"
                                                "0 until StateRaceLiveResume\n"
                                                "0 until StateRaceLiveRacing\n");
    const std::string editor = "0 until StateMenuMain\n" + Ro3Test::UntilSignStep(racerPaused) +
                               kToQualifyingStartMenu +
                               "0 until StateRaceLiveReplay 300\n"
                               "0 until StateRaceLiveStartMenu 300\n"
                               "0.5 quit\n";
    const Runs runs = RunBoth(racer, editor,
                              {{false, "until StateRaceLivePaused reached", racerPaused},
                               {true, "RaceLiveMode: following the broadcast", editorFollows}});
    EXPECT_TRUE(runs.shown[0]) << runs.racer.log;
    EXPECT_TRUE(runs.shown[1]) << runs.editor.log;
    ExpectWatchedToTheFinish(runs.racer, runs.editor);
}

} // namespace LiveBroadcastProgramTestLocal
