/*
 * Handles the watchdog's reports: ReportCrash turns the exit code into a page address and opens
 * it, while a failed start is only logged. BuildCrashReport assembles that address from the
 * options, system data and, while the length allows, the tail of the game's log.
 */
#include "updater/UpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "app/system/HardwareInfo.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "core/system/Log.h"
#include "platform/process/UrlOpener.h"
#include "updater/CrashReport.h"
#include "updater/OptionText.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterWindow.h"

#include <cstring>
#include <string>

namespace Ro3 {

void UpdaterApplication::ReportFailedStart(const String& program)
{
    // The watchdog log says why; a program that never ran has no crash to report.
    UpdaterLog("could not start " + program);
}

// A code of -1 becomes 255 and -11 becomes 245; -256 and below pass unchanged. The check value in
// the address is computed from the converted code.
void UpdaterApplication::ReportCrash(int32_t exitCode, bool emergency)
{
    // A negative code reaches a Linux parent as 256 + code.
    const int32_t code = exitCode < 0 && exitCode > -256 ? 256 + exitCode : exitCode;
    UpdaterLog("ReportCrash");
    LogInfo("exitcode %i", code);
    OpenCrashPage(BuildCrashReport(code), emergency);
}

String UpdaterApplication::BuildCrashReport(int32_t exitCode)
{
    const String versionHash = mServices != nullptr ? mServices->GetParameter("versionhash") : String();
    const HardwareInfo* hardware = GetHardwareInfo();
    const String os = hardware != nullptr ? hardware->GetItem(HardwareInfo::OsName) : String();
    const String query = mOptions != nullptr ? ToQueryString(*mOptions) : String();
    String address = CrashReportAddress(mCrashUrl, exitCode, versionHash, os, query,
                                        CrashReportCheckValue(exitCode, mInstallation));
    // At the limit there is no room left for a log, so the address goes without one.
    if (address.GetLength() >= kCrashReportAddressLimit)
        return address;
    std::string system;
    if (hardware != nullptr) {
        const String description = hardware->GetDescription('\n');
        system = "\n" + std::string(description.GetText(), description.GetLength());
    }
    std::string text;
    std::string error;
    // When the log cannot be read, the encoded error text takes its place, so the report still
    // says why.
    if (!ReadCrashLogTail(mGameLogFile, mWideGameLog, system, text, error)) {
        LogInfo("gamelogfile '%s': %s", mGameLogFile.GetText(), error.c_str());
        return address + UrlEncode(String(static_cast<int32_t>(error.size()), error.data()));
    }
    // The address's length so far tells how much of the log still fits.
    return address + FitCrashLog(std::move(text), address.GetLength());
}

void UpdaterApplication::OpenCrashPage(const String& address, bool noActivate)
{
    UpdaterLog("crash report " + address);
    (void)noActivate;
    if (!UrlOpener::Open(std::string(address.GetText(), address.GetLength())))
        UpdaterLog("UpdaterApplication::OpenCrashPage: the report page could not be opened");
}

} // namespace Ro3
