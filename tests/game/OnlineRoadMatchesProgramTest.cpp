// Two players at home race each other the README's way (scripts/play-online,
// no developer mode, every request through http_proxy, one game server for
// both): each has his chat program, which names the other as a friend
// playing this game and pairs with the game once it is logged in, and a
// message from the friend pops up. "ann" (who invited "bob" on her last
// visit to the friend-match page) reserves a friend match, bob learns of the
// invitation while he waits in the play menu and accepts, both race it; then
// both open "Cash races" from the main menu, ask for a race at the first
// stake in the lobby and race the match they are offered. Shots are kept in
// test-output/online_road_matches/.
#include "support/DatabaseRows.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/PictureFile.h"
#include "support/PlayOnlineRun.h"
#include "support/SentPassword.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OnlineRoadMatchesProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One player: his folder of the way online, with the profile of an earlier
// visit (logged in, the friends he invited then), and his chat program.
struct RoadPlayer {
    std::string nick;
    std::string friendNick;
    std::string invited;
    std::unique_ptr<Ro3Test::PlayOnlineRun> road;
    Ro3Test::PeerProcess chat;
    std::string paired;
};

// From the first view of the main menu online ("Play online" logs the
// profile in), on once the chat program has paired (the test's file).
std::string GoOnlineSteps(const std::string& paired)
{
    return "0 until StateMenuMain/mainmenu/play\n"
           "0.3 key Return\n"
           "0 until StateMenuPlay/playmenu/back\n"
           // From "training" to "playonline".
           "0.3 key Down\n"
           "0.2 key Return\n"
           "0 until file:" + paired + " 120\n"
           "0 until StateMenuPlay/playmenu/friendmatch\n";
}

// The friend match from its start menu to its result, then back to the main
// menu (from wherever the result leads) and into the cash games' lobby, a
// race at the first stake there, and its result.
std::string RaceBothMatchesSteps(const std::string& shots, const std::string& nick)
{
    return "0 until StateRaceLiveStartMenu/race_startmenu/menu 300\n"
           "0.3 key Return\n"
           "0 until StateRaceLiveStarting 120\n"
           "1 press Up\n"
           "0 until StateRaceLiveRacing\n"
           "0 release Up\n"
           "0 drive on\n"
           "4 shot " + shots + "friend_racing_" + nick + ".png\n"
           "0 until StateRaceLiveFinished 300\n"
           "0 drive off\n"
           "0 until StateRaceLiveFinished/race_result_friendmatch\n"
           "0.8 shot " + shots + "friend_result_" + nick + ".png\n"
           "0.2 key Escape\n"
           "0 until StateMenuMain/mainmenu/cashgame|StateMenuPlay/playmenu/back\n"
           "0 if StateMenuPlay/playmenu/back\n"
           "0.3 click playmenu/back\n"
           "0 end\n"
           "0 until StateMenuMain/mainmenu/cashgame\n"
           "0.3 click mainmenu/cashgame\n"
           "0 until StateCashStartMenu/startmenu_cash_lobby 120\n"
           "0.5 shot " + shots + "cash_lobby_" + nick + ".png\n"
           "0.5 key Return\n"
           "0 until StateCashAcquireGame/yesno 300\n"
           "0.5 shot " + shots + "cash_offer_" + nick + ".png\n"
           "0.3 key Return\n"
           "0 until StateCashStarting 120\n"
           "1 press Up\n"
           "0 until StateCashRacing\n"
           "0 release Up\n"
           "0 drive on\n"
           "4 shot " + shots + "cash_racing_" + nick + ".png\n"
           "0 until StateCashFinished 300\n"
           "0 drive off\n"
           "0 until StateCashFinished/cash_result 120\n"
           "0.8 shot " + shots + "cash_result_" + nick + ".png\n"
           "0.5 key Return\n"
           "0 until StateCashStartMenu\n"
           "0.5 quit\n";
}

// Waits until the file holds the text (a peer's log); false when the run
// ended first or the guard passed.
bool WaitForText(const std::string& path, const std::string& text,
                 const std::future<Ro3Test::PlayOnlineOutcome>& run)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < guard) {
        if (ReadText(path).find(text) != std::string::npos)
            return true;
        if (run.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
            return ReadText(path).find(text) != std::string::npos;
    }
    return false;
}

using OnlineRoadMatchesProgram = Ro3Test::GeneratedContentSuite;

TEST_F(OnlineRoadMatchesProgram, TwoPlayersChatRaceAFriendMatchAndACashMatch)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
    const std::filesystem::path shotFolder = std::filesystem::absolute("test-output/online_road_matches");
    std::filesystem::create_directories(shotFolder);
    const std::string shots = shotFolder.string() + "/";
    const std::vector<std::string> racing = {"friend_racing_ann.png", "friend_racing_bob.png",
                                             "cash_racing_ann.png", "cash_racing_bob.png"};
    const std::vector<std::string> names = {"friend_racing_ann.png", "friend_racing_bob.png",
                                            "cash_racing_ann.png", "cash_racing_bob.png",
                                            "friend_result_ann.png", "friend_result_bob.png", "cash_lobby_ann.png",
                                            "cash_lobby_bob.png",    "cash_offer_ann.png",    "cash_offer_bob.png",
                                            "cash_result_ann.png",   "cash_result_bob.png"};
    for (const std::string& name : names) {
        std::error_code ignored;
        std::filesystem::remove(shots + name, ignored);
    }
    TempFolder folder;
    std::ofstream(folder.Path() + "seed.json")
        << R"({"accounts": [{"nick": "ann", "password": "pw"}, {"nick": "bob", "password": "pw"}]})";
    const std::string database = folder.Path() + "game.sqlite";
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", database, folder.Path() + "seed.json", {"--version-hash", "Ski.1"}))
        << server.GetError();
    const std::map<std::string, std::string> settings = {
        {"RO3_GAME_SERVER", "127.0.0.1:" + std::to_string(server.GetPort())}};

    RoadPlayer players[2];
    players[0].nick = "ann";
    players[0].friendNick = "bob";
    // The page keeps the chat addresses of the friends invited.
    players[0].invited = "bob@chat";
    players[1].nick = "bob";
    players[1].friendNick = "ann";
    std::string scripts[2];
    // Ann opens the friend-match page (bob stands in its invited list),
    // reserves the match, waits until "invite" is enabled again, which it is
    // once bob's acceptance has reached her, and starts it.
    scripts[0] = "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite\n"
                 "0.3 click friendmatch_create/invite\n"
                 "1 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite 300\n"
                 "0.3 click friendmatch_create/invite\n";
    // Bob waits in the play menu until the invitation shows, and accepts it.
    scripts[1] = "0 until Ro3.Common::StateFriendMatchInvitation/friendmatch_received 300\n"
                 "0.3 click friendmatch_received/accept\n";
    std::future<Ro3Test::PlayOnlineOutcome> runs[2];
    for (int i = 0; i < 2; ++i) {
        RoadPlayer& player = players[i];
        player.road = std::make_unique<Ro3Test::PlayOnlineRun>(sContent->Path(), folder.Path() + player.nick);
        player.road->WriteLightOptions();
        const std::string profile = player.road->OnlineFolder() + "home/config/ro3/ski/demo/ProfileConfig.xml";
        std::filesystem::create_directories(std::filesystem::path(profile).parent_path());
        std::ofstream(profile) << "<profiles active='" << player.nick << "'><profile id='" << player.nick
                               << "'><player nickname='" << player.nick << "' password='"
                               << Ro3Test::SentPassword("pw")
                               << "' registered='1' loginOk='1' showagb='0'/><selected track='demo'/>"
                               << "<friendmatch players='" << player.invited << "'/></profile></profiles>";
        ASSERT_TRUE(player.chat.StartToolServer(
            "chatpeer.py", {"--port", "0", "--user", player.nick, "--contacts",
                            player.friendNick + ":4:1:" + player.friendNick, "--say",
                            player.friendNick + ":Race at eight?"}))
            << player.chat.GetError();
        player.paired = folder.Path() + player.nick + "-paired";
        const std::string script = folder.Path() + player.nick + ".txt";
        std::ofstream(script) << GoOnlineSteps(player.paired) +
                                     (i == 0 ? "0.3 click playmenu/friendmatch\n" : "") + scripts[i] +
                                     RaceBothMatchesSteps(shots, player.nick);
        const std::vector<std::string> arguments = {"-inputscript", script, "-xmppport",
                                                    std::to_string(player.chat.GetPort()), "-logcategory", "xmpp"};
        runs[i] = std::async(std::launch::async,
                             [&player, arguments, &settings] { return player.road->Run(arguments, settings, 1200); });
    }
    // Each game goes on once its chat program has paired with it.
    bool paired[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        paired[i] = WaitForText(players[i].chat.GetFolder() + "/requests.log", "out: authSuccess", runs[i]);
        std::ofstream(players[i].paired) << "paired\n";
    }
    Ro3Test::PlayOnlineOutcome outcomes[2] = {runs[0].get(), runs[1].get()};
    server.Stop();
    for (int i = 0; i < 2; ++i) {
        const Ro3Test::PlayOnlineOutcome& run = outcomes[i];
        const std::string& nick = players[i].nick;
        EXPECT_TRUE(paired[i]) << nick << ReadText(players[i].chat.GetFolder() + "/requests.log") << run.log;
        EXPECT_EQ(run.exitCode, 0) << nick << run.output << run.log;
        EXPECT_FALSE(run.Logged("not shown after")) << nick << run.log;
        EXPECT_FALSE(run.Logged("DEVELOPER MODE")) << nick << run.log;
        // The friend's message popped up over the game.
        EXPECT_TRUE(run.Logged("StatePopup::ShowPopup: " + players[i].friendNick)) << nick << run.log;
        EXPECT_EQ(run.MissingInOrder({"setting passed versionhash Ski.1", "Game: friend match 1000001 on track 1",
                                      "StateRaceLiveRacing: the player finished in",
                                      "until StateRaceLiveFinished/race_result_friendmatch reached",
                                      "until StateCashStartMenu/startmenu_cash_lobby reached",
                                      "until StateCashRacing reached", "until StateCashFinished reached",
                                      "GameInputScript: quit"}),
                  "")
            << nick << run.log;
    }
    // Both friend-match runs went to the server under the match's id, ann
    // started the match; both cash runs are in, the stakes held until a
    // validator has looked at them.
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, tournament FROM runs ORDER BY nick"),
              "ann:1000001 bob:1000001");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT inviter, started FROM friend_matches"), "ann:1");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, balance FROM cash_accounts ORDER BY nick"),
              "ann:2000 bob:2000");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT state FROM cash_matches"), "checking");
    for (const std::string& name : names)
        EXPECT_GT(Ro3Test::ShotSize(shots + name), 1000u) << name;
    // Both races are drawn: the course, not the sky alone.
    for (const std::string& name : racing)
        EXPECT_EQ(Ro3Test::RaceFrameFinding(Ro3Test::LoadPicture(shots + name)), "") << name;
}

} // namespace OnlineRoadMatchesProgramTestLocal
