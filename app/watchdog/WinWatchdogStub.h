#pragma once
// The game's side of the watchdog link: every operation becomes a request line
// "<Command;arg;..." on standard output, answered by the host with "<OK..." or
// "<ERROR..." on standard input; requests the host opens with ">" are run as
// console commands at the next Poll and answered with ">OK" or ">ERROR".
#include "app/watchdog/Watchdog.h"
#include "core/system/Timer.h"

#include <string>

namespace Ro3 {

class WinWatchdogStub : public Watchdog {
public:
    // Talks over the process's standard input and output when the parent
    // process watches this one (kWatchdogLinkSetting); otherwise silent: every
    // call fails at once and nothing is written or read.
    WinWatchdogStub();
    // Talks over the given descriptors (input from the host, output to it).
    WinWatchdogStub(int inputFd, int outputFd);
    ~WinWatchdogStub() override;
    WinWatchdogStub(const WinWatchdogStub&) = delete;
    WinWatchdogStub& operator=(const WinWatchdogStub&) = delete;

    void SetTimeout(int32_t milliseconds) override { mTimeout = milliseconds; }
    int32_t GetTimeout() const { return mTimeout; }
    void SetParameter(const String& name, const String& value) override;
    String GetParameter(const String& name) override;
    String GetParameters() override;
    bool Execute(const String& name, const String& program, const String& arguments, const String& logFile) override;
    void Schedule(const String& name, const String& program, const String& arguments, const String& logFile) override;
    bool IsProcessFinished(const String& name, bool& finished, int32_t& exitCode) override;
    void OpenHelpCMS(String text) override;
    void Poll() override;
    void LogToConsole(const std::wstring& text) override;
    int32_t SendRequest(const String& program, const String& command, const Array<String>& arguments) override;
    bool GetResponse(int32_t number, bool& failed, Array<String>& fields) override;
    bool IsStandalone() override { return false; }
    // Whether a host is on the other end of the link.
    bool IsHosted() const { return mHosted; }
    // Whether the link setting names this process's parent, so that a host
    // reads its standard output; the setting is left as it is.
    static bool HasHostingParent();

    // Sends one request and waits for its answer. True for an "OK" answer, whose
    // further fields are then the results; otherwise the results hold every
    // field of the answer (none after a time-out or without a host).
    virtual bool Call(const String& command, const Array<String>& arguments, Array<String>& results);

private:
    bool ReadInput();
    void HandleLine();
    String WaitForAnswer();
    void WriteOut(const std::string& line);

    std::string mLineBuffer;
    bool mDiscardingLine;
    Array<String> mAnswers;
    Array<String> mRequests;
    int32_t mTimeout;
    Timer* mTimer;
    int mInput;
    int mOutput;
    // Calls that gave up waiting; their answers may still come and must not be
    // taken for the answers of later calls.
    int32_t mLateAnswers;
    bool mHosted;

    static bool IsWatchedByParent();
};

} // namespace Ro3
