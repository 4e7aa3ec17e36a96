/*
 * Starts the game program in a working folder of its own and hands back its exit code, log and
 * output. The constructor puts the content's option file there, WriteLightOptions may replace it
 * before a run, and Run assembles the arguments and environment and reads the files left behind.
 * Run also passes the log to ExpectNoScreenFindings, so a screen finding fails the test even when
 * the caller ignores the log. Runs on one object share both folders, so what one run stores there
 * is still present for the next, apart from game.log.
 */
#include "support/GameProgramRun.h"

#include "app/startup/DeveloperSwitch.h"
#include "support/KnownScreenFindings.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace Ro3Test {

int GameProgramOutcome::CountLogged(const std::string& text) const
{
    int count = 0;
    // Matches do not overlap: "aa" in "aaaa" counts 2, at 0 and 2. An empty text would be found
    // without ever moving on, so it is refused and counts 0.
    for (size_t at = log.find(text); !text.empty() && at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

void ExpectNoScreenFindings(const std::string& log)
{
    // "ScreenChecks: <shot>: <finding>", one line each; the summaries carry
    // no finding.
    static const std::string kPrefix = "ScreenChecks: ";
    for (size_t at = log.find(kPrefix); at != std::string::npos; at = log.find(kPrefix, at + kPrefix.size())) {
        // A last line without a newline gives npos here, which the minimum cuts to the log's end.
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        // The search starts behind the prefix because the prefix holds a ": " itself; the one
        // found ends the shot's name.
        const size_t split = line.find(": ", kPrefix.size());
        if (split == std::string::npos)
            continue;
        const std::string finding = line.substr(split + 2);
        // rfind from position 0 matches only at the start, so these words further along a line do
        // not make it a finding.
        const bool isFinding = finding.rfind("overlap of '", 0) == 0 || finding.rfind("contrast of '", 0) == 0 ||
                               finding.rfind("text of '", 0) == 0;
        if (isFinding && !IsKnownScreenFinding(finding))
            ADD_FAILURE() << "screen check: " << line;
    }
}

GameProgramRun::GameProgramRun(const std::string& content) : mContent(content)
{
    // With an error code a missing SystemConfig.xml does not throw; the working folder then simply
    // has no option file.
    std::error_code ignored;
    std::filesystem::copy_file(mContent + "SystemConfig.xml", mWork.Path() + "SystemConfig.xml", ignored);
}

void WriteLightOptionsFile(const std::string& path)
{
    std::ofstream(path)
        << "<systemconfig><attribute id='renderer' selected='0'/><attribute id='shaders' selected='0'/>"
           "<attribute id='effects' selected='0'/><attribute id='scenery' selected='0'/>"
           "<attribute id='particles' selected='0'/><attribute id='shadow' selected='0'/>"
           "<attribute id='viewdist' selected='500'/><attribute id='sound' selected='0'/>"
           "<attribute id='resolution' selected='800x600'/><attribute id='fullscreen' selected='off'/>"
           "<attribute id='colordepth' selected='32'/><attribute id='refresh' selected='60'/>"
           "<attribute id='screenratio' selected='4:3'/>"
           "<attribute id='developer_lockablegeometry' selected='1'/></systemconfig>";
}

void GameProgramRun::WriteLightOptions() const { WriteLightOptionsFile(mWork.Path() + "SystemConfig.xml"); }

GameProgramOutcome GameProgramRun::Run(const std::vector<std::string>& extra,
                                       const std::map<std::string, std::string>& extraSettings)
{
    std::vector<std::string> arguments = {
        "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
        "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
        "-installation", "00112233445566778899aabbccddeeff",
        "-lookseed", kLookSeed, "-skiplauncher", "-multistart", "1",
        "-res", mContent};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> settings = {
        {"HOME", mHome.Path()},
        {"XDG_CONFIG_HOME", mHome.Path() + "config"},
        {"XDG_RUNTIME_DIR", mWork.Path()},
        {"RO3_SETTINGS_FILE", mWork.Path() + "registry.xml"},
        {"SDL_VIDEODRIVER", "offscreen"},
        {"ALSOFT_DRIVERS", "null"}};
    // Applied last, so a caller's value replaces a default of the same name.
    for (const auto& [name, value] : extraSettings)
        settings[name] = value;
    // The log is appended to: each run reads its own.
    std::error_code ignored;
    std::filesystem::remove(mWork.Path() + "game.log", ignored);
    GameProgramOutcome outcome;
    outcome.exitCode =
        RunProgramInFolder(ProgramPath("game_program"), arguments, mWork.Path(), settings, mTimeLimitSeconds);
    outcome.log = ReadStartChildLog(mWork.Path() + "game.log");
    ExpectNoScreenFindings(outcome.log);
    std::ifstream in(mWork.Path() + "program.out", std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}

} // namespace Ro3Test
