// The road online as a player at home takes it, in the real programs: the
// README's scripts/play-online (game server, update server, updater, game)
// to a qualifying run in the game server's database; "Update" in a game
// without a version handing over to the real updater, which starts the game
// again with the version it installed; and a game without an updater that
// says so and stays. Screenshots are kept in test-output/online_road/.
#include "core/codecs/Sha256.h"
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/PlayOnlineRun.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace OnlineRoadProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line missing from the text in this order, or "" when all stand there.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found;
    }
    return std::string();
}

// Whether the process has ended (gone, or a zombie nobody collected yet).
bool ProcessEnded(long id)
{
    if (kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH)
        return true;
    const std::string stat = ReadText("/proc/" + std::to_string(id) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

std::string LowerHex(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The key pair of the updater's tests: the update server signs with its
// private half, the updater reads the public one from RO3_UPDATE_KEY.
std::string TestPublicKey()
{
    std::istringstream lines(Ro3Test::PeerProcess::ReadSourceFile("tests/updater/data/update_test_key.txt"));
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, 7, "public ") == 0)
            return line.substr(7);
    return std::string();
}

// The input script's steps from the main menu to the question the game asks
// before it goes online.
const char* const kToTheOnlineQuestion = "0 until StateMenuMain\n"
                                         "0 until StateMenuMain/mainmenu/play\n"
                                         "0.3 key Return\n"
                                         "0 until StateMenuPlay\n"
                                         "0 until StateMenuPlay/playmenu/back\n"
                                         // From "training" to "playonline".
                                         "0.3 key Down\n"
                                         "0.2 key Return\n";

class OnlineRoadProgram : public Ro3Test::GeneratedContentSuite {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
        mShots = std::filesystem::absolute("test-output/online_road");
        std::filesystem::create_directories(mShots);
    }

    // The script line that saves the frame on screen as that file of the
    // shots' folder (an older one removed first).
    std::string Shot(const std::string& name)
    {
        std::error_code ignored;
        std::filesystem::remove(mShots / name, ignored);
        mShotNames.push_back(name);
        return "shot " + (mShots / name).string() + "\n";
    }
    void ExpectEveryShot(const std::string& log)
    {
        for (const std::string& name : mShotNames) {
            EXPECT_GT(Ro3Test::ShotSize((mShots / name).string()), 1000u) << name << "\n" << log;
        }
    }

    // Runs a Python program of the test and returns its output.
    std::string RunPython(const TempFolder& folder, const std::vector<std::string>& arguments)
    {
        EXPECT_EQ(Ro3Test::RunProgramInFolder("/usr/bin/python3", arguments, folder.Path(), {}), 0)
            << ReadText(folder.Path() + "program.out");
        return ReadText(folder.Path() + "program.out");
    }

    std::filesystem::path mShots;
    std::vector<std::string> mShotNames;
};

// The README's way online, word for word, twice on one player's folder:
// scripts/play-online starts the game server, the update server and the
// updater, which starts the game with the version the game server takes.
// Without a display the game takes the way by itself: the first time it logs
// in as the seed's "ann" through the form, the second time (after an update
// is published as the README says) with the login ann's profile keeps, and
// each time it races the qualifying. Each run's own run stands in the
// database and the script lists it as new.
TEST_F(OnlineRoadProgram, PlayingOnlineAgainAfterAnUpdateRacesAgainAndListsTheNewRun)
{
    TempFolder folder;
    Ro3Test::PlayOnlineRun road(sContent->Path(), folder.Path() + "online");
    const std::string online = road.OnlineFolder();
    std::ofstream(folder.Path() + "runs.py")
        << "import sqlite3, sys\n"
           "db = sqlite3.connect(sys.argv[1])\n"
           "for nick, time in db.execute('SELECT nick, time FROM runs WHERE track = 1 AND weather = 3 "
           "ORDER BY rowid'):\n"
           "    print('%s %d' % (nick, time))\n";
    const std::vector<std::string> raced = {"setting passed versionhash Ski.1",
                                            "until Ro3.Menu::StateStartQualifying/ad_messagebox reached",
                                            "until StateRaceLiveRacing reached",
                                            "StateRaceLiveRacing: the player finished in",
                                            "until StateRaceLiveFinished/race_result reached",
                                            "GameInputScript: quit"};
    for (int round = 1; round <= 2; ++round) {
        if (round == 2) {
            EXPECT_FALSE(std::filesystem::exists(online + "install/news.txt"));
            // An update published as the README says: a packet of news.txt and its record.
            std::filesystem::create_directories(online + "patch");
            std::filesystem::create_directories(online + "server/files");
            std::ofstream(online + "patch/news.txt") << "Fresh snow on the demo track\n";
            const std::string record =
                RunPython(folder, {std::string(RO3_SOURCE_DIR) + "/tools/updatepacket.py", "packet", "--source",
                                   online + "patch", "--name", "news.lum", "--out", online + "server/files/news.lum",
                                   "news.txt"});
            std::ofstream(online + "server/records.txt") << record;
        }
        const Ro3Test::PlayOnlineOutcome run = road.Run();
        EXPECT_EQ(run.exitCode, 0) << round << run.output << run.log;
        // The updater checked the version and handed it to the game it watched.
        const std::string updaterLog = ReadText(road.InstallFolder() + "updater.log");
        EXPECT_NE(updaterLog.find("set versionhash Ski.1"), std::string::npos) << updaterLog;
        EXPECT_EQ(run.MissingInOrder(raced), "") << round << run.log << run.output;
        // Through the form the first time; the second time the profile logs in by itself.
        EXPECT_EQ(run.Logged("until StateMenuLogin/login reached"), round == 1) << round << run.log;
        EXPECT_FALSE(run.Logged("not shown after")) << round << run.log;
        // Its screens, copied where the other runs' screens are kept.
        for (const char* name : {"logged_in.png", "qualifying_result.png"}) {
            std::error_code failed;
            EXPECT_GT(Ro3Test::ShotSize(online + "shots/" + name), 1000u) << name << run.log;
            std::filesystem::copy_file(online + "shots/" + name,
                                       mShots / ("play_online_" + std::to_string(round) + "_" + name),
                                       std::filesystem::copy_options::overwrite_existing, failed);
        }
        // ann's qualifying runs on the demo track are in the database, one
        // more each time, and the script lists this run's as new.
        std::istringstream rows(RunPython(folder, {folder.Path() + "runs.py", road.Database()}));
        std::vector<std::string> stored;
        for (std::string row; std::getline(rows, row);)
            stored.push_back(row);
        ASSERT_EQ(stored.size(), static_cast<size_t>(round)) << run.output;
        ASSERT_EQ(stored.back().rfind("ann ", 0), 0u) << stored.back();
        const long time = std::stol(stored.back().substr(4));
        EXPECT_GT(time, 10000) << stored.back();
        // Named as the game names the track and the weather.
        char listed[96];
        std::snprintf(listed, sizeof(listed), "  ann, Demo slope, Sun, qualifying: %ld:%06.3f (new)\n",
                      time / 60000, static_cast<double>(time % 60000) / 1000.0);
        EXPECT_NE(run.output.find(listed), std::string::npos) << listed << run.output;
        EXPECT_EQ(run.output.find("raced no run"), std::string::npos) << run.output;
    }
    // The update was installed (stored scrambled, as every installed file)
    // before the game started the second time.
    std::error_code missing;
    EXPECT_EQ(std::filesystem::file_size(online + "install/news.txt", missing),
              std::string("Fresh snow on the demo track\n").size());
}

// A run of the script whose game could not race says so and fails, where it
// ended with 0 before and listed the runs of earlier games: here the game
// server the script is pointed at is down (its database stays), so the
// qualifying never opens and the game ends when its wait runs out.
TEST_F(OnlineRoadProgram, APlayOnlineWhoseGameRacedNothingSaysSoAndFails)
{
    TempFolder folder;
    Ro3Test::PlayOnlineRun road(sContent->Path(), folder.Path() + "online");
    // The lightest picture: the game only waits here.
    road.WriteLightOptions();
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", road.Database(),
                                       std::string(RO3_SOURCE_DIR) + "/tools/gameserver-seed.json",
                                       {"--version-hash", "Ski.1"}))
        << server.GetError();
    const int port = server.GetPort();
    server.Stop();
    const Ro3Test::PlayOnlineOutcome run = road.Run({}, {{"RO3_GAME_SERVER", "127.0.0.1:" + std::to_string(port)}});
    EXPECT_EQ(run.exitCode, 1) << run.output << run.log;
    EXPECT_NE(run.output.find("the updater ended with 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scripts/play-online: this game raced no run that reached the game server"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("(new)"), std::string::npos) << run.output;
    EXPECT_EQ(run.MissingInOrder({"until StateMenuLogin/login reached",
                                  "Ro3.Menu::StateStartQualifying/ad_messagebox not shown after"}),
              "")
        << run.log;
    EXPECT_FALSE(run.Logged("StateRaceLiveRacing")) << run.log;
}

// A game that has no version asks to be updated before it goes online;
// "Update" ends it and starts the updater beside it with the game's own
// arguments. The updater, in the game's installation folder, checks the
// version against the update server and starts the game again, which then
// has the version.
TEST_F(OnlineRoadProgram, UpdateHandsOverToTheRealUpdaterWhichStartsTheGameAgainWithItsVersion)
{
    TempFolder server;
    Ro3Test::PeerProcess updates;
    ASSERT_TRUE(updates.StartToolServer(
        "updateserver.py", {"--root", server.Path(), "--key",
                            Ro3Test::PeerProcess::SourceRoot() + "/tests/updater/data/update_test_key.txt"}))
        << updates.GetError();
    const std::string updaterBytes = ReadText(Ro3Test::ProgramPath("updater_program"));
    ASSERT_FALSE(updaterBytes.empty());
    uint8_t digest[Ro3::Sha256::kDigestSize];
    Ro3::Sha256::Compute(digest, reinterpret_cast<const uint8_t*>(updaterBytes.data()),
                         static_cast<int64_t>(updaterBytes.size()));
    std::filesystem::create_directories(server.Path() + "Ski/pc/live/demo");
    std::ofstream(server.Path() + "Ski/pc/live/demo/_main.txt")
        << "QuarnVersionFile\r\n" << LowerHex(digest, sizeof(digest)) << " @HOST@/files/updater\r\n1\r\n\r\n\r\n";

    Ro3Test::GameProgramRun game(sContent->Path());
    // The installation: what the updater starts, and the script of the game it starts.
    std::ofstream(game.WorkFolder() + "again.txt") << "0 until StateMenuMain\n"
                                                      "0 until StateMenuMain/mainmenu/play\n"
                                                      "0.5 " + Shot("started_again.png") +
                                                      "0.2 quit\n";
    TempFolder scratch;
    RunPython(scratch,
              {std::string(RO3_SOURCE_DIR) + "/tools/updatepacket.py", "config", "--out",
               game.WorkFolder() + "gameconfig.bin",
               "-game Ski -edition demo -language en -execute " + std::string(Ro3Test::ProgramPath("game_program")) +
                   " -updaterversion 32 -res " + sContent->Path() + " -omrapath omra -skiplauncher 1 -inputscript " +
                   game.WorkFolder() + "again.txt"});
    std::ofstream(game.WorkFolder() + "input.txt") << std::string(kToTheOnlineQuestion) +
                                                          "0 until Ro3.Menu::StateUpdater/messagebox/okay\n"
                                                          "0.5 " + Shot("update_asked.png") +
                                                          "0.2 key Return\n"
                                                          "5 quit\n";
    const std::string address = "127.0.0.1:" + std::to_string(updates.GetPort());
    const Ro3Test::GameProgramOutcome first = game.Run(
        {"-inputscript", game.WorkFolder() + "input.txt"},
        {{"RO3_UPDATE_HOST", address},
         {"RO3_UPDATE_KEY", TestPublicKey()},
         // No ad service: its step fails at once and the updater goes on.
         {"RO3_OMRA_SERVICE", "http://127.0.0.1:1/Service/update.asmx/GetUpdateFile"}});
    EXPECT_EQ(first.exitCode, 0) << first.log << first.output;
    const std::string updaterPath =
        std::filesystem::path(Ro3Test::ProgramPath("game_program")).parent_path().string() + "/updater";
    EXPECT_TRUE(first.Logged("MenuMode Updater Exit: starting " + updaterPath + " -")) << first.log;
    EXPECT_FALSE(first.Logged("GameInputScript: quit")) << first.log;
    const std::string started = "AppSystem::Run: started the exit process ";
    const size_t at = first.log.find(started);
    ASSERT_NE(at, std::string::npos) << first.log;
    const size_t idAt = first.log.find("(process ", at);
    ASSERT_NE(idAt, std::string::npos) << first.log;
    const long updaterId = std::stol(first.log.substr(idAt + 9));
    ASSERT_GT(updaterId, 1);

    // The updater waits for the game it starts; both end within two minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ProcessEnded(updaterId) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool ended = ProcessEnded(updaterId);
    if (!ended)
        kill(static_cast<pid_t>(updaterId), SIGKILL);
    EXPECT_TRUE(ended);
    const std::string updaterLog = ReadText(game.WorkFolder() + "updater.log");
    EXPECT_NE(updaterLog.find("version 1"), std::string::npos) << updaterLog;
    // The game again, watched by the updater and with the version it handed.
    const std::string again = Ro3Test::ReadStartChildLog(game.WorkFolder() + "game.log");
    Ro3Test::ExpectNoScreenFindings(again);
    const std::string missing =
        MissingInOrder(again, {"setting passed versionhash Ski.1", "until StateMenuMain/mainmenu/play reached",
                               "GameInputScript: quit", "Application finished, errorcode=0"});
    EXPECT_EQ(missing, "") << again << ReadText(game.WorkFolder() + "program.out") << updaterLog;
    ExpectEveryShot(first.log);
}

// A game whose updater cannot start does not close on "Update": without an
// updater beside it, or in a folder that is no installation (as scripts/run's
// build/run/), the box says why, its button leads back to the play menu, and
// the game goes on. A run that no updater watches prints no watchdog link
// lines either.
TEST_F(OnlineRoadProgram, WhenTheUpdaterCannotStartTheGameSaysSoAndStays)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* reason;
    };
    const Case cases[] = {
        {"no_updater", {"-updater", "no_such_updater"},
         "UpdaterHandOver: no updater program 'no_such_updater' to start in"},
        {"no_installation", {}, "UpdaterHandOver: no installation (gameconfig.bin) for the updater in"},
    };
    for (const Case& c : cases) {
        Ro3Test::GameProgramRun game(sContent->Path());
        std::ofstream(game.WorkFolder() + "input.txt")
            << std::string(kToTheOnlineQuestion) +
                   "0 until Ro3.Menu::StateUpdater/messagebox/okay\n"
                   "0.5 key Return\n"
                   "0 until Ro3.Menu::StateUpdater/messagebox/okay\n"
                   "0.8 " + Shot(std::string(c.name) + ".png") +
                   "0.2 key Return\n"
                   "0 until StateMenuPlay/playmenu/back\n"
                   "0.5 " + Shot(std::string(c.name) + "_back_in_play_menu.png") +
                   "0.2 quit\n";
        std::vector<std::string> arguments = {"-inputscript", game.WorkFolder() + "input.txt"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ro3Test::GameProgramOutcome run = game.Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << c.name << run.log << run.output;
        const std::string missing = MissingInOrder(
            run.log, {"until Ro3.Menu::StateUpdater/messagebox/okay reached", c.reason,
                      "until Ro3.Menu::StateUpdater/messagebox/okay reached",
                      "until StateMenuPlay/playmenu/back reached", "GameInputScript: quit"});
        EXPECT_EQ(missing, "") << c.name << run.log;
        EXPECT_FALSE(run.Logged("MenuMode Updater Exit")) << c.name << run.log;
        EXPECT_FALSE(run.Logged("started the exit process")) << c.name << run.log;
        EXPECT_EQ(run.output.find("<Get"), std::string::npos) << c.name << run.output;
        ExpectEveryShot(run.log);
    }
}

} // namespace OnlineRoadProgramTestLocal
