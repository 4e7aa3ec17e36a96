// Loading the demo track: the `game` program starts a training race on the
// demo track (the menu's race starter, as "-initialmode racemode" calls it)
// with the null renderer, pinned to one core, and ends once the race's start
// menu shows. The time from the starter to the race's first state (the six
// load levels of the race's loading state included) is read from the
// program's log, whose lines carry the application time; the counter
// "race_load_ms" reports it beside the whole run's wall-clock time.
// Goal: under 2 s.
#include "app/startup/DeveloperSwitch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               const std::vector<std::string>& settings)
{
    std::vector<std::string> environment(settings);
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ro3-raceload-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string();
}

// The log (UTF-16LE, ASCII text here) as narrow text.
std::string ReadLog(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

// The application time (seconds) of the first line holding the text; -1 when none.
double LineTime(const std::string& log, const std::string& text)
{
    const size_t found = log.find(text);
    if (found == std::string::npos)
        return -1.0;
    const size_t lineStart = log.rfind('\n', found);
    const size_t open = log.find('(', lineStart == std::string::npos ? 0 : lineStart);
    return open == std::string::npos || open > found ? -1.0 : std::atof(log.c_str() + open + 1);
}

void BM_DemoTrackLoadToFirstRaceState(benchmark::State& state)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // The child inherits the single core.
    sched_setaffinity(0, sizeof(one), &one);
    const std::string folder = MakeFolder();
    const std::string content = folder + "content/";
    if (RunProgram(RO3_CONTENT_GENERATOR, {std::string(RO3_SOURCE_DIR) + "/content", content}, folder, {}) != 0) {
        state.SkipWithError("the generator failed");
        return;
    }
    std::filesystem::copy_file(content + "SystemConfig.xml", folder + "SystemConfig.xml");
    {
        std::ofstream script(folder + "race.txt");
        script << "0 until Ro3::Race.StateStartMenu\n0 quit\n";
    }
    const std::vector<std::string> arguments = {
        "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(), "-game", "Ski",
        "-edition", "demo", "-language", "en", "-omrapath", "omra", "-installation",
        "00112233445566778899aabbccddeeff", "-skiplauncher", "-res", content, "-null", "1",
        "-initialmode", "racemode", "-trackid", "1", "-weatherid", "3", "-inputscript", folder + "race.txt"};
    const std::vector<std::string> settings = {"XDG_CONFIG_HOME=" + folder + "config", "SDL_VIDEODRIVER=offscreen",
                                               "ALSOFT_DRIVERS=null", "RO3_SETTINGS_FILE=" + folder + "registry.xml"};
    RunProgram(RO3_GAME_PROGRAM, arguments, folder, settings);
    double total = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        std::filesystem::remove(folder + "game.log");
        if (RunProgram(RO3_GAME_PROGRAM, arguments, folder, settings) != 0) {
            state.SkipWithError("the game did not end");
            break;
        }
        const std::string log = ReadLog(folder + "game.log");
        const double started = LineTime(log, "Game: training race on track 1");
        const double shown = LineTime(log, "until Ro3::Race.StateStartMenu reached");
        if (started < 0.0 || shown < started) {
            state.SkipWithError("the race's start menu did not show");
            break;
        }
        total += shown - started;
        ++runs;
    }
    if (runs > 0)
        state.counters["race_load_ms"] = 1000.0 * total / static_cast<double>(runs);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DemoTrackLoadToFirstRaceState)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
