// A watched child for the watchdog tests. It talks to its host through the
// game's stub and reports what it saw back to the host as parameters:
//   args <report>                  report its own arguments, joined by '|'
//   call <report> <command> [arg]  send one request, report "ok|fields" or "fail|fields"
//   say <code> <line>              write one raw line and end at once with the code
//   lines <report>                 write malformed lines, then report "done"
//   serve <report>                 run host requests as console commands until ChildQuit
//   exit <code>                    end with the code
#include "app/console/ConsoleCommand.h"
#include "core/profiling/SectionProfiler.h"
#include "app/profiling/StatisticsCommands.h"
#include "app/watchdog/WinWatchdogStub.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Ro3::Array;
using Ro3::String;

namespace {
bool gQuit = false;

class ChildEcho : public Ro3::ConsoleCommand {
public:
    ChildEcho() : ConsoleCommand("ChildEcho", -1, "ChildEcho;[<text>...]") {}
    bool Execute(const Array<String>& arguments, Array<String>& output) override
    {
        for (const String& argument : arguments)
            output.Append(argument);
        return true;
    }
};

class ChildQuit : public Ro3::ConsoleCommand {
public:
    ChildQuit() : ConsoleCommand("ChildQuit", 0, "ChildQuit") {}
    bool Execute(const Array<String>&, Array<String>&) override
    {
        gQuit = true;
        return true;
    }
};

String Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? "|" : "") + parts[i];
    return String(text.c_str());
}

void WriteRaw(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2)
        return 90;
    const std::string& scenario = args[0];
    Ro3::WinWatchdogStub stub;
    stub.SetTimeout(10000);

    if (scenario == "exit")
        return std::atoi(args[1].c_str());
    if (scenario == "say") {
        WriteRaw(args.size() > 2 ? args[2] + "\n" : "\n");
        return std::atoi(args[1].c_str());
    }
    const String report(args[1].c_str());
    if (scenario == "args") {
        stub.SetParameter(report, Joined(args));
        return 0;
    }
    if (scenario == "call") {
        if (args.size() < 3)
            return 91;
        Array<String> arguments;
        for (size_t i = 3; i < args.size(); ++i)
            arguments.Append(args[i].c_str());
        Array<String> results;
        std::vector<std::string> parts{stub.Call(args[2].c_str(), arguments, results) ? "ok" : "fail"};
        for (const String& result : results)
            parts.emplace_back(result.GetText());
        stub.SetParameter(report, Joined(parts));
        return 0;
    }
    if (scenario == "lines") {
        WriteRaw("\r\nnot a request\n");
        stub.SetParameter(report, "done");
        return 0;
    }
    if (scenario == "serve") {
        ChildEcho echo;
        ChildQuit quit;
        Ro3::CreateStatisticsCommands();
        Ro3::SectionProfiler frame("frame");
        frame.AttachToRoot();
        frame.Begin("network");
        frame.End();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!gQuit && std::chrono::steady_clock::now() < deadline) {
            stub.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stub.SetParameter(report, gQuit ? "quit" : "gave up");
        Ro3::DeleteStatisticsCommands();
        return gQuit ? 0 : 92;
    }
    return 93;
}
