/*
 * Starts the child with posix_spawn, polls it until it ends or runs out of time, and returns its
 * exit code with its decoded log. Environment and arguments are built first as strings, and the
 * spawn call gets arrays of pointers into them. Between polls the caller's callback runs on the
 * same thread, and the log is read after the child has been reaped.
 */
#include "support/StartChildRun.h"

#include "app/startup/DeveloperSwitch.h"
#include "support/TestPaths.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process environment, handed on to the children.
extern char** environ;

namespace Ro3Test {

namespace {

// A start of the sanitized program (every library, instrumented) on a busy
// machine has been seen to take 40 s before its first window opened.
#ifdef __SANITIZE_ADDRESS__
constexpr int kStartChildTimeLimitSeconds = 300;
#else
constexpr int kStartChildTimeLimitSeconds = 60;
#endif

} // namespace


// Skips the first two bytes, where UTF-16 keeps its byte-order mark, then takes the low byte of
// each pair. The bytes FF FE 41 00 42 01 give "A?", and an odd byte at the end is dropped.
std::string ReadStartChildLog(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? static_cast<char>(bytes[i]) : '?';
    return text;
}

StartChildOutcome RunStartChild(const std::string& folder, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& settings)
{
    return RunStartChild(folder, arguments, settings, [](int) {});
}

StartChildOutcome RunStartChild(const std::string& folder, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& settings,
                                const std::function<void(int processId)>& whileRunning)
{
    const char* const startChild = RO3_START_CHILD;
    std::map<std::string, std::string> all = {{"RO3_START_LOG", folder + "start.log"},
                                              {"XDG_RUNTIME_DIR", folder},
                                              {"RO3_SETTINGS_FILE", folder + "registry.xml"},
                                              {"SDL_VIDEODRIVER", "offscreen"}};
    // Assigning over the defaults lets a caller replace even the log path or the video driver.
    for (const auto& [name, value] : settings)
        all[name] = value;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // rfind at position 0 is a prefix test. Names already in the map are left out so that the
        // child does not get two entries for one name.
        if (name.rfind("RO3_", 0) != 0 && all.find(name) == all.end() && name != "DISPLAY" &&
            name != "WAYLAND_DISPLAY")
            environment.push_back(text);
    }
    for (const auto& [name, value] : all)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The vector must not grow after this: moving its strings would leave these pointers dangling.
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> texts = {startChild, "-quarn",
                                      Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = folder + "start.out";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Actions run in the order added, so a relative folder is still resolved from the parent's
    // working folder when start.out opens.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    StartChildOutcome outcome;
    const int spawned = posix_spawn(&child, startChild, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartChildTimeLimitSeconds);
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(child, &status, WNOHANG);
        if (result == child) {
            // Exit statuses end at 255, so a signal cannot be mistaken for one: signal 11 gives
            // 1011.
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            break;
        }
        if (result < 0 || std::chrono::steady_clock::now() > deadline) {
            // Waiting after the kill reaps the child, so it is no longer writing when its log is
            // read.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            outcome.exitCode = kStartChildTimedOut;
            break;
        }
        // A slow callback delays the next look at the deadline, and a child that ends before the
        // first poll never causes a call.
        whileRunning(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.log = ReadStartChildLog(folder + "start.log");
    return outcome;
}

} // namespace Ro3Test
