// The start function run for real: the start_child program (the process shell,
// the start function and a small application it exports itself) is started
// with a command line and an environment, and its exit code and log are read.
#include "app/startup/DeveloperSwitch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, handed on to the children these tests start.
extern char** environ;

namespace StartSystemRunTestLocal {

namespace {
const char* const kStartChild = RO3_START_CHILD;
const char* const kInstallation = "00112233445566778899aabbccddeeff";

// The log's UTF-16LE text as bytes (every character of these logs is ASCII).
std::string ReadLog(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? static_cast<char>(bytes[i]) : '?';
    return text;
}

bool IsOwnSetting(const char* entry)
{
    const std::string text = entry;
    return text.rfind("RO3_START_", 0) == 0 || text.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
           text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
           text.rfind("RO3_SETTINGS_FILE=", 0) == 0;
}

struct Outcome {
    int exitCode = -2;
    std::string log;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// One run of the program in a fresh folder: the developer switch keeps the
// given arguments, the log goes to "start.log" there.
Outcome RunChild(const std::vector<std::string>& arguments, std::map<std::string, std::string> settings = {})
{
    TempFolder folder;
    settings["RO3_START_LOG"] = folder.Path() + "start.log";
    settings["XDG_RUNTIME_DIR"] = folder.Path();
    settings["RO3_SETTINGS_FILE"] = folder.Path() + "registry.xml";
    if (settings.find("SDL_VIDEODRIVER") == settings.end())
        settings["SDL_VIDEODRIVER"] = "offscreen";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsOwnSetting(*entry) && std::string(*entry).rfind("XDG_RUNTIME_DIR=", 0) != 0)
            environment.emplace_back(*entry);
    }
    for (const auto& [name, value] : settings)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> texts = {kStartChild, "-quarn",
                                      Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = folder.Path() + "start.out";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
    pid_t child = 0;
    Outcome outcome;
    const int spawned = posix_spawn(&child, kStartChild, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(child, &status, WNOHANG);
        if (result == child) {
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            break;
        }
        if (result < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            outcome.exitCode = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.log = ReadLog(folder.Path() + "start.log");
    return outcome;
}

std::vector<std::string> GameOptions(std::vector<std::string> more = {})
{
    std::vector<std::string> options = {"-game", "ski", "-installation", kInstallation};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}
} // namespace

TEST(StartSystemRun, TheNullSystemRunsFramesUntilTheApplicationQuits)
{
    const Outcome outcome = RunChild(GameOptions({"-null", "1", "-loglevel", "3"}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("=======Starting System========"));
    EXPECT_TRUE(outcome.Logged("command line "));
    EXPECT_TRUE(outcome.Logged("-null 1"));
    EXPECT_TRUE(outcome.Logged("creating null renderer"));
    EXPECT_TRUE(outcome.Logged("starting runloop"));
    EXPECT_TRUE(outcome.Logged("start child: frame 3"));
    EXPECT_FALSE(outcome.Logged("start child: frame 4"));
    EXPECT_TRUE(outcome.Logged("start child: size 640x480"));
    EXPECT_TRUE(outcome.Logged("start child: renderer present"));
    EXPECT_TRUE(outcome.Logged("RunApplication returned, errorcode=0"));
    EXPECT_TRUE(outcome.Logged("start child: application deleted"));
}

TEST(StartSystemRun, ShutdownEndsTheNullSystemToo)
{
    const Outcome outcome = RunChild(GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "shutdown"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("start child: shutting down"));
    EXPECT_FALSE(outcome.Logged("start child: frame 2"));
}

TEST(StartSystemRun, EveryFailureEndsWithItsExitCodeAndMessage)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> settings;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"missing installation", {"-game", "ski", "-null", "1"}, {}, 255, "Error: Could not initialize System"},
        {"no application", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "noapplication"}}, 255,
         "Error: Could not create application"},
        {"pre-start-up", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "prestartup"}}, 252,
         "Error: PreStartup failed"},
        {"system configuration", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "sysconfig"}}, 250,
         "Error: Load System Config failed"},
        {"unknown renderer", GameOptions(), {{"RO3_START_RENDERER", "2"}}, 1,
         "WinSystem::RunApplication: no system specified (ms_iRenderer=2)"},
        {"post-start-up", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "poststartup"}}, 255,
         "start child: post-startup"},
        {"launcher result 7", GameOptions({"-null", "1"}), {{"RO3_START_LAUNCHER", "7"}}, 251,
         "start child: launcher answers 7"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunChild(c.arguments, c.settings);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.log;
        EXPECT_TRUE(outcome.Logged(c.message)) << c.name << "\n" << outcome.log;
        EXPECT_FALSE(outcome.Logged("starting runloop")) << c.name;
    }
}

TEST(StartSystemRun, TheLauncherCanOpenHelpAndThenDeclineToPlay)
{
    const Outcome outcome = RunChild(GameOptions({"-null", "1"}), {{"RO3_START_LAUNCHER", "2,1"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("start child: launcher answers 2 (runner given, requirements met)"));
    EXPECT_TRUE(outcome.Logged("Launcher: calling Watchdog::OpenHelpCMS()"));
    EXPECT_TRUE(outcome.Logged("start child: launcher answers 1"));
    EXPECT_FALSE(outcome.Logged("start child: frame 1"));

    const Outcome played = RunChild(GameOptions({"-null", "1"}), {{"RO3_START_LAUNCHER", "3"}});
    EXPECT_EQ(played.exitCode, 0) << played.log;
    EXPECT_TRUE(played.Logged("start child: frame 3"));

    const Outcome skipped = RunChild(GameOptions({"-null", "1", "-skiplauncher", "1"}), {{"RO3_START_LAUNCHER", "1"}});
    EXPECT_FALSE(skipped.Logged("launcher answers"));
    EXPECT_TRUE(skipped.Logged("start child: frame 3"));
}

TEST(StartSystemRun, LogOptionsRaiseCategoriesAndNameUnknownOnes)
{
    const Outcome quiet = RunChild(GameOptions({"-null", "1"}));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_FALSE(quiet.Logged("entering pSystem->Run()"));

    const Outcome loud = RunChild(GameOptions({"-null", "1", "-loglevel", "3"}));
    EXPECT_TRUE(loud.Logged("entering pSystem->Run()"));
    EXPECT_TRUE(loud.Logged("leaving pSystem->Run()"));

    const Outcome categories =
        RunChild(GameOptions({"-null", "1", "-logcategory", "xml,nosuchcategory", "-logcategory", "default"}));
    EXPECT_EQ(categories.exitCode, 0);
    EXPECT_TRUE(categories.Logged("logcategory nosuchcategory not found"));
    EXPECT_FALSE(categories.Logged("logcategory xml not found"));
    // "default" raised to debug by the second occurrence.
    EXPECT_TRUE(categories.Logged("entering pSystem->Run()"));
}

TEST(StartSystemRun, TheOpenGlSystemChecksARealContextHeadless)
{
    const Outcome outcome = RunChild(GameOptions({"-loglevel", "3"}), {{"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("WinSystem::CreateWindow: creating window successfully finished")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("CheckConfiguration successfully, System configuration ok")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("depth buffer bits: "));
    EXPECT_TRUE(outcome.Logged("stencil buffer bits: "));
    EXPECT_TRUE(outcome.Logged("passed texture format test"));
    EXPECT_TRUE(outcome.Logged("OpenGL Version found: "));
    EXPECT_TRUE(outcome.Logged("start child: frame 3"));
    EXPECT_TRUE(outcome.Logged("cleaning wglsystem"));
}

TEST(StartSystemRun, TheDirect3dSystemReportsNoDeviceAndEndsWithoutPlaying)
{
    const Outcome outcome = RunChild(GameOptions(), {{"RO3_START_RENDERER", "1"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("found directx version: ''"));
    EXPECT_TRUE(outcome.Logged("CheckConfiguration failed, System configuration insufficient!"));
    EXPECT_TRUE(outcome.Logged("Direct3D9 Device could not be created"));
    EXPECT_FALSE(outcome.Logged("start child: frame 1"));
}

} // namespace StartSystemRunTestLocal
