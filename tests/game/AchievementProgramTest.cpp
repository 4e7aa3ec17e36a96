// A player earns an achievement in the real `game` program against the local
// game server: ten qualifying runs on the demo track, restarted from the
// result each time, count as ten races in a row; the tenth earns "Ten races"
// (achievement 47), whose popup shows over the race, and the run's batch
// carries it to the server, which keeps it for the player. The achievements
// page then shows it earned. A run may also earn what its race against the
// ghost decides, as often as the frames' times make it happen; the server
// keeps each as many times as the game earned it. Screenshots stay in
// test-output/achievements/.
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/SentPassword.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace AchievementProgramTestLocal {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "nick:achievement:count" of every achievement the server keeps.
std::string StoredAchievements(const std::string& database, const std::string& folder)
{
    std::ofstream(folder + "query.py") << "import sqlite3,sys\n"
                                          "db = sqlite3.connect(sys.argv[1])\n"
                                          "rows = ['%s:%d:%d' % r for r in db.execute("
                                          "'SELECT nick, achievement, value FROM achievements ORDER BY nick, "
                                          "achievement')]\n"
                                          "open(sys.argv[2], 'w').write(' '.join(rows))\n";
    Ro3Test::RunProgramInFolder("/usr/bin/python3", {folder + "query.py", database, folder + "rows.txt"}, folder, {});
    return ReadAll(folder + "rows.txt");
}

// How many times the game's log says each achievement was earned.
std::map<int, int> EarnedAchievements(const std::string& log)
{
    static const std::string kEarned = "AchievementManager: achievement ";
    std::map<int, int> earned;
    for (size_t at = log.find(kEarned); at != std::string::npos; at = log.find(kEarned, at + 1)) {
        int achievement = 0;
        if (std::sscanf(log.c_str() + at + kEarned.size(), "%d earned", &achievement) == 1)
            ++earned[achievement];
    }
    return earned;
}

// Every finished run's time and its opponent's (-1 without one), in ms.
std::vector<std::pair<int, int>> FinishTimes(const std::string& log)
{
    static const std::string kFinished = "StateRaceLiveRacing: the player finished in ";
    std::vector<std::pair<int, int>> times;
    for (size_t at = log.find(kFinished); at != std::string::npos; at = log.find(kFinished, at + 1)) {
        int player = 0;
        int opponent = 0;
        if (std::sscanf(log.c_str() + at + kFinished.size(), "%d ms, the opponent in %d ms", &player, &opponent) == 2)
            times.emplace_back(player, opponent);
    }
    return times;
}

TEST(AchievementProgram, TenQualifyingRunsEarnAnAchievementThePopupShowsAndTheServerKeeps)
{
    const Ro3Test::GeneratedContent content;
    ASSERT_EQ(content.GeneratorExit(), 0);
    TempFolder server;
    std::ofstream(server.Path() + "seed.json") << R"({"accounts": [{"nick": "Medal7", "password": "pw"}], "achievement_config": [[1, 0, 3, 1000, 0]]})";
    Ro3Test::PeerProcess peer;
    const std::string database = server.Path() + "server.db";
    ASSERT_TRUE(peer.StartGameServer("", database, server.Path() + "seed.json")) << peer.GetError();

    Ro3Test::GameProgramRun game(content.Path());
    std::filesystem::create_directories(std::filesystem::path(game.ProfileFile()).parent_path());
    std::ofstream(game.ProfileFile()) << "<profiles active='Medal7'><profile id='Medal7'><player nickname='Medal7' "
                                         "password='"
                                      << Ro3Test::SentPassword("pw")
                                      << "' registered='1' loginOk='1' showagb='0'/></profile></profiles>";
    // The lightest picture the options give: the ten runs draw thousands of frames.
    game.WriteLightOptions();
    const std::filesystem::path shots = std::filesystem::absolute("test-output/achievements");
    std::filesystem::create_directories(shots);
    for (const char* name : {"popup.png", "page.png"}) {
        std::error_code ignored;
        std::filesystem::remove(shots / name, ignored);
    }
    // The play menu's qualifying, past the server's notice, into the track's start menu.
    std::string script = "0 until StateMenuMain/mainmenu/play\n"
                         "0.3 key Return\n"
                         "0 until StateMenuPlay/playmenu/qualify\n"
                         "0.3 key Down\n"
                         "0.2 key Down\n"
                         "0.2 key Return\n"
                         "0 until Ro3.Menu::StateStartQualifying/ad_messagebox\n"
                         "0.2 key Return\n"
                         "0 until StateMenuTrackSelection\n"
                         "0 until StateMenuTrackSelection/trackselection/back\n"
                         "0.3 key Return\n"
                         "0 until StateRaceLiveStartMenu\n"
                         "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                         "0.3 key Return\n";
    // Ten runs down the course; "restart" (the result's focused button) starts the next.
    for (int run = 1; run <= 10; ++run) {
        script += "0 until StateRaceLiveStarting\n"
                  "1 press Up\n"
                  "0 until StateRaceLiveRacing\n"
                  "0 release Up\n"
                  "0 drive on\n"
                  "0 until StateRaceLiveFinished 120\n"
                  "0 drive off\n";
        // "restart", the result's focused button, starts the next run.
        if (run < 10)
            script += "0 until StateRaceLiveFinished/race_result\n"
                      "0.2 key Return\n";
    }
    // The tenth run's popup, over the race.
    script += "0 until StatePopupLive/achievements_popup\n"
              "0 text achievements_popup/line1\n"
              "0.5 shot " + (shots / "popup.png").string() + "\n"
              "0 until StateRaceLiveFinished/race_result\n"
              // Back to the menu, and the achievements page of the play menu.
              "0.5 key Escape\n"
              "0 until StateMenuMain/mainmenu/play\n"
              "0.3 key Return\n"
              "0 until StateMenuPlay/playmenu_model/achievements\n"
              "0.3 click playmenu_model/achievements\n"
              "0 until StateMenuAchievements/achievements\n"
              "0.8 shot " + (shots / "page.png").string() + "\n"
              "0.2 quit\n";
    std::ofstream(game.WorkFolder() + "input.txt") << script;
    // Ten runs take some five minutes on a machine of two cores, where the
    // frames are slower than the race clock's longest step.
    game.SetTimeLimit(900);
    const Ro3Test::GameProgramOutcome run =
        game.Run({"-inputscript", game.WorkFolder() + "input.txt", "-developer", "1", "-timescale",
                  Ro3Test::kRaceTimeScale, "-gameserver", "127.0.0.1:" + std::to_string(peer.GetPort())});
    const std::string requests = peer.ReadRequestLog();
    peer.Stop();
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    EXPECT_EQ(run.CountLogged("StateRaceLiveRacing: the player finished in"), 10) << run.log;
    EXPECT_EQ(FinishTimes(run.log).size(), 10u) << run.log;
    EXPECT_TRUE(run.Logged("until StateMenuAchievements/achievements reached")) << run.log;
    EXPECT_NE(requests.find("command=sendachievements"), std::string::npos) << requests;
    for (const char* name : {"popup.png", "page.png"}) {
        EXPECT_GT(Ro3Test::ShotSize((shots / name).string()), 1000u) << name;
    }
    // The chosen cell shows its highlight and nothing more: the developer's
    // outline of the cell (pure blue, a screen high from the cell's corner)
    // was shown with it, a line to the right edge and down to the bottom.
    const Ro3Test::Picture page = Ro3Test::LoadPicture((shots / "page.png").string());
    int outline = 0;
    for (size_t i = 0; i + 2 < page.pixels.size(); i += 3)
        outline += page.pixels[i] < 30 && page.pixels[i + 1] < 30 && page.pixels[i + 2] > 200 ? 1 : 0;
    EXPECT_FALSE(page.pixels.empty());
    EXPECT_LT(outline, 100);
    // The server keeps every achievement the game earned, as many times as
    // it was earned: a send doubled or lost shows as a count that differs.
    const std::string stored = StoredAchievements(database, server.Path());
    std::map<int, int> kept;
    {
        std::istringstream rows(stored);
        for (std::string row; rows >> row;) {
            int achievement = 0;
            int count = 0;
            char rest = 0;
            EXPECT_EQ(std::sscanf(row.c_str(), "Medal7:%d:%d%c", &achievement, &count, &rest), 2) << stored;
            kept[achievement] = count;
        }
    }
    const std::map<int, int> earned = EarnedAchievements(run.log);
    EXPECT_EQ(kept, earned) << stored << "\n" << run.log;
    // The ten runs in a row earn "Ten races" once. The race's own
    // achievements depend on the times the frames gave: "Photo finish" (46)
    // for every run that finished in its ghost's time to the millisecond,
    // "Comeback" (53) only for a run that beat it. Nothing else is earned.
    int ties = 0;
    int wins = 0;
    for (const auto& [player, ghost] : FinishTimes(run.log)) {
        ties += player > 0 && player == ghost ? 1 : 0;
        wins += ghost >= 0 && player < ghost ? 1 : 0;
    }
    const auto count = [&kept](int achievement) {
        const auto found = kept.find(achievement);
        return found != kept.end() ? found->second : 0;
    };
    EXPECT_EQ(count(47), 1) << stored;
    EXPECT_EQ(count(46), ties) << stored << "\n" << run.log;
    EXPECT_LE(count(53), wins) << stored << "\n" << run.log;
    for (const auto& [achievement, times] : kept)
        EXPECT_TRUE(achievement == 46 || achievement == 47 || achievement == 53) << stored;
    // The popup over the race announces one of them (which one the frames'
    // times decide: a tenth run that tied its ghost shows "Photo finish"
    // before "Ten races").
    const std::map<int, std::string> names = {{46, "Photo finish"}, {47, "Ten races"}, {53, "Comeback"}};
    bool announced = false;
    for (const auto& [achievement, name] : names)
        announced = announced || (count(achievement) > 0 &&
                                  run.Logged("text achievements_popup/line1: \"Achievement earned: " + name + "\""));
    EXPECT_TRUE(announced) << run.log;
}

} // namespace AchievementProgramTestLocal
