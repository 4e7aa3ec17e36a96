// The start function's Java step run for real: the start_child program (the
// process shell, the start function and a small application) with the options
// "classes", "generatejavastubs" and "source", its exit code, log and the
// files it writes.
#include "app/startup/DeveloperSwitch.h"
#include "support/TempFolder.h"
#include "tests/app/java/JavaTestVm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace JavaStartTestLocal {

const char* const kStartChild = RO3_START_CHILD;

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

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsOwnSetting(const std::string& entry)
{
    return entry.rfind("RO3_START_", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
           entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
           entry.rfind("RO3_SETTINGS_FILE=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0;
}

struct Outcome {
    int exitCode = -2;
    std::string log;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// One run of the program in the folder: the developer switch keeps the given
// arguments, the log goes to "start.log" there.
Outcome RunChild(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    std::map<std::string, std::string> settings;
    settings["RO3_START_LOG"] = folder.Path() + "start.log";
    settings["XDG_RUNTIME_DIR"] = folder.Path();
    settings["RO3_SETTINGS_FILE"] = folder.Path() + "registry.xml";
    settings["SDL_VIDEODRIVER"] = "offscreen";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!IsOwnSetting(*entry))
            environment.emplace_back(*entry);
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

std::vector<std::string> GameOptions(std::vector<std::string> more)
{
    std::vector<std::string> options = {"-game", "ski", "-installation", "00112233445566778899aabbccddeeff",
                                        "-null", "1", "-loglevel", "3"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

} // namespace JavaStartTestLocal

namespace JST = JavaStartTestLocal;

TEST(JavaStart, StubModeWritesThePeerSourcesAndEndsWithoutTheGame)
{
    TempFolder folder;
    const std::string source = folder.Path() + "java/";
    const std::string peers = source + "com/morvelund/quarn/ferix/Ro3/";
    // A class file written by hand stays; a base file only this run made
    // before, of a type that no longer exists, goes.
    folder.Write("java/com/morvelund/quarn/ferix/Ro3/JavaInterface.java", "// hand-written\n");
    folder.Write("java/com/morvelund/quarn/ferix/Ro3/GoneFerixbase.java",
                 "//###beginreferences###//\n//###engine###//\n//###endreferences###//\n\n\nclass GoneFerixbase {}");
    const JST::Outcome outcome =
        JST::RunChild(folder, JST::GameOptions({"-classes", folder.Path() + "classes", "-generatejavastubs", "engine",
                                                "-source", source}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    const std::string base = JST::ReadText(peers + "JavaInterfaceFerixbase.java");
    EXPECT_EQ(base.rfind("//###beginreferences###//\n//###engine###//\n//###endreferences###//\n\n\npackage "
                         "com.morvelund.quarn.ferix.Ro3;",
                         0),
              0u)
        << base;
    EXPECT_NE(base.find("\tpublic static void nextMessageLoopIteration() {\n"), std::string::npos) << base;
    EXPECT_TRUE(std::filesystem::exists(peers + "AttributeIntFerixbase.java"));
    EXPECT_TRUE(std::filesystem::exists(peers + "AttributeInt.java"));
    EXPECT_EQ(JST::ReadText(peers + "JavaInterface.java"), "// hand-written\n");
    EXPECT_FALSE(std::filesystem::exists(peers + "GoneFerixbase.java"));
    // The root peer class is hand-written, never generated.
    EXPECT_FALSE(std::filesystem::exists(peers + "Object.java"));
    // No application, no launcher, no game.
    EXPECT_FALSE(outcome.Logged("creating application")) << outcome.log;
    EXPECT_FALSE(outcome.Logged("starting runloop"));
    EXPECT_FALSE(outcome.Logged("start child: startup"));
    EXPECT_FALSE(outcome.Logged("could not initialize Javainterface"));
}

TEST(JavaStart, StubModeWithoutSourceFails)
{
    TempFolder folder;
    const JST::Outcome outcome = JST::RunChild(
        folder, JST::GameOptions({"-classes", folder.Path() + "classes", "-generatejavastubs", "engine"}));
    // -1 seen from outside.
    EXPECT_EQ(outcome.exitCode, 255) << outcome.log;
    EXPECT_TRUE(outcome.Logged("could not generate java stubs: missing -source"));
    EXPECT_FALSE(outcome.Logged("creating application"));
    EXPECT_FALSE(outcome.Logged("starting runloop"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "com"));
}

TEST(JavaStart, WithoutClassesNoBridgeIsMade)
{
    TempFolder folder;
    const JST::Outcome outcome = JST::RunChild(folder, JST::GameOptions({}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("could not initialize Javainterface: missing -classes"));
    EXPECT_TRUE(outcome.Logged("start child: frame 3"));
    EXPECT_FALSE(outcome.Logged("JavaInterface::"));
}

TEST(JavaStart, GameRunsWithTheBridgeAndWithoutItWhenItCannotStart)
{
    TempFolder folder;
    // The hand-written peer classes are all the bridge needs to start.
    const std::string peers = JavaTestVmLocal::SourceRoot() + "java/com/morvelund/quarn/ferix/Ro3/";
    const std::string command = "javac -nowarn -d '" + folder.Path() + "classes' '" + peers + "Object.java' '" +
                                peers + "Vector3f.java' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct Case {
        const char* classes;
        const char* failure;
    };
    const Case cases[] = {
        {"classes", nullptr},
        {"missing", "JavaInterface::RegisterNatives could not obtain Ro3Object class"},
    };
    for (const Case& c : cases) {
        const JST::Outcome outcome = JST::RunChild(folder, JST::GameOptions({"-classes", folder.Path() + c.classes}));
        EXPECT_EQ(outcome.exitCode, 0) << c.classes << "\n" << outcome.log;
        EXPECT_TRUE(outcome.Logged("start child: frame 3")) << c.classes;
        EXPECT_FALSE(outcome.Logged("could not initialize Javainterface")) << c.classes;
        if (c.failure != nullptr) {
            EXPECT_TRUE(outcome.Logged(c.failure)) << c.classes << "\n" << outcome.log;
        } else {
            // The VM ran: the bridge linked the engine's types to the class path.
            EXPECT_TRUE(outcome.Logged("JavaInterface::LinkMethods(): no peer class for Ro3.AttributeInt"))
                << outcome.log;
            EXPECT_FALSE(outcome.Logged("() failed")) << outcome.log;
            EXPECT_FALSE(outcome.Logged("could not obtain"));
            EXPECT_FALSE(outcome.Logged("Exception occured"));
            EXPECT_FALSE(outcome.Logged("Can't create Java VM"));
        }
    }
}
