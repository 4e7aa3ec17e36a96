/*
 * Sets up what a program needs around its start function, calls that function and takes everything
 * down again. The services object comes before the command line because the choice between lines
 * consults it, and the line comes before the lock because "multistart" in it waives the lock. A
 * refused second instance skips only the start function and passes through the same teardown.
 */
#include "app/startup/RunMain.h"

#include "core/profiling/ProfileNode.h"
#include "app/profiling/StatisticsCommands.h"
#include "app/startup/CommandLineChoice.h"
#include "app/startup/CommandLineOptions.h"
#include "app/startup/CrashFilter.h"
#include "app/system/HardwareInfo.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "app/watchdog/WinWatchdogStub.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/process/FloatingPointMode.h"
#include "platform/process/ProcessCommandLine.h"
#include "platform/process/ProgramModule.h"
#include "platform/process/RunOnceLock.h"

#include <string>

namespace Ro3 {

namespace {
// True when the program may start: no lock wanted, the lock taken, or no lock
// possible at all (a program that cannot tell is not kept from running).
bool TakeRunOnceLock(RunOnceLock& lock, const wchar_t* mutexName)
{
    std::string name;
    WideToUtf8(name, std::wstring(mutexName));
    std::string error;
    switch (lock.Acquire(name, error)) {
    case RunOnceLock::Acquired:
        return true;
    case RunOnceLock::AlreadyHeld:
        return false;
    case RunOnceLock::Failed:
        break;
    }
    LogWarning("RunMain: no run-once lock, a second instance is not detected: %s", error.c_str());
    return true;
}
} // namespace

int RunMain(StartFunction start, const char* logFileName, const wchar_t* mutexName, bool host)
{
    FloatingPointMode::SetUp();
    // Without a log file the run goes on; its lines are dropped.
    OpenLog(logFileName);
    // After OpenLog, because the filter opens the same file by name and does not create it.
    CrashFilter::Install(logFileName);

    DetectHardware();
    const HardwareInfo* hardware = GetHardwareInfo();
    LogInfo("Detected System: %s", hardware != nullptr ? hardware->GetItem(HardwareInfo::OsName).GetText() : "");

    // The cast gives both branches of the conditional a common type.
    Watchdog* services = host ? static_cast<Watchdog*>(new WinWatchdogServer) : new WinWatchdogStub;
    void* instance = ProgramModule::GetHandle();
    CreateStatisticsCommands();

    const std::string processLine = ProcessCommandLine::Get();
    const String commandLine =
        CommandLineChoice::Choose(String(static_cast<int32_t>(processLine.size()), processLine.data()), *services);
    bool multistart = false;
    {
        // These options answer just this question and are gone before the start function runs,
        // which receives the line as text.
        CommandLineOptions options(commandLine.GetText());
        options.GetBool("multistart", multistart);
    }

    RunOnceLock lock;
    // Also guards TakeRunOnceLock, which builds a string from mutexName and so must not get null.
    const bool locking = mutexName != nullptr && mutexName[0] != 0 && !multistart;
    const bool started = !locking || TakeRunOnceLock(lock, mutexName);
    int exitCode = 0;
    if (started) {
        if (start != nullptr) {
            exitCode = start(instance, commandLine, services);
        } else {
            LogError("RunMain: no start function");
            exitCode = -1;
        }
    } else {
        LogError("instance already running");
    }

    // After the start function has returned, as it works with this object but does not own it.
    delete services;
    DeleteStatisticsCommands();
    // Before CloseLog, so the filter gives up its own descriptor while the log is still open.
    CrashFilter::Uninstall();
    CloseLog();
    DestroyProfileRoot();
    // Last, so that another instance cannot take the lock while this one is still closing its log.
    lock.Release();
    return exitCode;
}

} // namespace Ro3
