// The process shell as a real program: tests/shell_child runs RunMain around a
// start function that writes the command line it was given into a report file
// and then returns 17, waits for a release file, or crashes.
#include "app/startup/DeveloperSwitch.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, handed on to the children these tests start.
extern char** environ;

namespace RunMainTestLocal {

namespace {
// The path comes from the build. It is also the child's first argument, so every expected report
// begins with it.
const char* const kShellChild = RO3_SHELL_CHILD;
// The number behind the "0badc0de" that the tests set as RO3_DEVELOPER_KEY.
constexpr uint32_t kTestKey = 0x0BADC0DE;
// Differs from the 0 of a refused second instance and from the 128 plus signal number of a crash,
// so an exit code tells which way a run ended.
constexpr int kReturned = 17;

// Settings removed from the inherited environment, so that values in the shell that runs the tests
// cannot steer a child.
const char* const kOwnSettings[] = {"RO3_SHELL_LOG",      "RO3_SHELL_MUTEX",   "RO3_SHELL_HOST",
                                    "RO3_SHELL_REPORT",   "RO3_SHELL_SCENARIO", "RO3_SHELL_RELEASE",
                                    "RO3_DEVELOPER_KEY",  "XDG_RUNTIME_DIR",    "RO3_LOG_STDERR"};

bool IsOwnSetting(const std::string& entry)
{
    // The "=" belongs to the comparison: without it a longer name that begins with one of these
    // would be dropped too.
    for (const char* name : kOwnSettings)
        if (entry.rfind(std::string(name) + "=", 0) == 0)
            return true;
    return false;
}

std::string Check(uint32_t key) { return Ro3::DeveloperSwitch::CheckValue(key).GetText(); }

// The log's UTF-16LE text as bytes (every character of these logs is ASCII).
std::string ReadLog(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    // Skips the two bytes of the byte-order mark. A missing log gives no bytes and so an empty
    // text, and a unit with a high byte shows as a question mark.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? static_cast<char>(bytes[i]) : '?';
    return text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Polls until the file exists and gives up after 20 seconds. It waits for the name only, so the
// content may still be on its way.
bool WaitFor(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One run of the shell program: its settings, arguments and the files it leaves.
class ShellRun {
public:
    // Keeps a reference, so the folder has to outlive the run. Log and report are named after the
    // run, but all runs of a test share one runtime directory: that is where their locks meet.
    ShellRun(const TempFolder& folder, const std::string& name) : mFolder(folder), mName(name)
    {
        Set("RO3_SHELL_LOG", Log());
        Set("RO3_SHELL_REPORT", Report());
        Set("XDG_RUNTIME_DIR", folder.Path() + "run");
    }

    ShellRun& Set(const std::string& name, const std::string& value)
    {
        mSettings[name] = value;
        return *this;
    }
    ShellRun& Arguments(const std::vector<std::string>& arguments)
    {
        mArguments = arguments;
        return *this;
    }

    // Starts the program with standard input from /dev/null (no host).
    bool Start()
    {
        // These strings own the text that envp points into. They are all in place before the first
        // pointer is taken, because a growing vector would move them.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (!IsOwnSetting(*entry))
                environment.emplace_back(*entry);
        for (const auto& [name, value] : mSettings)
            environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argumentTexts{kShellChild};
        argumentTexts.insert(argumentTexts.end(), mArguments.begin(), mArguments.end());
        std::vector<char*> argv;
        for (std::string& argument : argumentTexts)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // The actions run in the child, in this order, before the program is loaded.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string output = mFolder.Path() + mName + ".out";
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard error shares the open file with standard output, so the two write on from one
        // offset instead of overwriting each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Relative names the child uses land in the folder and not in the directory the tests run
        // in. A relative program path would be resolved there too.
        posix_spawn_file_actions_addchdir_np(&actions, mFolder.Path().c_str());
        // posix_spawn returns the error number itself; mId is meaningful only when that is 0.
        const int result = posix_spawn(&mId, kShellChild, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return result == 0;
    }

    // The exit code, or 1000 + the signal number for a program killed by one;
    // -1 when it did not end in time (it is then killed).
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            int status = 0;
            const pid_t result = waitpid(mId, &status, WNOHANG);
            // A SIGSEGV handled by the program itself gives 128 + 11 = 139, one left to the system
            // gives 1000 + 11 = 1011, so the two cannot be mixed up.
            if (result == mId)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            if (result < 0 || std::chrono::steady_clock::now() > deadline) {
                kill(mId, SIGKILL);
                // Collects the killed child, which would otherwise remain as a zombie.
                waitpid(mId, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // -2 means that the program never started, as opposed to the -1 of Wait for one that did not
    // end.
    int Run() { return Start() ? Wait() : -2; }

    std::string Log() const { return mFolder.Path() + mName + ".log"; }
    std::string Report() const { return mFolder.Path() + mName + ".report"; }
    std::string LogText() const { return ReadLog(Log()); }
    std::string ReportText() const { return ReadText(Report()); }
    // What the program wrote on its standard output and error.
    std::string OutputText() const { return ReadText(mFolder.Path() + mName + ".out"); }
    // The report is written by the start function, so its absence after a run means that RunMain
    // ended without getting that far.
    bool Reported() const { return Exists(Report()); }

private:
    const TempFolder& mFolder;
    std::string mName;
    std::map<std::string, std::string> mSettings;
    std::vector<std::string> mArguments;
    pid_t mId = -1;
};

class RunMain : public ::testing::Test {
protected:
    // The directory the runs use as XDG_RUNTIME_DIR. Each test has its own inside the fixture's
    // folder, so locks of one test do not reach another.
    void SetUp() override { ASSERT_EQ(mkdir((folder.Path() + "run").c_str(), 0700), 0); }

    // A first instance that holds the lock until Release.
    bool StartHolder(ShellRun& holder)
    {
        holder.Set("RO3_SHELL_MUTEX", "TobRunOnceMutex")
            .Set("RO3_SHELL_SCENARIO", "wait")
            .Set("RO3_SHELL_RELEASE", folder.Path() + "release");
        // The report is written from within the start function, when RunMain already holds the
        // lock. Waiting for it keeps a second program from winning the race for the name.
        return holder.Start() && WaitFor(holder.Report());
    }
    void Release() { folder.Write("release", ""); }

    std::vector<std::string> RuntimeFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "run"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder folder;
};

// Sets process environment values for the children a host starts, and puts
// the old values back.
class EnvironmentScope {
public:
    ~EnvironmentScope()
    {
        for (const auto& [name, old] : mOld) {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        // Only the first change of a name records its old value; a second Set, such as a path
        // after the empty string, must not take the test's own value for the original.
        if (mOld.find(name) == mOld.end()) {
            const char* old = std::getenv(name.c_str());
            mOld[name] = {old != nullptr, old != nullptr ? old : ""};
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::pair<bool, std::string>> mOld;
};
} // namespace

TEST_F(RunMain, SecondInstanceLogsAndEndsWithZeroUntilTheFirstEnds)
{
    ShellRun first(folder, "first");
    ASSERT_TRUE(StartHolder(first));
    EXPECT_EQ(RuntimeFiles(), std::vector<std::string>{"TobRunOnceMutex.lock"});

    ShellRun second(folder, "second");
    second.Set("RO3_SHELL_MUTEX", "TobRunOnceMutex");
    // The refused instance ends with 0, not 17, and leaves no report, since its start function is
    // not called.
    EXPECT_EQ(second.Run(), 0);
    EXPECT_FALSE(second.Reported());
    const std::string log = second.LogText();
    EXPECT_NE(log.find("||instance already running\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("||Detected System: Linux"), std::string::npos) << log;

    Release();
    // The holder has to be gone, not merely told to go, before the third run asks for the lock.
    EXPECT_EQ(first.Wait(), 0);
    ShellRun third(folder, "third");
    third.Set("RO3_SHELL_MUTEX", "TobRunOnceMutex");
    EXPECT_EQ(third.Run(), kReturned);
    EXPECT_TRUE(third.Reported());
    EXPECT_EQ(third.LogText().find("instance already running"), std::string::npos);
}

TEST_F(RunMain, MultistartOneLetsASecondInstanceRun)
{
    ShellRun first(folder, "first");
    ASSERT_TRUE(StartHolder(first));
    struct Case {
        const char* value;
        int exitCode;
        bool started;
    };
    // The value is read like a boolean option: "yes" counts as on just as "1" does, and "0" keeps
    // the instance refused.
    const Case cases[] = {{"1", kReturned, true}, {"yes", kReturned, true}, {"0", 0, false}};
    for (const Case& c : cases) {
        ShellRun second(folder, std::string("second") + c.value);
        // -quarn with the right check value makes the program use its own arguments. Without it
        // they would give way to the host's parameters, and there is no host here.
        second.Set("RO3_SHELL_MUTEX", "TobRunOnceMutex")
            .Set("RO3_DEVELOPER_KEY", "0badc0de")
            .Arguments({"-quarn", Check(kTestKey), "-multistart", c.value});
        EXPECT_EQ(second.Run(), c.exitCode) << c.value;
        EXPECT_EQ(second.Reported(), c.started) << c.value;
        EXPECT_EQ(second.LogText().find("instance already running") == std::string::npos, c.started) << c.value;
        // The switch and its value are taken out before the start function sees the line; only
        // -multistart and its value remain.
        if (c.started) {
            EXPECT_EQ(second.ReportText(), std::string(kShellChild) + " -multistart " + c.value);
        }
    }
    Release();
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(RunMain, WithoutAMutexNameNothingIsLocked)
{
    ShellRun first(folder, "first");
    ASSERT_TRUE(StartHolder(first));
    // The game's name is taken, yet programs without a name run, host or not,
    // whatever their options say.
    ShellRun watched(folder, "watched");
    EXPECT_EQ(watched.Run(), kReturned);
    ShellRun hosting(folder, "hosting");
    // This setting makes the child a standalone program, which uses its arguments without -quarn.
    hosting.Set("RO3_SHELL_HOST", "1").Arguments({"-multistart", "0"});
    EXPECT_EQ(hosting.Run(), kReturned);
    // A standalone program keeps its own command line.
    EXPECT_EQ(hosting.ReportText(), std::string(kShellChild) + " -multistart 0");
    EXPECT_EQ(RuntimeFiles(), std::vector<std::string>{"TobRunOnceMutex.lock"});
    Release();
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(RunMain, CrashWritesItsLinesToTheLogAndEndsWithTheDocumentedCode)
{
    struct Case {
        const char* scenario;
        int signalNumber;
        const char* code;
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "0000000B"}, {"fpe", SIGFPE, "00000008"},  {"ill", SIGILL, "00000004"},
        {"abort", SIGABRT, "00000006"}, {"bus", SIGBUS, "00000007"},
    };
    for (const Case& c : cases) {
        ShellRun run(folder, c.scenario);
        // Each run asks for the same lock, so a crash that left it taken would already make the
        // next scenario end with 0.
        run.Set("RO3_SHELL_SCENARIO", c.scenario).Set("RO3_SHELL_MUTEX", "TobRunOnceMutex");
        EXPECT_EQ(run.Run(), 128 + c.signalNumber) << c.scenario;
        const std::string log = run.LogText();
        const size_t started = log.find("||shell child: started, instance known, services present\r\n");
        const size_t header = log.find(std::string("||UNCAUGHT EXCEPTION, exception code=") + c.code + ", address=");
        const size_t stack = log.find("||*** CallStack:\n");
        ASSERT_NE(started, std::string::npos) << log;
        ASSERT_NE(header, std::string::npos) << log;
        ASSERT_NE(stack, std::string::npos) << log;
        EXPECT_LT(started, header);
        EXPECT_LT(header, stack);
        EXPECT_NE(log.find("***  0 called from $ADDRESS:", stack), std::string::npos) << log;
        EXPECT_NE(log.find("************************************************************\n\n\n\r\n", stack),
                  std::string::npos)
            << log;
    }
    // The crashed programs left no lock behind.
    ShellRun after(folder, "after");
    after.Set("RO3_SHELL_MUTEX", "TobRunOnceMutex");
    EXPECT_EQ(after.Run(), kReturned);
}

TEST_F(RunMain, DeveloperSwitchWithTheRightAndAWrongValue)
{
    const std::string right = Check(kTestKey);
    const std::string defaultRight = Check(Ro3::DeveloperSwitch::kDefaultKey);
    struct Case {
        const char* name;
        const char* key; // null: no setting
        std::vector<std::string> arguments;
        std::string report;
        bool warned;
        // A host's setting that names another process than the parent.
        const char* foreignHost;
    };
    const std::string program = kShellChild;
    // A right value passes the remaining options on, with "two words" quoted again. A wrong one
    // drops them all, -loglevel included, and logs a warning; in "other key" the value belongs to
    // 0badc0de while the key ends in f. Without -quarn the line is the program, a blank and the
    // empty host parameters, hence the trailing blank.
    const Case cases[] = {
        {"right", "0badc0de", {"-quarn", right, "-title", "two words"}, program + " -title \"two words\"", false, nullptr},
        {"default", nullptr, {"-quarn", defaultRight, "-loglevel", "3"}, program + " -loglevel 3", false, nullptr},
        {"wrong", "0badc0de", {"-quarn", defaultRight, "-loglevel", "3"}, program, true, nullptr},
        {"other key", "0badc0df", {"-quarn", right, "-loglevel", "3"}, program, true, nullptr},
        // Without the switch the parameters are the host's; without a host
        // they are empty, and nobody is asked: no link line reaches the
        // terminal and no answer is waited for.
        {"absent", "0badc0de", {"-loglevel", "3"}, program + " ", false, nullptr},
        {"inherited", "0badc0de", {"-loglevel", "3"}, program + " ", false, "1"},
    };
    for (const Case& c : cases) {
        ShellRun run(folder, c.name);
        if (c.key != nullptr)
            run.Set("RO3_DEVELOPER_KEY", c.key);
        if (c.foreignHost != nullptr)
            run.Set(Ro3::kWatchdogLinkSetting, c.foreignHost);
        run.Arguments(c.arguments);
        EXPECT_EQ(run.Run(), kReturned) << c.name;
        EXPECT_EQ(run.ReportText(), c.report) << c.name;
        const std::string log = run.LogText();
        EXPECT_EQ(log.find("developer switch's value is wrong") != std::string::npos, c.warned) << c.name << log;
        EXPECT_EQ(log.find("WinWatchdogStub: eof"), std::string::npos) << c.name << log;
        EXPECT_NE(log.find("WinWatchdogStub: no host watches this program"), std::string::npos) << c.name << log;
        EXPECT_EQ(run.OutputText().find("<Get"), std::string::npos) << c.name << run.OutputText();
        // Neither check value may show up in the log, not even when it was given and refused.
        EXPECT_EQ(log.find(right), std::string::npos) << c.name;
        EXPECT_EQ(log.find(defaultRight), std::string::npos) << c.name;
    }
}

TEST_F(RunMain, UnderAHostTheProgramObeysTheHostsParameters)
{
    ShellRun first(folder, "first");
    ASSERT_TRUE(StartHolder(first));

    // The host starts the program as the updater starts the game.
    EnvironmentScope environment;
    // Blanks all names first, which also records their old values. The three below are then
    // removed altogether, and the destructor still restores them because it goes by those records.
    for (const char* name : kOwnSettings)
        environment.Set(name, "");
    unsetenv("RO3_SHELL_SCENARIO");
    unsetenv("RO3_DEVELOPER_KEY");
    unsetenv("RO3_LOG_STDERR");
    environment.Set("XDG_RUNTIME_DIR", folder.Path() + "run");
    environment.Set("RO3_SHELL_MUTEX", "TobRunOnceMutex");
    environment.Set("RO3_SHELL_LOG", folder.Path() + "hosted.log");
    environment.Set("RO3_SHELL_REPORT", folder.Path() + "hosted.report");
    Ro3::WinWatchdogServer host;
    // Without this parameter the program would be refused, as the first instance holds the lock.
    host.SetParameter("multistart", "1");
    host.SetParameter("title", "two words");
    ASSERT_TRUE(host.Execute("game", kShellChild, "-own 1", "hosted.log"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Update is called again and again until it reports that nothing is left to do; the deadline
    // ends the loop for a program that hangs.
    while (host.Update() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bool finished = false;
    int32_t exitCode = -1;
    ASSERT_TRUE(host.IsProcessFinished("game", finished, exitCode));
    EXPECT_TRUE(finished);
    // The host's multistart let it run beside the first instance.
    EXPECT_EQ(exitCode, kReturned);
    // The host's parameters come first and the program's own arguments after them; the value with
    // a blank in it arrives quoted.
    EXPECT_EQ(ReadText(folder.Path() + "hosted.report"),
              std::string(kShellChild) + " -multistart 1 -title \"two words\" -own 1");

    Release();
    EXPECT_EQ(first.Wait(), 0);
}

} // namespace RunMainTestLocal
