// A player at home waits for an opponent in the quick tournament and gives
// up, the README's way (scripts/play-online, no developer mode): from a fresh
// folder he logs in through the form, opens the rankings, the Cup's page from
// its ranking and "Play" on it. Nobody else waits, so no match comes: the
// wait's clock counts the seconds, and "Cancel" gives the wait up and leads
// back to the rankings, on the Cup. The Cup's page opened again goes back to
// the rankings by Escape and by its "Back" button. Shots are kept in
// test-output/quick_tournament_wait/.
#include "support/GeneratedContent.h"
#include "support/PictureFile.h"
#include "support/PlayOnlineRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace QuickTournamentWaitProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QuickTournamentWaitProgram : public Ro3Test::GeneratedContentSuite {};

TEST_F(QuickTournamentWaitProgram, CancelLeavesTheWaitAndTheCupAndThePageGoesBackToTheRankings)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
    const std::filesystem::path shots = std::filesystem::absolute("test-output/quick_tournament_wait");
    std::filesystem::create_directories(shots);
    const std::string wait = (shots / "wait.png").string();
    std::error_code ignored;
    std::filesystem::remove(wait, ignored);
    TempFolder folder;
    Ro3Test::PlayOnlineRun road(sContent->Path(), folder.Path() + "ann");
    road.WriteLightOptions();
    // The rankings open on the qualifying; the Cup is the next one, and the
    // page comes back to it.
    const std::string cup = "0 until StateMenuRanking/ranking/play 60\n"
                            "0.5 click ranking/play\n"
                            "0 until Ro3::Menu.StateTournament/tournament/play 60\n";
    const std::string script = folder.Path() + "steps.txt";
    std::ofstream(script) << Ro3Test::LoginToTrackSelectionSteps("ann", "pw") +
                                 "0.3 click trackselection/back\n"
                                 "0 until StateMenuPlay/playmenu/ranking 60\n"
                                 "0.3 click playmenu/ranking\n"
                                 "0 until StateMenuRanking/ranking/more 60\n"
                                 "0.5 click ranking/more\n" +
                                 cup +
                                 "0.5 click tournament/play\n"
                                 "0 until Ro3.StateAcquire/acquire/cancel 60\n"
                                 "0 text acquire/time\n"
                                 "3 text acquire/time\n"
                                 "0 shot " + wait + "\n"
                                 "0.3 click acquire/cancel\n"
                                 "0 until StateMenuRanking/ranking/back 30\n" +
                                 cup +
                                 "0.5 key Escape\n"
                                 "0 until StateMenuRanking/ranking/back 30\n" +
                                 cup +
                                 "0.5 click tournament/back\n"
                                 "0 until StateMenuRanking/ranking/back 30\n"
                                 "0.5 quit\n";
    const Ro3Test::PlayOnlineOutcome run = road.Run({"-inputscript", script}, {}, 300);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    EXPECT_EQ(run.MissingInOrder({"until Ro3.StateAcquire/acquire/cancel reached", "click acquire/cancel",
                                  "entered 'Ro3.StateUnAcquire'", "until StateMenuRanking/ranking/back reached",
                                  "key Escape", "until StateMenuRanking/ranking/back reached",
                                  "click tournament/back", "until StateMenuRanking/ranking/back reached",
                                  "GameInputScript: quit"}),
              "")
        << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    // The clock read 00:00 as the wait began and counted on: three seconds
    // later it shows two to four of them.
    EXPECT_TRUE(run.Logged("text acquire/time: \"00:00\"")) << run.log;
    EXPECT_TRUE(std::regex_search(run.log, std::regex("text acquire/time: \"00:0[234]\""))) << run.log;
    EXPECT_GT(Ro3Test::ShotSize(wait), 1000u);
}

} // namespace QuickTournamentWaitProgramTestLocal
