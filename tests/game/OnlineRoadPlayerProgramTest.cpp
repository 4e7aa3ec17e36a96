// One new player's evening online, the README's way (scripts/play-online:
// the installation, the updater starting the game, every request through
// http_proxy to the game server, no developer mode), in one game as a player
// plays it: he registers a nick of his own through the form, he races a
// qualifying run during which the game server goes down
// and comes back on its port and database, and Retry at the finish stores
// the run once; the rankings and the achievements pages then answer. The
// game server is the test's own (the script takes it through
// RO3_GAME_SERVER), so that the test can stop it and start it again. Shots
// are kept in test-output/online_road_player/.
#include "support/DatabaseRows.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/PictureFile.h"
#include "support/PlayOnlineRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace OnlineRoadPlayerProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the game's script has written the file (its sign that it came
// that far); false when the run ended first or took longer than the guard.
bool WaitForFile(const std::string& path, const std::future<Ro3Test::PlayOnlineOutcome>& run)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    while (std::chrono::steady_clock::now() < guard) {
        std::error_code missing;
        if (std::filesystem::exists(path, missing))
            return true;
        if (run.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            return std::filesystem::exists(path, missing);
    }
    return false;
}

// The sign-up page's "register" through the terms and both pages of the
// registration form (the nick, the password twice, then the person), as the
// keys lead a player; the server's answer box is confirmed.
std::string RegistrationSteps(const std::string& nick, const std::string& password)
{
    return "0 until Ro3.Menu::StateSignup/signup/login\n"
           "0.3 key Return\n"
           "0 until Ro3.Menu::StateAgb\n"
           // The terms accepted, then down to "next".
           "0.3 key Return\n"
           "0.1 key Down\n"
           "0.1 key Right\n"
           "0.1 key Return\n"
           "0 until Ro3.Menu::StateRegistration\n"
           "0.5 type " + nick + "\n"
           "0.1 key Tab\n"
           "0.1 type " + password + "\n"
           "0.1 key Tab\n"
           "0.1 type " + password + "\n"
           "0.1 key Return\n"
           "0.3 type Nora\n"
           "0.1 key Tab\n0.1 type Berg\n"
           "0.1 key Tab\n0.1 type nora@example.org\n"
           "0.1 key Tab\n0.1 type 1990\n"
           "0.1 key Tab\n0.1 type 2\n"
           "0.1 key Tab\n0.1 type 7\n"
           "0.1 key Tab\n0.1 type Hillroad\n"
           "0.1 key Tab\n0.1 type 5\n"
           "0.1 key Tab\n0.1 type 3000\n"
           "0.1 key Tab\n0.1 type Bern\n"
           // Past "male" to "female", ticked, then past the country and
           // ranking buttons and "back" to "register".
           "0.1 key Tab\n0.1 key Tab\n0.1 key space\n"
           "0.1 key Tab\n0.1 key Tab\n0.1 key Tab\n0.1 key Tab\n0.1 key Tab\n"
           "0.1 key Tab\n0.1 key Tab\n0.1 key Return\n"
           "0 until Ro3.Menu::StateRegistrationSend/messagebox\n"
           "0.3 key Return\n";
}

class OnlineRoadPlayerProgram : public Ro3Test::GeneratedContentSuite {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
        mShots = std::filesystem::absolute("test-output/online_road_player");
        std::filesystem::create_directories(mShots);
    }

    // The shot's path in the shots' folder, an older one removed first.
    std::string Shot(const std::string& name)
    {
        std::error_code ignored;
        std::filesystem::remove(mShots / name, ignored);
        mShotNames.push_back(name);
        return (mShots / name).string();
    }
    void ExpectEveryShot(const std::string& log) const
    {
        for (const std::string& name : mShotNames)
            EXPECT_GT(Ro3Test::ShotSize((mShots / name).string()), 1000u) << name << "\n" << log;
    }

    std::filesystem::path mShots;
    std::vector<std::string> mShotNames;
};

TEST_F(OnlineRoadPlayerProgram, ANewPlayerRegistersAndHisRunOutlivesAnOutageBeforeRankingsAndAchievements)
{
    const std::string nick = "Nora_7";
    const std::string password = "Snow-Pass-2026";
    TempFolder folder;
    // The game server as the script would start it (the version its update
    // server hands out), with the demo's tournament and achievements, on a
    // database the restart finds again.
    std::ofstream(folder.Path() + "seed.json")
        << R"({"tournaments": [{"id": 9, "name": "Cup", "track": 1, "weather": 3}],)"
        << R"( "achievement_config": [[1, 0, 3, 1000, 0]], "accounts": [{"nick": "ann", "password": "pw"}]})";
    const std::string database = folder.Path() + "game.sqlite";
    const std::vector<std::string> options = {"--version-hash", "Ski.1"};
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", database, folder.Path() + "seed.json", options)) << server.GetError();
    const int port = server.GetPort();

    const std::string racing = Shot("qualifying_racing.png");
    const std::string retry = Shot("qualifying_retry.png");
    const std::string serverBack = folder.Path() + "server-back";
    const std::string script =
        "0 until StateMenuMain\n"
        "0 until StateMenuMain/mainmenu/play\n"
        "0.3 key Return\n"
        "0 until StateMenuPlay/playmenu/back\n"
        // From "training" to "playonline".
        "0.3 key Down\n"
        "0.2 key Return\n" +
        RegistrationSteps(nick, password) +
        "0 until StateMenuMain/mainmenu/play\n"
        "0.5 shot " + Shot("registered.png") + "\n"
        "0.3 key Return\n"
        "0 until StateMenuPlay/playmenu/qualify\n"
        "0.3 click playmenu/qualify\n"
        "0 until Ro3.Menu::StateStartQualifying/ad_messagebox\n"
        "0.3 key Return\n"
        "0 until StateMenuTrackSelection/trackselection/back\n"
        "0.3 key Return\n"
        "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
        "0.3 key Return\n"
        "0 until StateRaceLiveStarting\n"
        "1 press Up\n"
        "0 until StateRaceLiveRacing\n"
        "0 release Up\n"
        "0 drive on\n"
        // The test stops the server once this picture is there.
        "0.5 shot " + racing + "\n"
        "0 until StateRaceLiveSendGame/networkbox_retry 300\n"
        "0 drive off\n"
        // The test starts the server again once this one is there.
        "0.5 shot " + retry + "\n"
        "0 until file:" + serverBack + " 120\n"
        "0.3 key Return\n"
        "0 until StateRaceLiveFinished/race_result 120\n"
        "1 shot " + Shot("qualifying_sent.png") + "\n"
        "0.2 key Escape\n"
        "0 until StateMenuMain/mainmenu/play\n"
        "0.3 key Return\n"
        "0 until StateMenuPlay/playmenu/ranking\n"
        "0.3 click playmenu/ranking\n"
        "0 until StateMenuRanking/ranking/back\n"
        "1 shot " + Shot("ranking.png") + "\n"
        "0.2 key Escape\n"
        "0 until StateMenuPlay/playmenu_model/achievements\n"
        "0.3 click playmenu_model/achievements\n"
        "0 until StateMenuAchievements/achievements\n"
        "1 shot " + Shot("achievements.png") + "\n"
        "0.2 quit\n";
    Ro3Test::PlayOnlineRun road(sContent->Path(), folder.Path() + "online");
    road.WriteLightOptions();
    std::ofstream(folder.Path() + "input.txt") << script;
    std::future<Ro3Test::PlayOnlineOutcome> game = std::async(std::launch::async, [&] {
        return road.Run({"-inputscript", folder.Path() + "input.txt"},
                        {{"RO3_GAME_SERVER", "127.0.0.1:" + std::to_string(port)}}, 900);
    });
    bool restarted = false;
    std::string before;
    if (WaitForFile(racing, game)) {
        before = server.ReadRequestLog();
        server.Stop();
        if (WaitForFile(retry, game)) {
            restarted = server.StartGameServer("", database, "", {"--version-hash", "Ski.1", "--port",
                                                                  std::to_string(port)});
            std::ofstream(serverBack) << "up\n";
        }
    }
    const Ro3Test::PlayOnlineOutcome run = game.get();
    const std::string after = server.ReadRequestLog();
    server.Stop();
    EXPECT_TRUE(restarted) << server.GetError() << run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    EXPECT_FALSE(run.Logged("GameInputScript: no button")) << run.log;
    EXPECT_EQ(run.MissingInOrder({"setting passed versionhash Ski.1",
                                  "until Ro3.Menu::StateRegistrationSend/messagebox reached",
                                  "until Ro3.Menu::StateStartQualifying/ad_messagebox reached",
                                  "StateRaceLiveRacing: the player finished in",
                                  "until StateRaceLiveSendGame/networkbox_retry reached",
                                  "until StateRaceLiveFinished/race_result reached",
                                  "until StateMenuRanking/ranking/back reached",
                                  "until StateMenuAchievements/achievements reached", "GameInputScript: quit"}),
              "")
        << run.log;
    // Not developer mode: the game took its server from the proxy setting.
    EXPECT_FALSE(run.Logged("DEVELOPER MODE")) << run.log;
    EXPECT_FALSE(run.Logged("Game::Startup() game server")) << run.log;
    // The account is the server's, the run reached the server that came back
    // and is stored once, the ranking was asked of that server too, and the
    // achievements went through the proxy as well.
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick FROM accounts WHERE nick = '" + nick + "'"), nick);
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, track, weather FROM runs"), nick + ":1:3");
    for (const char* command : {"command=sendgame", "command=getranking"})
        EXPECT_NE(after.find(command), std::string::npos) << command << "\n" << after;
    EXPECT_NE((before + after).find("command=getachievements"), std::string::npos) << before << after;
    EXPECT_NE(before.find("POST http://"), std::string::npos) << before;
    EXPECT_EQ(run.log.find(password), std::string::npos);
    ExpectEveryShot(run.log);
    // The qualifying race is drawn: its course, not the sky alone.
    EXPECT_EQ(Ro3Test::RaceFrameFinding(Ro3Test::LoadPicture(racing)), "");
}

} // namespace OnlineRoadPlayerProgramTestLocal
