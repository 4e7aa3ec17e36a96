#include "support/GameProgramRun.h"

#include "app/startup/DeveloperSwitch.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace Ro3Test {

int GameProgramOutcome::CountLogged(const std::string& text) const
{
    int count = 0;
    for (size_t at = log.find(text); !text.empty() && at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

GameProgramRun::GameProgramRun(const std::string& content) : mContent(content)
{
    std::error_code ignored;
    std::filesystem::copy_file(mContent + "SystemConfig.xml", mWork.Path() + "SystemConfig.xml", ignored);
}

GameProgramOutcome GameProgramRun::Run(const std::vector<std::string>& extra,
                                       const std::map<std::string, std::string>& extraSettings)
{
    std::vector<std::string> arguments = {
        "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
        "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
        "-installation", "00112233445566778899aabbccddeeff", "-skiplauncher", "-multistart", "1",
        "-res", mContent};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> settings = {
        {"HOME", mHome.Path()},
        {"XDG_CONFIG_HOME", mHome.Path() + "config"},
        {"XDG_RUNTIME_DIR", mWork.Path()},
        {"RO3_SETTINGS_FILE", mWork.Path() + "registry.xml"},
        {"SDL_VIDEODRIVER", "offscreen"},
        {"ALSOFT_DRIVERS", "null"}};
    for (const auto& [name, value] : extraSettings)
        settings[name] = value;
    // The log is appended to: each run reads its own.
    std::error_code ignored;
    std::filesystem::remove(mWork.Path() + "game.log", ignored);
    GameProgramOutcome outcome;
    outcome.exitCode =
        RunProgramInFolder(ProgramPath("game_program"), arguments, mWork.Path(), settings, mTimeLimitSeconds);
    outcome.log = ReadStartChildLog(mWork.Path() + "game.log");
    std::ifstream in(mWork.Path() + "program.out", std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}

} // namespace Ro3Test
