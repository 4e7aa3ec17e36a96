/*
 * Tests how BenchmarkRunner starts a benchmark through a Watchdog and reads its outcome back. A
 * recorder stands in for the watchdog: Start ends in its Execute, which keeps the request as one
 * string, while IsFinished and HasFailed are answered from state the test sets on the recorder
 * beforehand. No process is started, so only the request and the reported state are compared.
 */
#include "app/system/BenchmarkRunner.h"

#include "app/watchdog/Watchdog.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchmarkRunnerTestLocal {

using Ro3::String;

namespace {

// Records the programs it is asked to start and answers for "benchmark".
class StartRecorder : public Ro3::Watchdog {
public:
    void SetTimeout(int32_t) override {}
    void SetParameter(const String&, const String&) override {}
    String GetParameter(const String&) override { return String(); }
    String GetParameters() override { return String(); }
    bool Execute(const String& name, const String& program, const String& arguments, const String& logFile) override
    {
        // The four parts are joined with '|', so an expected string ending in '|' means an empty
        // log file name.
        started.push_back(std::string(name.GetText()) + "|" + program.GetText() + "|" + arguments.GetText() + "|" +
                          logFile.GetText());
        return true;
    }
    void Schedule(const String&, const String&, const String&, const String&) override {}
    bool IsProcessFinished(const String& name, bool& finished, int32_t& exitCode) override
    {
        // The runner has to ask under the name it started with, or a known run looks unknown. Both
        // outputs stay untouched here.
        if (!known || name != String("benchmark"))
            return false;
        finished = ended;
        exitCode = code;
        return true;
    }
    void OpenHelpCMS(String) override {}
    void Poll() override {}
    void LogToConsole(const std::wstring&) override {}
    int32_t SendRequest(const String&, const String&, const Ro3::Array<String>&) override { return -1; }
    bool GetResponse(int32_t, bool&, Ro3::Array<String>&) override { return false; }
    bool IsStandalone() override { return true; }

    std::vector<std::string> started;
    bool known = true;
    bool ended = false;
    int32_t code = 0;
};

std::string OwnFile()
{
    char path[PATH_MAX + 1];
    // readlink writes no terminating zero, so the text is built from the returned length; a
    // failure returns -1 and gives an empty string.
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

} // namespace

TEST(BenchmarkRunner, StartsTheRunningProgramUnlessTold)
{
    StartRecorder services;
    Ro3::BenchmarkRunner runner(&services);
    // An empty program name selects the running executable; the number ends up after -fps.
    runner.Start(30, "");
    runner.Start(25, "other/game");
    ASSERT_FALSE(OwnFile().empty());
    EXPECT_EQ(services.started,
              (std::vector<std::string>{
                  "benchmark|" + OwnFile() + "|-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps 30|",
                  "benchmark|other/game|-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps 25|"}));
}

TEST(BenchmarkRunner, AnUnknownOrFailedRunCountsAsFinishedAndFailed)
{
    struct Case {
        bool known;
        bool ended;
        int32_t code;
        bool finished;
        bool failed;
    };
    const Case cases[] = {
        {true, false, 0, false, false},
        {true, true, 0, true, false},
        {true, true, 3, true, true},
        {false, false, 0, true, true},
    };
    for (const Case& c : cases) {
        StartRecorder services;
        services.known = c.known;
        services.ended = c.ended;
        services.code = c.code;
        Ro3::BenchmarkRunner runner(&services);
        EXPECT_EQ(runner.IsFinished(), c.finished) << c.known << c.ended << c.code;
        EXPECT_EQ(runner.HasFailed(), c.failed) << c.known << c.ended << c.code;
    }
    // Without a watchdog there is nothing to ask, and the answers match those for an unknown run.
    Ro3::BenchmarkRunner alone(nullptr);
    EXPECT_TRUE(alone.IsFinished());
    EXPECT_TRUE(alone.HasFailed());
}

} // namespace BenchmarkRunnerTestLocal
