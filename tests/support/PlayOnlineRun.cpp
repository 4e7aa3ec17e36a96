/*
 * Drives the play-online script for one player's folder and collects what a test checks
 * afterwards. The constructor prepares the installation folder; Run then builds the script's
 * environment, hands the script to RunProgramInFolder and reads back its output and the game's
 * log. The step functions only build input script text, which the caller passes on.
 */
#include "support/PlayOnlineRun.h"

#include "support/GameProgramRun.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Ro3Test {

// Each search starts where the previous line was found: in "start stop" the order "start", "stop"
// passes, while "stop", "start" returns "start". The start is not moved past the match, so a line
// listed twice needs one occurrence.
std::string PlayOnlineOutcome::MissingInOrder(const std::vector<std::string>& lines) const
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found;
    }
    return std::string();
}

// The nick and password go into the steps as they are, so neither may contain a line break, which
// would split its step in two.
std::string LoginToTrackSelectionSteps(const std::string& nick, const std::string& password)
{
    return "0 until StateMenuMain/mainmenu/play\n"
           "0.3 key Return\n"
           "0 until StateMenuPlay/playmenu/qualify\n"
           "0.3 click playmenu/qualify\n"
           "0 until Ro3.Menu::StateSignup/signup/login\n"
           "0.3 click signup/login\n"
           "0 until StateMenuLogin/login\n"
           "0.5 type " + nick + "\n"
           "0.3 key Down\n"
           "0.2 type " + password + "\n"
           "0.3 key Return\n"
           "0 until Ro3.Menu::StateStartQualifying/ad_messagebox\n"
           "0.3 key Return\n"
           "0 until StateMenuTrackSelection/trackselection/back\n";
}

std::string LoginToQualifyingSteps(const std::string& nick, const std::string& password)
{
    return LoginToTrackSelectionSteps(nick, password) + "0.3 key Return\n"
                                                         "0 until StateRaceLiveStartMenu\n";
}

PlayOnlineRun::PlayOnlineRun(const std::string& content, const std::string& online)
    : mContent(content)
    , mOnline(online.empty() || online.back() == '/' ? online : online + "/")
{
    std::filesystem::create_directories(InstallFolder());
}

void PlayOnlineRun::WriteLightOptions() const { WriteLightOptionsFile(InstallFolder() + "SystemConfig.xml"); }

PlayOnlineOutcome PlayOnlineRun::Run(const std::vector<std::string>& arguments,
                                     const std::map<std::string, std::string>& settings, int timeLimitSeconds)
{
    // The build that holds game/program/game.
    const std::string build =
        std::filesystem::path(ProgramPath("game_program")).parent_path().parent_path().parent_path().string();
    std::map<std::string, std::string> environment = {
        {"BUILD_DIR", build}, {"RO3_SKIP_BUILD", "1"}, {"RO3_CONTENT_DIR", mContent}, {"RO3_ONLINE_DIR", mOnline}};
    // The caller's settings come after the defaults, so they replace one of the same name.
    for (const auto& [name, value] : settings)
        environment[name] = value;
    std::vector<std::string> line = {std::string(RO3_SOURCE_DIR) + "/scripts/play-online"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // The game appends to its log: each run reads its own.
    std::error_code ignored;
    std::filesystem::remove(InstallFolder() + "game.log", ignored);
    PlayOnlineOutcome outcome;
    outcome.exitCode = RunProgramInFolder("/bin/bash", line, mOnline, environment, timeLimitSeconds);
    // RunProgramInFolder sends both output streams to this file. It is read whatever the exit
    // code, so a run killed at its time limit still shows how far it came.
    std::ifstream in(mOnline + "program.out", std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    outcome.log = ReadStartChildLog(InstallFolder() + "game.log");
    ExpectNoScreenFindings(outcome.log);
    return outcome;
}

} // namespace Ro3Test
