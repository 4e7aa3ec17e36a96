#pragma once
// The process-wide system-services object that carries the watchdog link. In
// the game it is a WinWatchdogStub that forwards every operation to the hosting
// program; in the updater a WinWatchdogServer that carries them out itself and
// hosts watched child programs.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

// The setting a host puts into the environment of a child it watches: its own
// process id. Only a child whose parent that is talks over its standard
// streams; any other run keeps its terminal free of link lines.
inline constexpr const char* kWatchdogLinkSetting = "RO3_WATCHDOG_HOST";

class Watchdog {
public:
    virtual ~Watchdog() = default;
    virtual void SetTimeout(int32_t milliseconds) = 0;
    virtual void SetParameter(const String& name, const String& value) = 0;
    virtual String GetParameter(const String& name) = 0;
    virtual String GetParameters() = 0;
    virtual bool Execute(const String& name, const String& program, const String& arguments,
                         const String& logFile) = 0;
    virtual void Schedule(const String& name, const String& program, const String& arguments,
                          const String& logFile) = 0;
    virtual bool IsProcessFinished(const String& name, bool& finished, int32_t& exitCode) = 0;
    virtual void OpenHelpCMS(String text) = 0;
    virtual void Poll() = 0;
    virtual void LogToConsole(const std::wstring& text) = 0;
    // The request's number, or -1.
    virtual int32_t SendRequest(const String& program, const String& command, const Array<String>& arguments) = 0;
    virtual bool GetResponse(int32_t number, bool& failed, Array<String>& fields) = 0;
    virtual bool IsStandalone() = 0;
};

} // namespace Ro3
