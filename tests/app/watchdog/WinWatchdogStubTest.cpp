/*
 * Checks the child's end of the watchdog line protocol, with the host played by two pipes in the
 * same process. Lines starting with < carry the stub's own requests and their answers; lines
 * starting with > carry host requests, which Poll() runs as console commands and answers. A call
 * waits for its answer, so a test normally writes the answer into the pipe before making the call,
 * and afterwards reads what the stub wrote. Answers carry no number and are matched to calls
 * purely by their order.
 */
#include "app/watchdog/WinWatchdogStub.h"

#include "app/console/ConsoleCommand.h"
#include "app/watchdog/WatchdogLineCodec.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace WinWatchdogStubTestLocal {

using Ro3::Array;
using Ro3::String;
using Ro3::WinWatchdogStub;

namespace {
// Plays the host in the same process: one pipe into the stub, one out of it.
class PipeHost {
public:
    PipeHost()
    {
        int toStub[2];
        int fromStub[2];
        // The fatal ASSERT macros return from the function and so can't be used in a constructor.
        EXPECT_EQ(pipe(toStub), 0);
        EXPECT_EQ(pipe(fromStub), 0);
        stubInput = toStub[0];
        hostWrite = toStub[1];
        hostRead = fromStub[0];
        stubOutput = fromStub[1];
        // The stub's write end stays open in this process, so a blocking read would wait forever
        // once the pipe is empty. Non-blocking, it returns -1 and the loop in Received() ends.
        fcntl(hostRead, F_SETFL, O_NONBLOCK);
    }
    ~PipeHost()
    {
        for (int fd : {stubInput, hostWrite, hostRead, stubOutput})
            if (fd >= 0)
                close(fd);
    }
    void Send(const std::string& text) const
    {
        // One blocking write, so a text larger than the pipe's capacity waits here until the stub
        // reads. Such a text needs a thread of its own.
        ASSERT_EQ(write(hostWrite, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Everything the stub wrote so far.
    std::string Received() const
    {
        std::string text;
        char buffer[4096];
        ssize_t got;
        // Reading takes the text out of the pipe, so each call returns only what was written since
        // the previous one. The tests that poll step by step depend on this.
        while ((got = read(hostRead, buffer, sizeof(buffer))) > 0)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }
    void HangUp()
    {
        // This is the only write end of the pipe, so closing it gives the stub end of file once
        // the remaining text is read. Setting -1 keeps the destructor from closing the descriptor
        // twice.
        close(hostWrite);
        hostWrite = -1;
    }

    // The host closes these descriptors while a stub only uses them, so a test declares the host
    // before the stub and the stub is destroyed first.
    int stubInput = -1;
    int hostWrite = -1;
    int hostRead = -1;
    int stubOutput = -1;
};

std::vector<std::string> ToVector(const Array<String>& fields)
{
    std::vector<std::string> out;
    for (const String& field : fields)
        out.emplace_back(field.GetText());
    return out;
}

// Echoes its arguments as results; fails when the first argument is "fail".
class EchoCommand : public Ro3::ConsoleCommand {
public:
    EchoCommand() : ConsoleCommand("StubTestEcho", -1, "StubTestEcho") {}
    bool Execute(const Array<String>& arguments, Array<String>& output) override
    {
        for (const String& argument : arguments)
            output.Append(argument);
        // The output is filled before the result is decided, so a failing command still returns
        // its fields and the error answer can be checked with them.
        return !(arguments.GetQuantity() > 0 && arguments[0] == "fail");
    }
};
} // namespace

TEST(WinWatchdogStub, CallWritesTheRequestAndReadsTheAnswer)
{
    struct Case {
        const char* answer;
        bool ok;
        std::vector<std::string> results;
    };
    // A bare OK gives no results, while OK with a semicolon gives one empty result. The OK word is
    // removed, but on failure the first word stays in the results. In the third row \59 is the
    // decimal code of the semicolon, so the field becomes a;b, and the carriage return is dropped.
    // Lowercase ok is not accepted as success.
    const Case cases[] = {
        {"<OK\n", true, {}},
        {"<OK;\n", true, {""}},
        {"<OK;a\\59b;2\r\n", true, {"a;b", "2"}},
        {"<ERROR;;unknown command\n", false, {"ERROR", "", "unknown command"}},
        {"<\n", false, {}},
        {"<ok\n", false, {"ok"}},
        // A bad escape is used as far as it decoded.
        {"<OK;x\\77y\n", true, {"x"}},
    };
    for (const Case& c : cases) {
        PipeHost host;
        WinWatchdogStub stub(host.stubInput, host.stubOutput);
        host.Send(c.answer);
        Array<String> arguments;
        arguments.Append("name=v;1");
        arguments.Append("");
        Array<String> results;
        EXPECT_EQ(stub.Call("Do;It", arguments, results), c.ok) << c.answer;
        EXPECT_EQ(ToVector(results), c.results) << c.answer;
        // The command goes verbatim, the arguments escaped.
        EXPECT_EQ(host.Received(), "<Do;It;name\\61v\\591;\n");
    }
}

TEST(WinWatchdogStub, OperationsSendTheirCommands)
{
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    // Eight answers for the eight calls below, in the same order. The fourth is the ERROR that
    // makes Execute return false.
    host.Send("<OK\n<OK;lang=de\n<OK;-a 1\n<ERROR\n<OK\n<OK\n<OK\n<OK\n");
    stub.SetParameter("k", "v");
    EXPECT_STREQ(stub.GetParameter("versionhash").GetText(), "lang=de");
    EXPECT_STREQ(stub.GetParameters().GetText(), "-a 1");
    EXPECT_FALSE(stub.Execute("game", "game.bin", "-x \"a b\"", "log.txt"));
    stub.Schedule("s", "p", "", "l");
    stub.OpenHelpCMS("");
    stub.OpenHelpCMS("emergencylog");
    stub.LogToConsole(L"gr\u00fc\u00dfe");
    // An empty argument to OpenHelpCMS is left out entirely, while the empty argument text of
    // Schedule is sent as an empty field so that the log file keeps its position. Quotes and
    // blanks need no escaping.
    EXPECT_EQ(host.Received(), "<SetParameter;k;v\n"
                               "<GetParameter;versionhash\n"
                               "<GetParameters\n"
                               "<Execute;game;game.bin;-x \"a b\";log.txt\n"
                               "<Schedule;s;p;;l\n"
                               "<OpenHelpCMS\n"
                               "<OpenHelpCMS;emergencylog\n"
                               "<LogToConsole;gr\xc3\xbc\xc3\x9f"
                               "e\n");
}

TEST(WinWatchdogStub, IsProcessFinishedNeedsExactlyTwoResults)
{
    struct Case {
        const char* answer;
        bool ok;
        bool finished;
        int32_t exitCode;
    };
    // The presets are false and 77. Rows with one or three results, or with an error, must return
    // false and leave both untouched, so a malformed answer can't look like a finished program.
    const Case cases[] = {
        {"<OK;1;0\n", true, true, 0},     {"<OK;0;-1\n", true, false, -1}, {"<OK;1;252\n", true, true, 252},
        {"<OK;1\n", false, false, 77},    {"<OK;1;2;3\n", false, false, 77}, {"<ERROR;\n", false, false, 77},
    };
    for (const Case& c : cases) {
        PipeHost host;
        WinWatchdogStub stub(host.stubInput, host.stubOutput);
        host.Send(c.answer);
        bool finished = false;
        int32_t exitCode = 77;
        EXPECT_EQ(stub.IsProcessFinished("game", finished, exitCode), c.ok) << c.answer;
        EXPECT_EQ(finished, c.finished) << c.answer;
        EXPECT_EQ(exitCode, c.exitCode) << c.answer;
        EXPECT_EQ(host.Received(), "<IsProcessFinished;game\n");
    }
}

TEST(WinWatchdogStub, RequestsTheHostRefusesGiveFailure)
{
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    // In a GetResponse answer the first OK belongs to the call itself and the next field tells how
    // the request ended. "OK;OK;a;b" therefore gives success with a and b, and "OK;NO" gives a
    // successful call with failed set.
    host.Send("<ERROR;;unknown command\n<ERROR;;unknown command\n<OK;7\n<OK;OK;a;b\n<OK;NO\n");
    Array<String> arguments;
    arguments.Append("GetStat");
    EXPECT_EQ(stub.SendRequest("game", "GetStat", arguments), -1);
    bool failed = false;
    Array<String> fields;
    EXPECT_FALSE(stub.GetResponse(3, failed, fields));
    EXPECT_EQ(stub.SendRequest("game", "ListStat", Array<String>()), 7);
    EXPECT_TRUE(stub.GetResponse(4, failed, fields));
    EXPECT_FALSE(failed);
    EXPECT_EQ(ToVector(fields), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(stub.GetResponse(5, failed, fields));
    EXPECT_TRUE(failed);
    EXPECT_EQ(host.Received(), "<SendRequest;game;GetStat;GetStat\n<GetResponse;3\n<SendRequest;game;ListStat\n"
                               "<GetResponse;4\n<GetResponse;5\n");
}

TEST(WinWatchdogStub, NoHostGivesEofAtOnce)
{
    LogCapture log;
    // Reading the null device gives end of file at once and writing to it is discarded, which
    // resembles a program started without a host.
    const int devNull = open("/dev/null", O_RDWR);
    ASSERT_GE(devNull, 0);
    {
        WinWatchdogStub stub(devNull, devNull);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_STREQ(stub.GetParameters().GetText(), "");
        EXPECT_STREQ(stub.GetParameter("versionhash").GetText(), "");
        // Well below the 3 s a silent host is given, with room for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        EXPECT_EQ(log.Count("WinWatchdogStub: eof"), 2);
        // Poll() must return here without waiting. It also logs no end of file: the count is 2
        // before it and 3 after the single failing call below.
        stub.Poll();
    }
    close(devNull);

    // A host that hung up, after sending half a line.
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    // Without a newline this is not a complete line, so the text is thrown away at end of file
    // instead of being used as an answer.
    host.Send("<OK;never end");
    host.HangUp();
    Array<String> results;
    EXPECT_FALSE(stub.Call("GetParameters", Array<String>(), results));
    EXPECT_EQ(results.GetQuantity(), 0);
    EXPECT_EQ(log.Count("WinWatchdogStub: eof"), 3);
}

TEST(WinWatchdogStub, SilentHostTimesOut)
{
    LogCapture log;
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    EXPECT_EQ(stub.GetTimeout(), 3000);
    stub.SetTimeout(100);
    const auto start = std::chrono::steady_clock::now();
    bool finished = false;
    int32_t exitCode = 5;
    EXPECT_FALSE(stub.IsProcessFinished("game", finished, exitCode));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the stub really waits out its limit. The pipe is still open, so
    // the log must name a timeout and not an end of file.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    EXPECT_EQ(exitCode, 5);
    EXPECT_TRUE(log.Contains("WinWatchdogStub: timeout "));
    EXPECT_FALSE(log.Contains("WinWatchdogStub: eof"));
}

TEST(WinWatchdogStub, LateAnswerIsNotTakenForTheNextCall)
{
    LogCapture log;
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    // After this short wait the stub still has one answer outstanding. It has to remember that,
    // because the next line to arrive belongs to the call it gave up on; that line is dropped and
    // the second one is used.
    stub.SetTimeout(50);
    EXPECT_STREQ(stub.GetParameter("first").GetText(), "");
    // The first call's answer arrives after it gave up, then the second's.
    host.Send("<OK;answer to first\n<OK;answer to second\n");
    EXPECT_STREQ(stub.GetParameter("second").GetText(), "answer to second");
    EXPECT_TRUE(log.Contains("dropped late answer"));
    // From now on answers pair with their calls again.
    host.Send("<OK;answer to third\n");
    EXPECT_STREQ(stub.GetParameter("third").GetText(), "answer to third");
}

TEST(WinWatchdogStub, PollRunsOneHostRequestAsConsoleCommand)
{
    LogCapture log;
    // Constructing the command is enough for Poll() to find it by name, so it must stay alive for
    // the whole test.
    EchoCommand echo;
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    stub.Poll();
    EXPECT_EQ(host.Received(), "");

    // All five requests arrive together, yet each Poll() handles just one and keeps the rest for
    // later. The first answer shows the semicolon escaped again, the empty last field kept and the
    // carriage return gone. An unknown command gives a bare ERROR, and a lone marker gives an
    // error with a message.
    host.Send(">StubTestEcho;a\\59b;\r\n>StubTestEcho;fail;why\n>NoSuchCommand;x\n>StubTestEcho\n>\n");
    stub.Poll();
    EXPECT_EQ(host.Received(), ">OK;a\\59b;\n");
    EXPECT_TRUE(log.Contains("got request line StubTestEcho;a\\59b;"));
    stub.Poll();
    EXPECT_EQ(host.Received(), ">ERROR;fail;why\n");
    EXPECT_TRUE(log.Contains("command 'StubTestEcho' failed, 'fail;why'"));
    stub.Poll();
    EXPECT_EQ(host.Received(), ">ERROR\n");
    EXPECT_TRUE(log.Contains("unknown console command: NoSuchCommand"));
    stub.Poll();
    EXPECT_EQ(host.Received(), ">OK\n");
    stub.Poll();
    EXPECT_EQ(host.Received(), ">ERROR;empty command\n");
    stub.Poll();
    EXPECT_EQ(host.Received(), "");
}

TEST(WinWatchdogStub, MalformedLinesAreLoggedAndDropped)
{
    LogCapture log;
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    // A lone carriage return counts as an empty line, and hello has neither marker. Both are
    // skipped within the same call and not taken as its answer.
    host.Send("\r\nhello\n<OK;fine\n");
    EXPECT_STREQ(stub.GetParameters().GetText(), "fine");
    EXPECT_TRUE(log.Contains("got empty line from server"));
    EXPECT_TRUE(log.Contains("got line with wrong format hello"));
}

TEST(WinWatchdogStub, OverlongLineIsDroppedWhole)
{
    LogCapture log;
    PipeHost host;
    WinWatchdogStub stub(host.stubInput, host.stubOutput);
    // More than the pipe holds: a second thread feeds it while the stub reads.
    std::thread writer([&host] {
        // Everything up to the newline has to be dropped, or the tail of the long line would be
        // read as a line of its own. The dropped line doesn't count as the answer, so the call
        // goes on to "after".
        host.Send("<OK;" + std::string(Ro3::kMaxWatchdogLineLength + 10, 'x') + "\n<OK;after\n");
    });
    EXPECT_STREQ(stub.GetParameters().GetText(), "after");
    // The thread uses host by reference and must be joined before the test ends. The check above
    // it is an EXPECT because an ASSERT would return early and destroy a thread that is still
    // joinable, which terminates the program.
    writer.join();
    EXPECT_TRUE(log.Contains("dropped"));
}

} // namespace WinWatchdogStubTestLocal
