// A program around the run helper for its tests. Its settings come from the
// environment, since its command line is what the run helper chooses:
//   RO3_SHELL_LOG       the log file (default "shell.log")
//   RO3_SHELL_MUTEX     the run-once lock's name (none when unset)
//   RO3_SHELL_HOST      "1": the program hosts others (standalone services)
//   RO3_SHELL_REPORT    the file the start function writes its command line to
//   RO3_SHELL_SCENARIO  what the start function does then:
//     unset      returns 17
//     wait       returns 0 once the file RO3_SHELL_RELEASE exists (20 s at most)
//     segv, fpe, ill, abort, bus   crashes that way
#include "app/startup/RunMain.h"
#include "core/system/Log.h"
#include "support/Faults.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
volatile int gZero = 0;

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Written whole under a temporary name first, so a waiting test never reads half.
void WriteReport(const Ro3::String& commandLine)
{
    const std::string report = Setting("RO3_SHELL_REPORT");
    if (report.empty())
        return;
    const std::string partial = report + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(commandLine.GetText(), 1, static_cast<size_t>(commandLine.GetLength()), file);
    std::fclose(file);
    std::rename(partial.c_str(), report.c_str());
}

int Start(void* instance, const Ro3::String& commandLine, Ro3::Watchdog* services)
{
    Ro3::LogInfo("shell child: started, instance %s, services %s", instance != nullptr ? "known" : "missing",
                 services != nullptr ? "present" : "missing");
    WriteReport(commandLine);
    const std::string scenario = Setting("RO3_SHELL_SCENARIO");
    if (scenario == "wait") {
        const std::string release = Setting("RO3_SHELL_RELEASE");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (access(release.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 0;
    }
    if (scenario == "segv")
        Ro3Test::WriteToForbiddenPage();
    if (scenario == "fpe")
        return Ro3Test::DivideByZero(gZero);
    if (scenario == "ill")
        __builtin_trap();
    if (scenario == "abort")
        std::abort();
    if (scenario == "bus")
        raise(SIGBUS);
    return 17;
}
} // namespace

int main()
{
    const std::string log = Setting("RO3_SHELL_LOG");
    const std::string mutex = Setting("RO3_SHELL_MUTEX");
    std::wstring mutexName(mutex.begin(), mutex.end());
    return Ro3::RunMain(&Start, log.empty() ? "shell.log" : log.c_str(),
                        std::getenv("RO3_SHELL_MUTEX") != nullptr ? mutexName.c_str() : nullptr,
                        Setting("RO3_SHELL_HOST") == "1");
}
