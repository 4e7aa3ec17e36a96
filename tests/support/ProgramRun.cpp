/*
 * Spawns a program with a filtered environment, its output in a file of the given folder, and
 * waits for it up to a time limit. The folder must end in '/', as the file's name is appended
 * directly.
 */
#include "support/ProgramRun.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Ro3Test {

int RunProgramInFolder(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder, const std::map<std::string, std::string>& settings,
                       int timeLimitSeconds)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Inherited display and RO3_ variables are dropped, so the program sees just those named
        // in the settings. Names in the settings are dropped too, which keeps each from appearing
        // twice.
        if (settings.find(name) == settings.end() && name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
            name.rfind("RO3_", 0) != 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : settings)
        environment.push_back(name + "=" + value);
    // These pointers refer into the strings, so the string vectors must not change until the
    // spawn.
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
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = folder + "program.out";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in order: standard error copies the output just opened, and the folder is
    // changed last, so a relative output path still counts from the caller's folder.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(child, &status, WNOHANG);
        // An exit status of 3 gives 3, a death by signal 11 gives 1011.
        if (result == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        if (result < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Waiting after the kill reaps the child, so no zombie remains.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace Ro3Test
