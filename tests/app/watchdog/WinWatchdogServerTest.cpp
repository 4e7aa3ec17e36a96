/*
 * Runs a watchdog host against real child processes and checks what passes between them. A typical
 * test starts the helper program with a scenario text, pumps Update() through one of the wait
 * helpers, and only then reads results, because the host handles child output and program ends
 * while it is being updated. The helper sends its findings back with SetParameter, so they appear
 * as parameters of the host that started it. Program ends and help requests arrive through a
 * callback that appends to one global list, which the fixture empties before each test.
 */
#include "app/watchdog/WinWatchdogServer.h"

#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace WinWatchdogServerTestLocal {

using Ro3::Array;
using Ro3::String;
using Ro3::WinWatchdogServer;

namespace {
// The macro has to come from the build as a string: the path of the helper that plays the child.
// Some tests place it unquoted inside an argument text, so a path with blanks would be split
// there.
const char* const kChild = RO3_WATCHDOG_CHILD;

// One recorded call of the end callback. The texts are copied into std::string so that a record
// doesn't depend on the arguments after the callback returns. The defaulted comparison lets a test
// compare the whole list at once, which checks the number and order of calls as well as their
// values.
struct EndCall {
    std::string program;
    std::string text;
    int32_t code;
    std::string logFile;
    bool emergency;
    bool operator==(const EndCall&) const = default;
};
// Global because the callback is a plain function without a context argument. It outlives a single
// test, so SetUp has to clear it.
std::vector<EndCall> gEndCalls;

void RecordEnd(const String& program, const String& text, int32_t code, const String& logFile, bool emergency)
{
    gEndCalls.push_back({program.GetText(), text.GetText(), code, logFile.GetText(), emergency});
}

// Builds from the stored length rather than up to the first zero character, so a report would be
// compared in full.
std::string Text(const String& text) { return std::string(text.GetText(), static_cast<size_t>(text.GetLength())); }

// Standard types let the test macros compare whole lists and print them when they differ.
std::vector<std::string> ToVector(const Array<String>& fields)
{
    std::vector<std::string> out;
    for (const String& field : fields)
        out.push_back(Text(field));
    return out;
}

class WatchdogServer : public ::testing::Test {
protected:
    // Clears the list before Start, so records left by an earlier test can't be mistaken for this
    // one's. The empty option text means Start has no commands to run. Hosts that a test creates
    // itself don't get this callback unless the test calls Start on them.
    void SetUp() override
    {
        gEndCalls.clear();
        server.Start("server", "", RecordEnd);
    }

    // Runs the host's update as the updater does until no watched program runs.
    bool RunUntilIdle() { return RunUntilIdle(server); }
    // Static with the host passed in, so tests that build their own host can use the same loop.
    // Update() returns true while there is still something to wait for; the 20 s limit turns a
    // child that never ends into a failed assertion rather than a hung test run.
    static bool RunUntilIdle(WinWatchdogServer& host)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.Update()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Updates until the named program has ended and its end was seen.
    bool RunUntilFinished(const char* name)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool finished = false;
        int32_t exitCode = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            server.Update();
            // Both results are needed: the return value only says that the name is known, and a
            // running program returns true with finished set to false. A name that was never
            // started keeps the loop going until the deadline.
            if (server.IsProcessFinished(name, finished, exitCode) && finished)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Updates until the host's request has been answered.
    bool WaitForResponse(int32_t number, bool& failed, Array<String>& fields)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            server.Update();
            // A successful GetResponse uses the answer up, so wait only once for each request
            // number; asking again for the same number fails.
            if (server.GetResponse(number, failed, fields))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // GetParameter answers with the first value stored under a name, so a report name can be read
    // meaningfully only once per host. A second child reporting under the same name would leave
    // the older text visible.
    std::string Report(const char* name) { return Text(server.GetParameter(name)); }

    // Declared ahead of the server so that it is constructed before it and destroyed after it.
    LogCapture log;
    WinWatchdogServer server;
};
} // namespace

// SetParameter appends instead of replacing. After lang is set to de and then to en, the lookup
// stops at de, while the joined text lists both pairs in the order they were set.
TEST_F(WatchdogServer, ParametersKeepEveryPairAndAnswerTheFirst)
{
    EXPECT_STREQ(server.GetParameters().GetText(), "");
    EXPECT_STREQ(server.GetParameter("lang").GetText(), "");
    server.SetParameter("lang", "de");
    server.SetParameter("lang", "en");
    server.SetParameter("path", "My Games/x");
    // Unquoted, an empty value would vanish from the joined text and leave -empty without a value,
    // hence the pair of quotes at the end of the expected text.
    server.SetParameter("empty", "");
    EXPECT_STREQ(server.GetParameter("lang").GetText(), "de");
    // Values the receiving option parser would split are quoted.
    EXPECT_STREQ(server.GetParameters().GetText(), "-lang de -lang en -path \"My Games/x\" -empty \"\"");
    EXPECT_TRUE(server.IsStandalone());
    EXPECT_EQ(server.GetTimeout(), 60000);
    server.SetTimeout(5);
    EXPECT_EQ(server.GetTimeout(), 5);
}

// The helper takes its scenario from its first argument, so this works only if -lang de stays off
// its command line. The child gets the host's parameters by asking: the answer is one field
// holding the parameter text followed by the child's own argument text.
TEST_F(WatchdogServer, ChildReceivesParametersAndItsOwnArgumentText)
{
    server.SetParameter("lang", "de");
    ASSERT_TRUE(server.Execute("child", kChild, "call seen GetParameters", "child.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("seen"), "ok|-lang de call seen GetParameters");
    // A program that ends with code 0 is not reported to the callback.
    EXPECT_TRUE(gEndCalls.empty());
}

// The helper joins all its arguments with bars, including the scenario and the report name. The
// quoted empty argument therefore shows up as nothing between two bars, and the semicolon arrives
// untouched.
TEST_F(WatchdogServer, ArgumentsWithBlanksArriveWhole)
{
    ASSERT_TRUE(server.Execute("child", kChild, "args seen \"two words\" \"\" x;y", "child.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("seen"), "args|seen|two words||x;y");
}

TEST_F(WatchdogServer, AnswersEveryChildRequest)
{
    // The arguments are a command with its fields, appended to "call seen ". The report is ok or
    // fail followed by the result fields, joined by bars. A refusal carries ERROR, an empty field
    // and a message, which is why two bars stand before the message; the row for an unknown
    // process ends after the empty field.
    struct Case {
        const char* arguments;
        const char* report;
    };
    const Case cases[] = {
        {"GetParameter lang", "ok|de"},
        // An empty value joins to the empty text, so the answer carries no field.
        {"GetParameter missing", "ok"},
        {"GetParameter", "fail|ERROR||invalid number of arguments"},
        {"SetParameter k", "fail|ERROR||invalid number of arguments"},
        {"Execute a b c", "fail|ERROR||invalid number of arguments"},
        {"Bogus x", "fail|ERROR||unknown command"},
        {"SendRequest game GetStat", "fail|ERROR||unknown command"},
        {"GetResponse 1", "fail|ERROR||unknown command"},
        {"IsProcessFinished nobody", "fail|ERROR|"},
        {"LogToConsole \"from the child\"", "ok"},
        {"OpenHelpCMS", "ok"},
        {"Execute n /bin/true \"\" n.log", "fail|ERROR||program not allowed"},
        {"Schedule n /bin/true \"\" n.log", "fail|ERROR||program not allowed"},
        {"Execute n ../../../../../bin/true \"\" n.log", "fail|ERROR||program not allowed"},
    };
    for (const Case& c : cases) {
        // A host of its own per case, since parameters only grow.
        WinWatchdogServer host;
        host.SetParameter("lang", "de");
        const std::string arguments = std::string("call seen ") + c.arguments;
        ASSERT_TRUE(host.Execute("child", kChild, arguments.c_str(), "child.log"));
        ASSERT_TRUE(RunUntilIdle(host));
        EXPECT_EQ(Text(host.GetParameter("seen")), c.report) << c.arguments;
        EXPECT_EQ(host.GetScheduledCount(), 0);
        // Ended programs still count, so the helper itself makes one. The rows that try to start
        // or schedule /bin/true must not add a second process or leave an entry waiting.
        EXPECT_EQ(host.GetProcessCount(), 1);
    }
}

TEST_F(WatchdogServer, SetParameterFromChildKeepsEscapedText)
{
    ASSERT_TRUE(server.Execute("child", kChild, "call seen SetParameter k \"v;1=&\\\"", "child.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("k"), "v;1=&\\");
    EXPECT_EQ(Report("seen"), "ok");
}

TEST_F(WatchdogServer, RefusedProgramIsLogged)
{
    // The quoted "-c true" has to travel as one field, and the logged command shows it between its
    // own semicolons. The refusal is visible in three places: the child's answer, the line naming
    // the program, and the line with the whole command.
    ASSERT_TRUE(server.Execute("child", kChild, "call seen Execute n /bin/sh \"-c true\" n.log", "child.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("seen"), "fail|ERROR||program not allowed");
    EXPECT_TRUE(log.Contains("WinWatchdogServer: refused to start '/bin/sh'"));
    EXPECT_TRUE(log.Contains("command 'Execute;n;/bin/sh;-c true;n.log' failed, 'program not allowed'"));
    EXPECT_EQ(server.GetProcessCount(), 1);
    // No installation folder was set on this host, so this also fixes the default: it covers the
    // helper's location but not /bin.
    EXPECT_TRUE(server.IsAllowedProgram(kChild));
    EXPECT_FALSE(server.IsAllowedProgram("/bin/true"));
}

TEST_F(WatchdogServer, OnlyProgramsInsideTheInstallationFolderAreAllowed)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folderTemplate[] = "/tmp/ro3-watchdog-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
    // Creates an empty file without execute permission, which is enough because the check is about
    // where a program lies and not whether it can run.
    std::fclose(std::fopen((folder + "/game").c_str(), "w"));
    // One link leads out of the folder and the other, below sub, leads back into it. Together they
    // show that links are followed before the location is judged.
    ASSERT_EQ(symlink("/bin/true", (folder + "/escape").c_str()), 0);
    ASSERT_EQ(symlink(folder.c_str(), (folder + "/sub/back").c_str()), 0);

    WinWatchdogServer host;
    host.SetInstallationFolder(folder.c_str());
    struct Case {
        std::string program;
        bool allowed;
    };
    // Relative names are resolved against the installation folder. "sub/back/game" follows the
    // link and ends at the game file, so it is allowed, while "sub/../../game" climbs one level
    // above the folder and is refused. The "-other" row begins with the same characters as the
    // folder, so a plain prefix comparison would wrongly accept it. The folder itself is not a
    // program inside it.
    const Case cases[] = {
        {"game", true},
        {folder + "/game", true},
        {"sub/../game", true},
        {"sub/back/game", true},
        {"not-there-yet", true},
        {"escape", false},
        {"../game", false},
        {"sub/../../game", false},
        {"/bin/true", false},
        {folder, false},
        {folder + "-other/game", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.IsAllowedProgram(c.program.c_str()), c.allowed) << c.program;

    // The link inside sub has to go before sub, because a directory must be empty to be removed.
    // Removing a link leaves its target alone, and the folder itself comes last.
    for (const char* name : {"/sub/back", "/sub", "/escape", "/game"})
        std::remove((folder + name).c_str());
    std::remove(folder.c_str());
}

TEST_F(WatchdogServer, OpenHelpCmsReachesTheCallback)
{
    // The helper ends with code 0 each time, so the three records come from the requests and not
    // from the program ends. The word is matched without regard to case and gives code -9 with the
    // emergency flag; no argument or a different one gives 0 without it. Running the children one
    // after another fixes the order of the records.
    ASSERT_TRUE(server.Execute("a", kChild, "call seen OpenHelpCMS EmErGeNcYlOg", "a.log"));
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(server.Execute("b", kChild, "call seen OpenHelpCMS", "b.log"));
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(server.Execute("c", kChild, "call seen OpenHelpCMS other", "c.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(gEndCalls, (std::vector<EndCall>{{kChild, "TODO", -9, "a.log", true},
                                               {kChild, "TODO", 0, "b.log", false},
                                               {kChild, "TODO", 0, "c.log", false}}));
}

TEST_F(WatchdogServer, IsProcessFinishedForRunningAndEndedChildren)
{
    // The serve scenario stays alive until it is told to quit, which gives the test a program that
    // is certainly running while ender has already ended with 5.
    ASSERT_TRUE(server.Execute("runner", kChild, "serve runner.report", "runner.log"));
    ASSERT_TRUE(server.Execute("ender", kChild, "exit 5", "ender.log"));
    ASSERT_TRUE(RunUntilFinished("ender"));

    ASSERT_TRUE(server.Execute("asker1", kChild, "call running IsProcessFinished runner", "asker.log"));
    ASSERT_TRUE(RunUntilFinished("asker1"));
    // Seen from a child, a running program is answered with finished 0 and exit code -1. The
    // direct call further down leaves the exit code alone instead.
    EXPECT_EQ(Report("running"), "ok|0|-1");
    ASSERT_TRUE(server.Execute("asker2", kChild, "call ended IsProcessFinished ender", "asker.log"));
    ASSERT_TRUE(RunUntilFinished("asker2"));
    EXPECT_EQ(Report("ended"), "ok|1|5");

    // Both variables start with values the call should not produce, to show which ones it writes:
    // finished changes to false, while 99 survives because a running program has no exit code yet.
    bool finished = true;
    int32_t exitCode = 99;
    EXPECT_TRUE(server.IsProcessFinished("runner", finished, exitCode));
    EXPECT_FALSE(finished);
    EXPECT_EQ(exitCode, 99);
    EXPECT_FALSE(server.IsProcessFinished("nobody", finished, exitCode));

    // Without this the helper would keep serving until its own limit and then end with a code
    // other than 0, which would add a second record to the list.
    ASSERT_GE(server.SendRequest("runner", "ChildQuit", Array<String>()), 0);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("runner.report"), "quit");
    EXPECT_TRUE(server.IsProcessFinished("ender", finished, exitCode));
    EXPECT_TRUE(finished);
    EXPECT_EQ(exitCode, 5);
    EXPECT_EQ(gEndCalls, (std::vector<EndCall>{{kChild, "TODO", 5, "ender.log", false}}));
}

TEST_F(WatchdogServer, HostRequestsRunAsConsoleCommandsInTheChild)
{
    ASSERT_TRUE(server.Execute("game", kChild, "serve served", "game.log"));
    Array<String> arguments;
    arguments.Append("a;b");
    arguments.Append("");
    // Request numbers start at 0 and rise by one, so the four requests sent here get 0 to 3. They
    // are sent without waiting in between; the child answers one per poll, and each answer is
    // fetched by its number.
    const int32_t echo = server.SendRequest("game", "ChildEcho", arguments);
    EXPECT_EQ(echo, 0);
    Array<String> listPath;
    const int32_t list = server.SendRequest("game", "ListStat", listPath);
    Array<String> getPath;
    getPath.Append("frame");
    const int32_t get = server.SendRequest("game", "GetStat", getPath);
    const int32_t unknown = server.SendRequest("game", "NoSuchCommand", Array<String>());
    EXPECT_EQ(unknown, 3);

    bool failed = true;
    Array<String> fields;
    ASSERT_TRUE(WaitForResponse(echo, failed, fields));
    EXPECT_FALSE(failed);
    EXPECT_EQ(ToVector(fields), (std::vector<std::string>{"a;b", ""}));
    // The answer was handed out above, so its number is no longer valid.
    EXPECT_FALSE(server.GetResponse(echo, failed, fields));
    EXPECT_TRUE(log.Contains("invalid request ID queried"));

    ASSERT_TRUE(WaitForResponse(list, failed, fields));
    EXPECT_FALSE(failed);
    // With no path, ListStat names the sections at the top, which is the single "frame" section
    // the helper attached.
    EXPECT_EQ(ToVector(fields), std::vector<std::string>{"frame"});
    ASSERT_TRUE(WaitForResponse(get, failed, fields));
    EXPECT_FALSE(failed);
    ASSERT_EQ(fields.GetQuantity(), 1);
    // rfind with position 0 can match only at the start of the text, so it serves as a starts-with
    // test: npos means no match and 0 means a match.
    EXPECT_EQ(Text(fields[0]).rfind("TotalElapsed", 0), std::string::npos);
    EXPECT_EQ(Text(fields[0]).rfind("network,", 0), 0u) << Text(fields[0]);
    ASSERT_TRUE(WaitForResponse(unknown, failed, fields));
    EXPECT_TRUE(failed);
    EXPECT_EQ(fields.GetQuantity(), 0);

    // Two different failures both give -1: an unknown name here, and below a known program that
    // has already ended. Only the log message tells them apart.
    EXPECT_EQ(server.SendRequest("nobody", "ListStat", Array<String>()), -1);
    EXPECT_TRUE(log.Contains("process nobody not found"));

    ASSERT_GE(server.SendRequest("game", "ChildQuit", Array<String>()), 0);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("served"), "quit");
    EXPECT_EQ(server.SendRequest("game", "ListStat", Array<String>()), -1);
    EXPECT_TRUE(log.Contains("could not send request!"));
}

TEST_F(WatchdogServer, ProgramThatCannotStartIsReported)
{
    server.SetParameter("p", "1");
    EXPECT_FALSE(server.Execute("x", "no_such_program", "-a 1", "x.log"));
    EXPECT_TRUE(log.Contains("WinWatchdogServer: could not create process"));
    EXPECT_EQ(server.GetProcessCount(), 0);
    // The callback is called from within Execute, with code -1000. Unlike the records of programs
    // that did start, its text is the full argument text: the host's parameters first, then the
    // arguments of the call. No process entry remains, so the name stays unknown and Update() has
    // nothing to wait for.
    EXPECT_EQ(gEndCalls, (std::vector<EndCall>{{"no_such_program", "-p 1 -a 1", -1000, "x.log", false}}));
    bool finished = false;
    int32_t exitCode = 0;
    EXPECT_FALSE(server.IsProcessFinished("x", finished, exitCode));
    EXPECT_FALSE(server.Update());
}

TEST_F(WatchdogServer, NonZeroExitCodeReachesTheCallbackOnce)
{
    ASSERT_TRUE(server.Execute("bad", kChild, "exit 3", "bad.log"));
    ASSERT_TRUE(server.Execute("good", kChild, "exit 0", "good.log"));
    ASSERT_TRUE(RunUntilIdle());
    // One more update after everything has ended must not report the failed program again.
    EXPECT_FALSE(server.Update());
    EXPECT_EQ(gEndCalls, (std::vector<EndCall>{{kChild, "TODO", 3, "bad.log", false}}));
}

TEST_F(WatchdogServer, OutputWrittenJustBeforeTheEndIsRead)
{
    // The helper writes this line and ends at once without waiting for an answer, so the host has
    // to read what is left in the pipe even after it notices the end. The leading < arrives as
    // plain text, as no shell takes part in the start.
    ASSERT_TRUE(server.Execute("quick", kChild, "say 4 <SetParameter;late;yes", "quick.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("late"), "yes");
    EXPECT_EQ(gEndCalls, (std::vector<EndCall>{{kChild, "TODO", 4, "quick.log", false}}));
}

TEST_F(WatchdogServer, MalformedChildLinesAreLogged)
{
    // The helper sends a line holding only a carriage return and a line without the leading
    // marker. The report "done" arrives afterwards, so neither bad line stops the host from
    // handling the next request.
    ASSERT_TRUE(server.Execute("child", kChild, "lines seen", "child.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("seen"), "done");
    EXPECT_TRUE(log.Contains("got empty line from client"));
    EXPECT_TRUE(log.Contains("got invalid line from client 'not a request'"));

    // An escape is a backslash with two decimal digits, as in \59 for a semicolon. Here the text
    // ends after one digit, so decoding fails, and the log shows the line as it was received.
    ASSERT_TRUE(server.Execute("bad escape", kChild, "say 0 <GetParameter;a\\7", "child.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(log.Contains("command 'GetParameter;a\\7' failed, 'could not decode'"));
}

TEST_F(WatchdogServer, ScheduledProgramStartsOnceWhenNothingRunsAndIsRemoved)
{
    ASSERT_TRUE(server.Execute("first", kChild,
                               (std::string("call seen Schedule later ") + kChild + " \"args sched\" later.log").c_str(),
                               "first.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Report("seen"), "ok");
    EXPECT_EQ(server.GetScheduledCount(), 0);
    // Both the first program and the scheduled one are counted although they have ended. The count
    // stays at 2 after another update, so the entry was taken off the list when it started.
    EXPECT_EQ(server.GetProcessCount(), 2);
    EXPECT_EQ(Report("sched"), "args|sched");
    EXPECT_FALSE(server.Update());
    EXPECT_EQ(server.GetProcessCount(), 2);

    // Scheduling takes the end callback away: a later failing end is not reported.
    ASSERT_TRUE(server.Execute("bad", kChild, "exit 3", "bad.log"));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(gEndCalls.empty());
}

TEST_F(WatchdogServer, ScheduledEntriesWaitForRunningPrograms)
{
    ASSERT_TRUE(server.Execute("runner", kChild, "serve runner.report", "runner.log"));
    server.Schedule("later", kChild, "exit 0", "later.log");
    // The runner is still alive, so repeated updates return true and must leave the entry waiting.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(server.Update());
    EXPECT_EQ(server.GetScheduledCount(), 1);
    ASSERT_GE(server.SendRequest("runner", "ChildQuit", Array<String>()), 0);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(server.GetScheduledCount(), 0);
    bool finished = false;
    int32_t exitCode = -1;
    EXPECT_TRUE(server.IsProcessFinished("later", finished, exitCode));
    EXPECT_TRUE(finished);
}

TEST_F(WatchdogServer, StartRunsEveryCommandOption)
{
    WinWatchdogServer host;
    // Each -command value is a request line without its leading marker, and other options such as
    // -x are passed over. The commands run in order, so GetParameters already answers with the
    // pair set just before it.
    host.Start("server",
               "-command SetParameter;a;1 -x y -command GetParameters -command \"Execute;n;/bin/true;;l\" "
               "-command OpenHelpCMS -command \"\"",
               RecordEnd);
    EXPECT_STREQ(host.GetName().GetText(), "server");
    EXPECT_STREQ(host.GetParameter("a").GetText(), "1");
    EXPECT_TRUE(log.Contains("executing 'SetParameter;a;1'"));
    EXPECT_TRUE(log.Contains("response '-a 1'"));
    // The host's own command line is trusted: its programs start wherever they are.
    EXPECT_FALSE(log.Contains("refused to start"));
    EXPECT_TRUE(log.Contains("response 'empty command'"));
    EXPECT_EQ(host.GetProcessCount(), 1);
    ASSERT_TRUE(RunUntilIdle(host));
    bool finished = false;
    int32_t exitCode = -1;
    EXPECT_TRUE(host.IsProcessFinished("n", finished, exitCode));
    EXPECT_TRUE(finished);
    EXPECT_EQ(exitCode, 0);
    // Neither the exit code 0 of n nor OpenHelpCMS given as a start option reaches the callback.
    EXPECT_TRUE(gEndCalls.empty());
}

TEST_F(WatchdogServer, OnlyChildRequestsAreLimitedToTheInstallationFolder)
{
    WinWatchdogServer host;
    host.Start("server", "-command \"Schedule;own;/bin/true;;own.log\" -command \"Execute;first;/bin/true;;f.log\"",
               RecordEnd);
    // Start only queues the scheduled program, even though it is listed before the Execute
    // command. It needs later updates to start, once first and child have ended.
    EXPECT_EQ(host.GetScheduledCount(), 1);
    EXPECT_EQ(host.GetProcessCount(), 1);
    EXPECT_FALSE(log.Contains("refused to start"));

    ASSERT_TRUE(host.Execute("child", kChild, "call seen Execute other /bin/true \"\" o.log", "child.log"));
    ASSERT_TRUE(RunUntilIdle(host));
    EXPECT_EQ(Text(host.GetParameter("seen")), "fail|ERROR||program not allowed");
    EXPECT_TRUE(log.Contains("WinWatchdogServer: refused to start '/bin/true'"));
    // The host's scheduled program started once the others had ended; the
    // child's never did.
    bool finished = false;
    int32_t exitCode = -1;
    EXPECT_TRUE(host.IsProcessFinished("own", finished, exitCode));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(host.IsProcessFinished("other", finished, exitCode));
    // The three are first, child and own; the refused program left no entry.
    EXPECT_EQ(host.GetProcessCount(), 3);
}

TEST_F(WatchdogServer, LogToConsoleWritesUtf8LinesToStandardOutput)
{
    int capture[2];
    ASSERT_EQ(pipe(capture), 0);
    // Empties the buffer before the descriptor is swapped, so earlier test output can't end up in
    // the pipe. The second flush pushes the tested text into the pipe before standard output is
    // restored.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(capture[1], STDOUT_FILENO);
    server.LogToConsole(L"gr\u00fc\u00dfe");
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(capture[1]);
    char buffer[64] = {};
    const ssize_t got = read(capture[0], buffer, sizeof(buffer) - 1);
    close(capture[0]);
    // The literal is split because e is a hexadecimal digit and would otherwise be read as part of
    // the \x9f escape. The final newline is added by the call.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "gr\xc3\xbc\xc3\x9f" "e\n");
}

} // namespace WinWatchdogServerTestLocal
