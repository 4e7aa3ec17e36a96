// A player earns an achievement in the real `game` program against the local
// game server: ten qualifying runs on the demo track, restarted from the
// result each time, count as ten races in a row; the tenth earns "Ten races"
// (achievement 47), whose popup shows over the race, and the run's batch
// carries it to the server, which keeps it for the player. The achievements
// page then shows it earned. Screenshots stay in test-output/achievements/.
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

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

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
    // The server keeps the achievement for the player, earned once. A run
    // may also earn one its race decides against the ghost (trailing at
    // every split and still winning, on a machine whose frames came slowly):
    // each kept once too.
    const std::string stored = StoredAchievements(database, server.Path());
    std::istringstream rows(stored);
    std::set<std::string> kept;
    for (std::string row; rows >> row;) {
        EXPECT_TRUE(row.rfind("Medal7:", 0) == 0 && row.size() > 2 && row.compare(row.size() - 2, 2, ":1") == 0)
            << stored;
        EXPECT_TRUE(kept.insert(row.substr(0, row.rfind(':'))).second) << stored;
    }
    EXPECT_EQ(kept.count("Medal7:47"), 1u) << stored;
}

} // namespace AchievementProgramTestLocal
