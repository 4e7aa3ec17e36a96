// Two players at home race each other the README's way (scripts/play-online,
// no developer mode, every request through http_proxy): ann's script starts
// the game server and the home validator, bob plays on her server
// (RO3_GAME_SERVER), each from a fresh folder of his own (no profile), as
// new players: each logs in through the form. Their games pair with the chat
// programs their scripts start, on the chat server of ann's: ann finds bob in the chat and
// asks for his friendship, he approves it, she writes, he sees her line and
// answers, she sees his; ann chooses bob on the friend-match page, he accepts,
// both race it (tests/game/evening/ChatSteps.h). Both go online, race the first private
// tournament of their list and are shown its ranking, then open the Cup from
// the rankings, wait on its page for an opponent, are matched with each other
// and race the match. Then both open "Cash races" from the main menu, ask
// for a race at the first stake in the lobby, race the match they are
// offered and wait in the lobby until the home validator has judged both
// runs and the match is paid. The evening's phases are step functions, one
// per phase, so that a phase (chat, a friend match, the tournaments, a live
// race) can be put before the cash match. Shots are kept in
// test-output/online_road_matches/.
#include "game/GameWaitSign.h"
#include "game/evening/CashSteps.h"
#include "game/evening/ChatSteps.h"
#include "game/evening/TournamentSteps.h"
#include "support/DatabaseRows.h"
#include "support/GeneratedContent.h"
#include "support/PictureFile.h"
#include "support/PlayOnlineRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace OnlineRoadMatchesProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One player: his fresh folder of the way online.
struct RoadPlayer {
    std::string nick;
    std::unique_ptr<Ro3Test::PlayOnlineRun> road;
    // The friend of the evening's chat, and the signs his chat steps wait for.
    std::string friendNick;
    Ro3EveningTest::ChatSigns signs;
};

// The port of the game server (or the chat server) the first player's script
// started, from what the script printed; 0 when it ended first or printed none in time.
int GameServerPort(const std::string& output, const std::future<Ro3Test::PlayOnlineOutcome>& run,
                   const char* server = "game")
{
    const std::regex started(std::string(server) + " server on 127\\.0\\.0\\.1:([0-9]+)");
    std::smatch found;
    std::string text;
    Ro3Test::WaitWhileRunning([&] {
        text = ReadText(output);
        return std::regex_search(text, found, started);
    }, run);
    return std::regex_search(text, found, started) ? std::stoi(found[1].str()) : 0;
}

// The cash balance as the lobby shows it: "21.00" for 2100 cents.
std::string Money(int cents)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d.%02d", cents / 100, cents % 100);
    return text;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The pixels of the race HUD's orange figures (time, speed) in a shot.
int HudFigurePixels(const std::string& path)
{
    const Ro3Test::Picture picture = Ro3Test::LoadPicture(path);
    int count = 0;
    for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
        const int r = picture.pixels[i], g = picture.pixels[i + 1], b = picture.pixels[i + 2];
        if (r > 240 && g > 120 && g < 160 && b < 20)
            ++count;
    }
    return count;
}

// The runs the script lists when its game has ended: the lines under its
// "latest runs" heading.
std::vector<std::string> ListedRuns(const std::string& output)
{
    std::vector<std::string> lines;
    const size_t heading = output.find("the latest runs in the game server's database");
    if (heading == std::string::npos)
        return lines;
    size_t at = output.find('\n', heading);
    while (at != std::string::npos && output.compare(at + 1, 2, "  ") == 0) {
        const size_t end = output.find('\n', at + 1);
        lines.push_back(output.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    return lines;
}

using OnlineRoadMatchesProgram = Ro3Test::GeneratedContentSuite;

TEST_F(OnlineRoadMatchesProgram, TwoPlayersRaceACashMatchJudgedAndPaidAtHome)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
    const std::filesystem::path shotFolder = std::filesystem::absolute("test-output/online_road_matches");
    std::filesystem::create_directories(shotFolder);
    const std::string shots = shotFolder.string() + "/";
    const std::vector<std::string> racing = {"friend_racing_ann.png", "friend_racing_bob.png",
                                             "private_racing_ann.png", "private_racing_bob.png",
                                             "quick_racing_ann.png",  "quick_racing_bob.png",
                                             "cash_racing_ann.png",   "cash_racing_bob.png"};
    const std::vector<std::string> names = {"cash_lobby_ann.png",  "cash_lobby_bob.png",  "cash_offer_ann.png",
                                            "cash_offer_bob.png",  "cash_racing_ann.png", "cash_racing_bob.png",
                                            "cash_result_ann.png", "cash_result_bob.png", "cash_paid_ann.png",
                                            "cash_paid_bob.png",  "private_racing_ann.png",
                                            "private_racing_bob.png", "private_result_ann.png",
                                            "private_result_bob.png", "quick_wait_ann.png", "quick_wait_bob.png",
                                            "quick_racing_ann.png", "quick_racing_bob.png",
                                            "quick_result_ann.png", "quick_result_bob.png",
                                            "friend_racing_ann.png", "friend_racing_bob.png",
                                            "chat_ann.png", "chat_bob.png", "friend_result_ann.png",
                                            "friend_result_bob.png", "friend_ranked_ann.png",
                                            "friend_ranked_bob.png", "private_ranked_ann.png",
                                            "private_ranked_bob.png", "quick_ranked_ann.png", "quick_ranked_bob.png"};
    for (const std::string& name : names) {
        std::error_code ignored;
        std::filesystem::remove(shots + name, ignored);
    }
    TempFolder folder;

    RoadPlayer players[2];
    players[0].nick = "ann";
    players[0].friendNick = "bob";
    players[1].nick = "bob";
    players[1].friendNick = "ann";
    const char* const lines[2] = {"Race at eight?", "Eight it is, ann!"};
    std::string paidFiles[2];
    std::future<Ro3Test::PlayOnlineOutcome> runs[2];
    // Ann's script starts the game server (the shipped seed: ann and bob,
    // both "pw", and the home validator's account) and the home validator;
    // bob's plays on her server.
    std::map<std::string, std::string> settings[2];
    for (int i = 0; i < 2; ++i) {
        RoadPlayer& player = players[i];
        player.road = std::make_unique<Ro3Test::PlayOnlineRun>(sContent->Path(), folder.Path() + player.nick);
        player.road->WriteLightOptions();
        ASSERT_FALSE(
            std::filesystem::exists(player.road->OnlineFolder() + "home/config/ro3/ski/demo/ProfileConfig.xml"));
        paidFiles[i] = folder.Path() + player.nick + "-paid";
        const std::string script = folder.Path() + player.nick + ".txt";
        // The evening's phases, one after the other.
        const std::string signs = folder.Path() + player.nick + "-";
        player.signs = {signs + "paired", signs + "friends", signs + "message"};
        std::ofstream(script) << Ro3EveningTest::ChatPhaseSteps(i == 0, player.signs, player.nick, player.friendNick,
                                                                lines[i], shots + "chat_" + player.nick + ".png") +
                                     Ro3EveningTest::FriendMatchPhaseSteps(i == 0, shots, player.nick,
                                                                           player.friendNick) +
                                     Ro3Test::EveningTournamentSteps(shots, player.nick, player.friendNick) +
                                     Ro3Test::CashMatchSteps(shots, player.nick, paidFiles[i], i == 0) +
                                     "0.5 quit\n";
        // The chat's lines go into the game's log too, where the test reads what reached the game.
        const std::vector<std::string> arguments = {"-inputscript", script, "-logcategory", "xmpp"};
        if (i == 1) {
            const int port = GameServerPort(players[0].road->OnlineFolder() + "program.out", runs[0]);
            ASSERT_NE(port, 0) << ReadText(players[0].road->OnlineFolder() + "program.out");
            settings[1]["RO3_GAME_SERVER"] = "127.0.0.1:" + std::to_string(port);
            const int chatPort = GameServerPort(players[0].road->OnlineFolder() + "program.out", runs[0], "chat");
            ASSERT_NE(chatPort, 0) << ReadText(players[0].road->OnlineFolder() + "program.out");
            settings[1]["RO3_CHAT_SERVER"] = "127.0.0.1:" + std::to_string(chatPort);
            // Bob's list shows the runs of ann's server, on this machine.
            settings[1]["RO3_GAME_DATABASE"] = players[0].road->Database();
        }
        runs[i] = std::async(std::launch::async, [&player, arguments, &settings, i] {
            return player.road->Run(arguments, settings[i], 1200);
        });
    }
    // Both games go on once both chat programs have paired with their games:
    // the chat finds a player only once he is online there, and two games
    // started together may pair seconds apart, or a minute on a busy machine.
    // Each goes on with its chat steps once the friendship and the friend's
    // line reached it.
    bool paired[2] = {false, false};
    bool friends[2] = {false, false};
    bool heard[2] = {false, false};
    std::string chatLogs[2];
    for (int i = 0; i < 2; ++i) {
        chatLogs[i] = Ro3EveningTest::ChatLogPath(players[i].road->OnlineFolder());
        paired[i] = Ro3Test::WaitWhileRunning(
            [&] { return ReadText(chatLogs[i]).find(Ro3EveningTest::PairedLine()) != std::string::npos; }, runs[i]);
    }
    for (const RoadPlayer& player : players)
        std::ofstream(player.signs.paired) << "paired\n";
    for (int i = 0; i < 2; ++i)
        friends[i] = Ro3EveningTest::ChatWaitAndSign(chatLogs[i], Ro3EveningTest::FriendsLine(players[i].friendNick),
                                                     players[i].signs.friends);
    heard[1] = Ro3EveningTest::ChatWaitAndSign(chatLogs[1], "out: " + Ro3EveningTest::MessageLine("ann", lines[0]),
                                               players[1].signs.message);
    heard[0] = Ro3EveningTest::ChatWaitAndSign(chatLogs[0], "out: " + Ro3EveningTest::MessageLine("bob", lines[1]),
                                               players[0].signs.message);
    // Each lobby's shot is taken once the lobby shows the match paid.
    bool shownPaid[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        const std::string log = players[i].road->InstallFolder() + "game.log";
        shownPaid[i] = Ro3Test::WaitWhileRunning(
            [&] {
                const std::string text = Ro3Test::ReadStartChildLog(log);
                return std::regex_search(text, std::regex("CashMode: the lobby shows balance [0-9.]+; match [0-9]+ paid"));
            },
            runs[i]);
        std::ofstream(paidFiles[i]) << "paid\n";
    }
    Ro3Test::PlayOnlineOutcome outcomes[2] = {runs[0].get(), runs[1].get()};
    const std::string database = players[0].road->Database();
    const std::string judged = Ro3Test::ReadStartChildLog(players[0].road->OnlineFolder() + "validator/game.log");
    // The stake (1.00) went from the slower to the faster, tucked Ann.
    const std::string balances = Ro3Test::DatabaseRows(database, "SELECT nick, balance FROM cash_accounts ORDER BY nick");
    EXPECT_EQ(balances, "ann:2100 bob:1900")
        << Ro3Test::DatabaseRows(database, "SELECT nick, time FROM cash_entries ORDER BY nick") << judged;
    const std::string match = Ro3Test::DatabaseRows(database, "SELECT id FROM cash_matches");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT state FROM cash_matches"), "paid");
    for (int i = 0; i < 2; ++i) {
        const Ro3Test::PlayOnlineOutcome& run = outcomes[i];
        const std::string& nick = players[i].nick;
        EXPECT_TRUE(shownPaid[i]) << nick << run.log;
        EXPECT_EQ(run.exitCode, 0) << nick << run.output << run.log;
        EXPECT_FALSE(run.Logged("not shown after")) << nick << run.log;
        EXPECT_FALSE(run.Logged("DEVELOPER MODE")) << nick << run.log;
        const int cents = balances.find(nick + ":2100") != std::string::npos ? 2100 : 1900;
        // Each lobby showed the match being checked once both runs were in
        // (the first to finish learns it from the other's run), then paid,
        // with the player's new balance.
        EXPECT_TRUE(run.Logged("until StateCashFinished reached")) << nick << run.log;
        // His result never ranks the slower run first: until the other's run
        // is known nobody has a place, then the faster (ann) is first.
        EXPECT_TRUE(run.Logged("StateCashFinished: result ")) << nick << run.log;
        EXPECT_FALSE(run.Logged("StateCashFinished: result 1 bob")) << nick << run.log;
        EXPECT_EQ(run.MissingInOrder({"setting passed versionhash Ski.1", "until StateMenuLogin/login/next reached",
                                      "Game: private tournament 21 on track",
                                      "until StateRaceLiveFinished/race_result reached",
                                      "until Ro3.StateAcquire/acquire reached",
                                      "StateTournament: quick tournament match 2000001 on track 1",
                                      "until StateRaceLiveFinished/race_result_friendmatch reached",
                                      "until StateCashStartMenu/startmenu_cash_lobby reached",
                                      "until StateCashRacing reached", "; match " + match + " checking,",
                                      "CashMode: the lobby shows balance " + Money(cents) + "; match " + match +
                                          " paid",
                                      "GameInputScript: quit"}),
                  "")
            << nick << run.log;
    }
    // Both raced the friend match, the private tournament and the quick
    // tournament's match; each result ranks both runs, the first finisher's
    // once the other's run is in.
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, tournament FROM runs WHERE tournament IN (21, 2000001) "
                                              "ORDER BY tournament, nick"),
              "ann:21 bob:21 ann:2000001 bob:2000001");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT tournament, state FROM quick_matches"), "9:finished");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Game: friend match", "Game: private tournament"},
                                   {"Game: private tournament 21", "StateMenuRanking"},
                                   {"StateTournament: quick tournament match", "StateCash"}}) {
        int bothRanked = 0;
        for (int i = 0; i < 2; ++i) {
            const std::string& log = outcomes[i].log;
            const size_t start = log.find(from);
            const std::string shown =
                start == std::string::npos ? std::string() : log.substr(start, log.find(to, start) - start);
            EXPECT_NE(shown.find(": " + players[i].nick + " "), std::string::npos) << players[i].nick << " " << from;
            if (shown.find(": " + players[1 - i].nick + " ") != std::string::npos)
                ++bothRanked;
        }
        EXPECT_EQ(bothRanked, 2) << from;
    }
    // The chat: paired, friends, each line reached the other's game and
    // shows in his chat (the shot); the friend match ann set up from the page
    // was raced by both under its id.
    for (int i = 0; i < 2; ++i) {
        const Ro3Test::PlayOnlineOutcome& run = outcomes[i];
        const std::string& nick = players[i].nick;
        EXPECT_TRUE(paired[i]) << nick << ReadText(chatLogs[i]) << run.log;
        EXPECT_TRUE(friends[i]) << nick << ReadText(chatLogs[i]) << run.log;
        EXPECT_TRUE(heard[i]) << nick << ReadText(chatLogs[i]) << run.log;
        EXPECT_TRUE(run.Logged("in: " + Ro3EveningTest::MessageLine(players[i].friendNick, lines[1 - i]))) << nick;
        std::string why;
        EXPECT_TRUE(Ro3EveningTest::ShotShowsChatLine(shots + "chat_" + nick + ".png", why)) << why;
        EXPECT_EQ(run.MissingInOrder({"Game: friend match 1000001 on track 1",
                                      "StateRaceLiveRacing: the player finished in",
                                      "until StateRaceLiveFinished/race_result_friendmatch reached",
                                      "Game: private tournament 21 on track"}),
                  "")
            << nick << run.log;
    }
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, tournament FROM runs WHERE tournament = 1000001 ORDER BY nick"),
              "ann:1000001 bob:1000001");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT inviter, started FROM friend_matches"), "ann:1");
    // Each script's closing list shows the server's latest runs (the Cup's
    // match, then the private tournament's, then the friend match's), named
    // as the game names their track, weather and race, and marks as new only
    // its own player's runs.
    for (int i = 0; i < 2; ++i) {
        const std::string& output = outcomes[i].output;
        const std::vector<std::string> listed = ListedRuns(output);
        ASSERT_EQ(listed.size(), 5u) << players[i].nick << output;
        int own = 0;
        for (const std::string& line : listed) {
            const bool mine = line.rfind("  " + players[i].nick + ", ", 0) == 0;
            EXPECT_EQ(line.find(" (new)") != std::string::npos, mine) << players[i].nick << ": " << line;
            own += mine ? 1 : 0;
        }
        EXPECT_GE(own, 2) << output;
        for (const char* race : {", Demo slope, Sun, Cup match: ", ", Demo slope, Sun, Demo Club: "})
            EXPECT_EQ(CountOf(output, race), 2) << race << output;
        EXPECT_EQ(output.find("raced no run"), std::string::npos) << output;
    }
    // The home validator judged both runs, each valid.
    EXPECT_EQ(CountOf(judged, "validation successful: 2, comment: finaltime ok"), 2) << judged;
    EXPECT_FALSE(outcomes[1].output.find("home validator") != std::string::npos) << outcomes[1].output;
    for (const std::string& name : names)
        EXPECT_GT(Ro3Test::ShotSize(shots + name), 1000u) << name;
    // The race's HUD goes with the race: the lobby after it lies bare.
    for (const std::string nick : {"ann", "bob"}) {
        EXPECT_GT(HudFigurePixels(shots + "cash_racing_" + nick + ".png"), 100) << nick;
        EXPECT_EQ(HudFigurePixels(shots + "cash_paid_" + nick + ".png"), 0) << nick;
    }
    // The tournament's and the cash races are drawn: the course, not the sky alone.
    for (const std::string& name : racing)
        EXPECT_EQ(Ro3Test::RaceFrameFinding(Ro3Test::LoadPicture(shots + name)), "") << name;
}

} // namespace OnlineRoadMatchesProgramTestLocal
