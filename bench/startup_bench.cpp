// The game's start-up: the content generator writing the demo content, and the
// `game` program starting on it with the null renderer until its first frame
// (an input script ends the run there; without it the game would stay in its
// menu). Both are whole processes, timed on the wall clock in milliseconds.
#include "app/startup/DeveloperSwitch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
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
    std::string pattern = (std::filesystem::temp_directory_path() / "ro3-startup-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string();
}

void BM_ContentGenerator(benchmark::State& state)
{
    const std::string folder = MakeFolder();
    for (auto _ : state) {
        if (RunProgram(RO3_CONTENT_GENERATOR, {std::string(RO3_SOURCE_DIR) + "/content", folder + "content"}, folder,
                       {}) != 0)
            state.SkipWithError("the generator failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ContentGenerator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_GameStartupNullRenderer(benchmark::State& state)
{
    const std::string folder = MakeFolder();
    const std::string content = folder + "content/";
    if (RunProgram(RO3_CONTENT_GENERATOR, {std::string(RO3_SOURCE_DIR) + "/content", content}, folder, {}) != 0) {
        state.SkipWithError("the generator failed");
        return;
    }
    const std::vector<std::string> arguments = {
        "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(), "-game", "Ski",
        "-edition", "demo", "-language", "en", "-omrapath", "omra", "-installation",
        "00112233445566778899aabbccddeeff", "-skiplauncher", "-res", content, "-null", "1",
        "-inputscript", folder + "quit.txt"};
    {
        std::ofstream script(folder + "quit.txt");
        script << "0 quit\n";
    }
    const std::vector<std::string> settings = {"XDG_CONFIG_HOME=" + folder + "config", "SDL_VIDEODRIVER=offscreen",
                                               "ALSOFT_DRIVERS=null", "RO3_SETTINGS_FILE=" + folder + "registry.xml"};
    // The first run makes the player; the timed runs start as a returning player.
    RunProgram(RO3_GAME_PROGRAM, arguments, folder, settings);
    for (auto _ : state) {
        if (RunProgram(RO3_GAME_PROGRAM, arguments, folder, settings) != 0)
            state.SkipWithError("the game did not reach its first frame");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GameStartupNullRenderer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
