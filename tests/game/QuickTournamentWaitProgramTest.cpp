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
#include <sstream>
#include <string>
#include <vector>

namespace QuickTournamentWaitProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line of the game's log: its seconds since the start (the figure in
// brackets) and what it says.
struct LogLine {
    double at = 0.0;
    std::string text;
};

std::vector<LogLine> LogLinesWith(const std::string& log, const std::string& part)
{
    static const std::regex stamped("\\(([0-9]+\\.[0-9]+)\\)\\|\\|(.*)");
    std::vector<LogLine> lines;
    std::istringstream in(log);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos && std::regex_search(line, match, stamped))
            lines.push_back({std::stod(match[1].str()), match[2].str()});
    return lines;
}

// The seconds an "MM:SS" reading of the wait's clock in a logged line says.
int ClockSeconds(const std::string& text)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("\"([0-9]{2}):([0-9]{2})\"")))
        return -1;
    return std::stoi(match[1].str()) * 60 + std::stoi(match[2].str());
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
    // The clock starts from nothing as the wait begins and counts the
    // seconds the log's own clock counts between its two readings, some three
    // of them: held to the log's seconds, not to a fixed count, since a
    // busy machine's slow frames may read it later. Whole seconds on either
    // reading and a frame's lag make the allowance.
    const std::vector<LogLine> entered = LogLinesWith(run.log, "entered 'Ro3.StateAcquire'");
    const std::vector<LogLine> readings = LogLinesWith(run.log, "text acquire/time: ");
    ASSERT_EQ(entered.size(), 1u) << run.log;
    ASSERT_EQ(readings.size(), 2u) << run.log;
    const int first = ClockSeconds(readings[0].text);
    const int second = ClockSeconds(readings[1].text);
    ASSERT_GE(first, 0) << readings[0].text;
    ASSERT_GE(second, 0) << readings[1].text;
    EXPECT_LE(first, readings[0].at - entered[0].at + 0.5) << readings[0].text;
    // The game's own three seconds passed between the readings however slow
    // its frames: two whole ones at least.
    EXPECT_GE(second - first, 2) << readings[0].text << " then " << readings[1].text;
    const double between = readings[1].at - readings[0].at;
    EXPECT_NEAR(second - first, between, 2.0) << readings[0].text << " then " << readings[1].text;
    EXPECT_GT(Ro3Test::ShotSize(wait), 1000u);
}

} // namespace QuickTournamentWaitProgramTestLocal
