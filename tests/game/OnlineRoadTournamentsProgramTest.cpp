// Two players at home race the tournaments the README's way (scripts/play-online,
// no developer mode, one game server for both started as the README starts a
// shared one, with the shipped seed's tournaments): each races the first
// private tournament of his list and is shown its ranking (bob after ann's run
// is in, so his shows both); then both open the Cup from the rankings, wait on
// its page for an opponent, are matched with each other and race the match,
// whose result ranks both runs for the one who finished second.
// Shots are kept in test-output/online_road_tournaments/.
#include "game/evening/TournamentSteps.h"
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
#include <memory>
#include <string>
#include <vector>

namespace OnlineRoadTournamentsProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped seed's tournaments (its Cup of the live match-making and its
// private tournaments) with its player "ann" and a second one, "bob" (added
// when the seed has no such player); empty when it has no "ann".
std::string SeedWithPlayers()
{
    std::string seed = ReadText(std::string(RO3_SOURCE_DIR) + "/tools/gameserver-seed.json");
    const std::string ann = R"({"nick": "ann", "password": "pw"})";
    const size_t at = seed.find(ann);
    if (at == std::string::npos)
        return std::string();
    if (seed.find(R"({"nick": "bob", "password": "pw"})") == std::string::npos)
        seed.insert(at + ann.size(), R"(, {"nick": "bob", "password": "pw"})");
    return seed;
}

// From the main menu, "Play online" (the profile logs in).
const char* const kGoOnline = "0 until StateMenuMain/mainmenu/play\n"
                              "0.3 key Return\n"
                              "0 until StateMenuPlay/playmenu/back\n"
                              "0.3 key Down\n"
                              "0.2 key Return\n"
                              "0 until StateMenuPlay/playmenu/friendmatch 120\n";

using OnlineRoadTournamentsProgram = Ro3Test::GeneratedContentSuite;

TEST_F(OnlineRoadTournamentsProgram, TwoPlayersRaceAPrivateTournamentAndAreMatchedInTheQuickTournament)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
    const std::filesystem::path shotFolder = std::filesystem::absolute("test-output/online_road_tournaments");
    std::filesystem::create_directories(shotFolder);
    const std::string shots = shotFolder.string() + "/";
    std::vector<std::string> names;
    for (const char* nick : {"ann", "bob"})
        for (const char* kind : {"private_result_", "quick_wait_", "quick_result_"})
            names.push_back(std::string(kind) + nick + ".png");
    for (const std::string& name : names) {
        std::error_code ignored;
        std::filesystem::remove(shots + name, ignored);
    }
    TempFolder folder;
    const std::string seed = SeedWithPlayers();
    ASSERT_FALSE(seed.empty()) << "the shipped seed has no player ann";
    std::ofstream(folder.Path() + "seed.json") << seed;
    const std::string database = folder.Path() + "game.sqlite";
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", database, folder.Path() + "seed.json", {"--version-hash", "Ski.1"}))
        << server.GetError();
    const std::map<std::string, std::string> settings = {
        {"RO3_GAME_SERVER", "127.0.0.1:" + std::to_string(server.GetPort())}};

    const std::string nicks[2] = {"ann", "bob"};
    // Bob starts his private tournament once ann's run is in.
    const std::string annRaced = folder.Path() + "ann-raced";
    std::unique_ptr<Ro3Test::PlayOnlineRun> roads[2];
    std::future<Ro3Test::PlayOnlineOutcome> runs[2];
    for (int i = 0; i < 2; ++i) {
        roads[i] = std::make_unique<Ro3Test::PlayOnlineRun>(sContent->Path(), folder.Path() + nicks[i]);
        roads[i]->WriteLightOptions();
        const std::string profile = roads[i]->OnlineFolder() + "home/config/ro3/ski/demo/ProfileConfig.xml";
        std::filesystem::create_directories(std::filesystem::path(profile).parent_path());
        std::ofstream(profile) << "<profiles active='" << nicks[i] << "'><profile id='" << nicks[i]
                               << "'><player nickname='" << nicks[i] << "' password='" << Ro3Test::SentPassword("pw")
                               << "' registered='1' loginOk='1' showagb='0'/><selected track='demo'/>"
                               << "</profile></profiles>";
        const std::string script = folder.Path() + nicks[i] + ".txt";
        std::ofstream(script) << kGoOnline
                              << Ro3Test::PrivateTournamentSteps(shots, nicks[i], i == 1 ? annRaced : "")
                              << Ro3Test::QuickTournamentSteps(shots, nicks[i]) << "0.5 quit\n";
        Ro3Test::PlayOnlineRun* road = roads[i].get();
        runs[i] = std::async(std::launch::async, [road, script, &settings] {
            return road->Run({"-inputscript", script}, settings, 1200);
        });
    }
    // Ann's private run in the server's database lets bob go on.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < guard &&
           Ro3Test::DatabaseRows(database, "SELECT nick FROM runs WHERE tournament = 21 AND nick = 'ann'") != "ann" &&
           runs[0].wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    }
    std::ofstream(annRaced) << "raced\n";
    Ro3Test::PlayOnlineOutcome outcomes[2] = {runs[0].get(), runs[1].get()};
    server.Stop();

    for (int i = 0; i < 2; ++i) {
        const Ro3Test::PlayOnlineOutcome& run = outcomes[i];
        EXPECT_EQ(run.exitCode, 0) << nicks[i] << run.output << run.log;
        EXPECT_FALSE(run.Logged("DEVELOPER MODE")) << nicks[i] << run.log;
        EXPECT_FALSE(run.Logged("not shown after")) << nicks[i] << run.log;
        EXPECT_EQ(run.MissingInOrder({"setting passed versionhash Ski.1", "Game: private tournament 21 on track",
                                      "StateRaceLiveFinished: ranking row 1: ",
                                      "until StateRaceLiveFinished/race_result reached",
                                      "until Ro3::Menu.StateTournament/tournament/play reached",
                                      "until Ro3.StateAcquire/acquire reached",
                                      "StateTournament: quick tournament match 2000001 on track 1",
                                      "Game: friend match 2000001 on track 1",
                                      "StateRaceLiveFinished: ranking row 1: ",
                                      "until StateRaceLiveFinished/race_result_friendmatch reached",
                                      "GameInputScript: quit"}),
                  "")
            << nicks[i] << run.log;
    }
    // Bob's private result ranks both runs; each match result ranks both.
    const auto shown = [&](int player, const std::string& from, const std::string& to) {
        const std::string& log = outcomes[player].log;
        const size_t start = log.find(from);
        const size_t end = log.find(to, start == std::string::npos ? 0 : start);
        return start == std::string::npos ? std::string() : log.substr(start, end - start);
    };
    const std::string bobPrivate = shown(1, "Game: private tournament 21", "until StateMenuRanking");
    for (const char* nick : {"ann", "bob"})
        EXPECT_NE(bobPrivate.find(std::string(": ") + nick + " "), std::string::npos) << nick << bobPrivate;
    // Each match result ranks the player's own run, the later one both runs
    // (the run sent second is ranked with the first).
    int bothRanked = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string match = shown(i, "StateTournament: quick tournament match", "GameInputScript: quit");
        EXPECT_NE(match.find(": " + nicks[i] + " "), std::string::npos) << nicks[i] << match;
        if (match.find(": " + nicks[1 - i] + " ") != std::string::npos)
            ++bothRanked;
    }
    EXPECT_GE(bothRanked, 1);
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, tournament FROM runs WHERE tournament = 21 ORDER BY nick"),
              "ann:21 bob:21");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, state FROM quick_players ORDER BY nick"),
              "ann:sent bob:sent");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT id, tournament, state FROM quick_matches"), "1:9:finished");
    EXPECT_EQ(Ro3Test::DatabaseRows(database,
                                    "SELECT nick, tournament FROM runs WHERE tournament = 2000001 ORDER BY nick"),
              "ann:2000001 bob:2000001");
    for (const std::string& name : names)
        EXPECT_GT(Ro3Test::ShotSize(shots + name), 1000u) << name;
}

} // namespace OnlineRoadTournamentsProgramTestLocal
