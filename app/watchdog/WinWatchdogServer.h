#pragma once
// The host's side of the watchdog link: keeps named parameters, starts watched
// child programs whose standard input and output are pipes, answers the
// requests they send, sends them requests of its own, notices when they end
// and reports abnormal ends to its owner's callback. The updater owns one.
#include "app/watchdog/Watchdog.h"
#include "core/containers/HashTable.h"

#include <memory>
#include <string>

namespace Ro3 {

class ChildProcess;
class CommandLineOptions;

// (program, text, code, log file, emergency). Codes: a child's exit code other
// than 0 (text "TODO"); -1000 when it could not start (text: the parameter
// text it would have received); 0, or -9 in an emergency, for "OpenHelpCMS".
using ProcessEndCallback = void (*)(const String& program, const String& text, int32_t code, const String& logFile,
                                    bool emergency);
// The code of a program that could not be started: it never ran, so it did not crash.
constexpr int32_t kProcessNotStarted = -1000;

// One watched or scheduled program.
struct WatchdogProcess {
    WatchdogProcess();
    ~WatchdogProcess();

    String name;
    String program;
    // The option list built from the argument text; its tokens are the
    // program's arguments, one array element each.
    std::unique_ptr<CommandLineOptions> arguments;
    String logFile;
    bool finished;
    int32_t exitCode;
    // Pipes and process; null for a scheduled entry that has not started.
    std::unique_ptr<ChildProcess> process;
    std::string lineBuffer;
    bool discardingLine;
};

struct WatchdogRequest {
    int32_t number = 0;
    String processName;
    String command;
    bool failed = false;
    bool answered = false;
    Array<String> fields;
};

class WinWatchdogServer : public Watchdog {
public:
    WinWatchdogServer();
    ~WinWatchdogServer() override;
    WinWatchdogServer(const WinWatchdogServer&) = delete;
    WinWatchdogServer& operator=(const WinWatchdogServer&) = delete;

    void SetTimeout(int32_t milliseconds) override { mTimeout = milliseconds; }
    void SetParameter(const String& name, const String& value) override;
    String GetParameter(const String& name) override;
    String GetParameters() override { return BuildParameterText(nullptr); }
    bool Execute(const String& name, const String& program, const String& arguments, const String& logFile) override;
    void Schedule(const String& name, const String& program, const String& arguments, const String& logFile) override;
    bool IsProcessFinished(const String& name, bool& finished, int32_t& exitCode) override;
    void OpenHelpCMS(String /*text*/) override {}
    void Poll() override {}
    void LogToConsole(const std::wstring& text) override;
    int32_t SendRequest(const String& processName, const String& command, const Array<String>& arguments) override;
    bool GetResponse(int32_t number, bool& failed, Array<String>& fields) override;
    bool IsStandalone() override { return true; }

    // Stores the values and runs the value of every option "command" of
    // optionText, in order, as a request without a calling child.
    virtual void Start(const String& name, const String& optionText, ProcessEndCallback callback);
    // Serves the running children and notices their ends; when none runs,
    // starts the scheduled programs. True while some watched program runs.
    virtual bool Update();
    // process is the calling child, or null for a request of the host's own.
    virtual bool HandleCommand(WatchdogProcess* process, const String& command, const Array<String>& arguments,
                               Array<String>& results);
    virtual bool HandleRequestText(WatchdogProcess* process, const String& text, Array<String>& results);
    virtual bool RunCommandText(WatchdogProcess* process, const String& text, String& answer);
    virtual WatchdogProcess* CreateChildProcess(const String& name, const String& program,
                                                const String& argumentText, const String& logFile);

    bool StartProcess(const String& name, const String& program, const String& argumentText, const String& logFile);
    // "-name value" for every parameter pair, then the option list's own text.
    String BuildParameterText(const CommandLineOptions* extra) const;

    // Children may ask to start only programs inside this folder (and below
    // it); by default the folder of the running executable. A relative program
    // path is taken relative to it.
    void SetInstallationFolder(const String& folder) { mInstallationFolder = folder; }
    const String& GetInstallationFolder() const { return mInstallationFolder; }
    bool IsAllowedProgram(const String& program) const;

    int32_t GetTimeout() const { return mTimeout; }
    const String& GetName() const { return mName; }
    int32_t GetProcessCount() const { return mProcesses.GetQuantity(); }
    int32_t GetScheduledCount() const { return mScheduled.GetQuantity(); }

private:
    void ServeProcess(WatchdogProcess* entry, bool draining);
    void HandleClientLine(WatchdogProcess* entry, const String& line);
    void StoreAnswer(const String& processName, const Array<String>& fields);
    std::string ProgramPath(const String& program) const;

    Array<WatchdogProcess*> mProcesses;
    String mOptionText;
    ProcessEndCallback mEndCallback;
    Array<String> mParameters;
    Array<WatchdogProcess*> mScheduled;
    HashTable<int32_t, WatchdogRequest*> mRequestsById;
    HashTable<String, Array<WatchdogRequest*>*> mOpenRequests;
    int32_t mNextRequestNumber;
    String mName;
    int32_t mTimeout;
    String mInstallationFolder;
};

} // namespace Ro3
