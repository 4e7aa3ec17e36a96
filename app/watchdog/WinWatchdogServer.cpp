/*
 * Starts child programs, exchanges text lines with them over pipes and carries out the commands
 * they send. Update drives this and has to be called repeatedly: it reads each running child's
 * output, cuts it into lines and records ended children. A line starting with '<' is a child's
 * command, which HandleCommand runs and which is answered on the child's input; a line starting
 * with '>' answers an earlier SendRequest and is kept for GetResponse. Scheduled programs start
 * once no child is running. The server owns the process entries and the requests.
 */
#include "app/watchdog/WinWatchdogServer.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/WatchdogLineCodec.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/Pipe.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace Ro3 {

namespace {
// Bytes taken from a child's output per read; what waits is read in full.
constexpr int32_t kReadChunk = 4096;

String Decimal(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return String(text);
}

std::string Bytes(const String& text) { return std::string(text.GetText(), static_cast<size_t>(text.GetLength())); }

// The program's arguments: every token of the option list, one element each,
// so an argument written in double quotes keeps its blanks.
std::vector<std::string> ArgumentTokens(const CommandLineOptions& options)
{
    std::vector<std::string> tokens;
    for (int32_t i = 1; i < options.GetCount(); ++i)
        tokens.push_back(Bytes(options.GetToken(i)));
    return tokens;
}

// A value the receiving option parser would split or lose is quoted; its
// parser cannot express a double quote inside a value, so such values stay as
// they are.
String QuotedValue(const String& value)
{
    if (value.Find('"') >= 0)
        return value;
    // Without quotes an empty value would vanish, and the parser would see the next option right
    // after the name.
    bool needsQuotes = value.IsEmpty();
    for (int32_t i = 0; i < value.GetLength() && !needsQuotes; ++i) {
        const char c = value.GetText()[i];
        needsQuotes = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }
    return needsQuotes ? "\"" + value + "\"" : value;
}
} // namespace

WatchdogProcess::WatchdogProcess() : finished(false), exitCode(0), discardingLine(false) {}

WatchdogProcess::~WatchdogProcess() = default;

WinWatchdogServer::WinWatchdogServer()
    : mProcesses(0, 1), mEndCallback(nullptr), mParameters(0, 1), mScheduled(0, 1), mRequestsById(128),
      mOpenRequests(128), mNextRequestNumber(0), mTimeout(60000),
      mInstallationFolder(ChildProcess::GetOwnFolder().c_str())
{
    // Writing to a child that has closed its input would otherwise end the host through SIGPIPE;
    // with the signal ignored the write fails and the senders log it.
    Pipe::IgnoreBrokenPipeSignal();
}

WinWatchdogServer::~WinWatchdogServer()
{
    for (WatchdogProcess* entry : mProcesses)
        delete entry;
    for (WatchdogProcess* entry : mScheduled)
        delete entry;
    // mRequestsById holds every request not yet fetched, so the requests are deleted from here;
    // the lists in mOpenRequests point to the same objects, and only the lists themselves are
    // freed.
    for (WatchdogRequest** request = mRequestsById.GetFirst(); request != nullptr; request = mRequestsById.GetNext())
        delete *request;
    for (Array<WatchdogRequest*>** list = mOpenRequests.GetFirst(); list != nullptr; list = mOpenRequests.GetNext())
        delete *list;
}

void WinWatchdogServer::SetParameter(const String& name, const String& value)
{
    mParameters.Append(name);
    mParameters.Append(value);
}

String WinWatchdogServer::GetParameter(const String& name)
{
    for (int32_t i = 0; i + 1 < mParameters.GetQuantity(); i += 2)
        if (mParameters[i] == name)
            return mParameters[i + 1];
    return String();
}

String WinWatchdogServer::BuildParameterText(const CommandLineOptions* extra) const
{
    // One buffer: a child may set many parameters, and appending to a String
    // would copy the text built so far once per pair.
    std::string text;
    // The pairs lang, de and title, My Game become -lang de -title "My Game"; the text of extra
    // follows after a blank.
    for (int32_t i = 0; i + 1 < mParameters.GetQuantity(); i += 2) {
        text += i == 0 ? "-" : " -";
        text += Bytes(mParameters[i]);
        text += ' ';
        text += Bytes(QuotedValue(mParameters[i + 1]));
    }
    if (extra != nullptr && !extra->GetCommandLine().IsEmpty()) {
        if (!text.empty())
            text += ' ';
        text += Bytes(extra->GetCommandLine());
    }
    return String(static_cast<int32_t>(text.size()), text.data());
}

bool WinWatchdogServer::Execute(const String& name, const String& program, const String& arguments,
                                const String& logFile)
{
    return StartProcess(name, program, arguments, logFile);
}

// Only notes what to start; Update starts it later, when no child is running. This entry never
// gets a process, because StartProcess creates an entry of its own.
void WinWatchdogServer::Schedule(const String& name, const String& program, const String& arguments,
                                 const String& logFile)
{
    auto* entry = new WatchdogProcess;
    entry->name = name;
    entry->program = program;
    entry->arguments = std::make_unique<CommandLineOptions>(arguments.GetText());
    entry->logFile = logFile;
    mScheduled.Append(entry);
    mEndCallback = nullptr;
}

// Ended children stay in mProcesses, so their result can still be asked for later. exitCode is
// written only once the child has ended; until then the caller's value stays.
bool WinWatchdogServer::IsProcessFinished(const String& name, bool& finished, int32_t& exitCode)
{
    for (WatchdogProcess* entry : mProcesses) {
        if (entry->name != name)
            continue;
        finished = entry->finished;
        if (entry->finished)
            exitCode = entry->exitCode;
        return true;
    }
    return false;
}

void WinWatchdogServer::LogToConsole(const std::wstring& text)
{
    std::string utf8;
    WideToUtf8(utf8, text);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

int32_t WinWatchdogServer::SendRequest(const String& processName, const String& command,
                                       const Array<String>& arguments)
{
    WatchdogProcess* target = nullptr;
    // The loop goes on after a match, so of several entries with one name the one started last
    // gets the request.
    for (WatchdogProcess* entry : mProcesses)
        if (entry->name == processName)
            target = entry;
    if (target == nullptr || target->process == nullptr) {
        LogError("process %s not found", processName.GetText());
        return -1;
    }
    // Command Show with the arguments "a;b" and "c" is sent as ">Show;a\59b;c" and a line feed.
    // The command is escaped here and the arguments by JoinLineFields, so neither can break the
    // line.
    std::string line = ">" + Bytes(EscapeLineField(command));
    const String joined = JoinLineFields(arguments);
    if (!joined.IsEmpty())
        line += ";" + Bytes(joined);
    line += '\n';
    if (!Pipe::WriteAll(target->process->GetInputFd(), line.data(), line.size())) {
        LogError("could not send request!");
        return -1;
    }

    // Recorded only after the line has been written, so a failed send leaves no request waiting
    // for an answer. Numbers count up from 0, which keeps them apart from the -1 for failure.
    auto* request = new WatchdogRequest;
    request->number = mNextRequestNumber++;
    request->processName = processName;
    request->command = command;
    mRequestsById.Insert(request->number, request);
    Array<WatchdogRequest*>** list = mOpenRequests.Find(processName);
    if (list == nullptr) {
        mOpenRequests.Insert(processName, new Array<WatchdogRequest*>(0, 1));
        list = mOpenRequests.Find(processName);
    }
    (*list)->Append(request);
    return request->number;
}

// Hands out an answer once: the request is removed with it, and asking for the same number again
// is logged as invalid. False also means that the answer has not arrived yet; failed and fields
// are then left unchanged.
bool WinWatchdogServer::GetResponse(int32_t number, bool& failed, Array<String>& fields)
{
    WatchdogRequest** found = mRequestsById.Find(number);
    if (found == nullptr) {
        LogError("invalid request ID queried");
        return false;
    }
    WatchdogRequest* request = *found;
    if (!request->answered)
        return false;
    fields = request->fields;
    failed = request->failed;
    // Both tables point to the request, so it leaves both before it is deleted; its processName is
    // still needed to find the list.
    mRequestsById.Remove(number);
    if (Array<WatchdogRequest*>** list = mOpenRequests.Find(request->processName)) {
        for (int32_t i = 0; i < (*list)->GetQuantity(); ++i) {
            if ((**list)[i] == request) {
                (*list)->RemoveAt(i);
                break;
            }
        }
    }
    delete request;
    return true;
}

// Answers carry no request number, so each goes to the oldest unanswered request of the process. A
// child therefore has to answer in the order it was asked. An answer that no request is waiting
// for is dropped.
void WinWatchdogServer::StoreAnswer(const String& processName, const Array<String>& fields)
{
    Array<WatchdogRequest*>** list = mOpenRequests.Find(processName);
    if (list == nullptr)
        return;
    for (WatchdogRequest* request : **list) {
        if (request->answered)
            continue;
        request->answered = true;
        // An answer without any field counts as a failure without a reason.
        request->failed = fields.GetQuantity() == 0 || fields[0] != "OK";
        for (int32_t i = 1; i < fields.GetQuantity(); ++i)
            request->fields.Append(fields[i]);
        return;
    }
}

// Runs each command option of the option text as the host's own request and only logs the answers.
// GetString returns the position of the option it found, which is passed back in to look for the
// next; a position of 0 or less ends the loop.
void WinWatchdogServer::Start(const String& name, const String& optionText, ProcessEndCallback callback)
{
    mName = name;
    mOptionText = optionText;
    mEndCallback = callback;
    CommandLineOptions options(optionText.GetText());
    String command;
    for (int32_t position = options.GetString("command", command, 0); position > 0;
         position = options.GetString("command", command, position)) {
        LogInfo("executing '%s'", command.GetText());
        String answer;
        RunCommandText(nullptr, command, answer);
        LogInfo("response '%s'", answer.GetText());
    }
}

// Starts from the same ProgramPath that CreateChildProcess uses, so the path checked belongs to
// the program that would be started. Both sides are resolved before they are compared.
bool WinWatchdogServer::IsAllowedProgram(const String& program) const
{
    const std::string folder = ChildProcess::ResolvePath(Bytes(mInstallationFolder));
    return ChildProcess::IsInside(folder, ChildProcess::ResolvePath(ProgramPath(program)));
}

// The name tool becomes a path in the installation folder, an absolute path stays as it is, and an
// empty name stays empty instead of turning into the folder itself.
std::string WinWatchdogServer::ProgramPath(const String& program) const
{
    if (program.IsEmpty() || program.GetText()[0] == '/')
        return Bytes(program);
    return Bytes(mInstallationFolder) + "/" + Bytes(program);
}

// Runs one command and returns whether it succeeded. results receives the answer's fields, or a
// reason where there is one; a failed Execute or a question about an unknown process adds nothing.
// A null process marks a request of the host itself.
bool WinWatchdogServer::HandleCommand(WatchdogProcess* process, const String& command,
                                      const Array<String>& arguments, Array<String>& results)
{
    struct Known {
        const char* name;
        int32_t argumentCount; // -1: any
    };
    // The argument count is checked against this table once, which lets the branches below index
    // arguments without a test of their own. A new command needs an entry here and a branch below,
    // since whatever no branch takes is handled as IsProcessFinished.
    static const Known known[] = {{"Execute", 4},       {"Schedule", 4},    {"SetParameter", 2},
                                  {"GetParameters", 0}, {"GetParameter", 1}, {"OpenHelpCMS", -1},
                                  {"LogToConsole", 1},  {"IsProcessFinished", 1}};
    const Known* entry = nullptr;
    for (const Known& candidate : known)
        if (command == candidate.name)
            entry = &candidate;
    if (entry == nullptr) {
        LogError("unknown command %s", command.GetText());
        results.Append("unknown command");
        return false;
    }
    if (entry->argumentCount >= 0 && arguments.GetQuantity() != entry->argumentCount) {
        results.Append("invalid number of arguments");
        return false;
    }

    if (command == "Execute" || command == "Schedule") {
        // A child must not make the host run arbitrary programs. The host's own
        // requests (the commands of its command line) come from whoever started
        // the host and are trusted.
        if (process != nullptr && !IsAllowedProgram(arguments[1])) {
            LogError("WinWatchdogServer: refused to start '%s': not inside the installation folder '%s'",
                     arguments[1].GetText(), mInstallationFolder.GetText());
            results.Append("program not allowed");
            return false;
        }
        if (command == "Schedule") {
            Schedule(arguments[0], arguments[1], arguments[2], arguments[3]);
            return true;
        }
        return Execute(arguments[0], arguments[1], arguments[2], arguments[3]);
    }
    if (command == "SetParameter") {
        SetParameter(arguments[0], arguments[1]);
        return true;
    }
    if (command == "GetParameters") {
        results.Append(BuildParameterText(process != nullptr ? process->arguments.get() : nullptr));
        return true;
    }
    if (command == "GetParameter") {
        results.Append(GetParameter(arguments[0]));
        return true;
    }
    if (command == "OpenHelpCMS") {
        // A request of the host's own has no child to report about.
        if (mEndCallback != nullptr && process != nullptr) {
            const bool emergency = arguments.GetQuantity() > 0 && arguments[0].EqualsNoCase("emergencylog");
            mEndCallback(process->program, "TODO", emergency ? -9 : 0, process->logFile, emergency);
        }
        return true;
    }
    if (command == "LogToConsole") {
        LogToConsole(WideFromUtf8(arguments[0].GetText()));
        return true;
    }
    // IsProcessFinished
    bool finished = false;
    int32_t exitCode = -1;
    if (!IsProcessFinished(arguments[0], finished, exitCode))
        return false;
    // A child that is still running gives 0 and -1; one that ended with code 3 gives 1 and 3.
    results.Append(finished ? "1" : "0");
    results.Append(Decimal(exitCode));
    return true;
}

bool WinWatchdogServer::HandleRequestText(WatchdogProcess* process, const String& text, Array<String>& results)
{
    Array<String> fields;
    if (!SplitLineFields(text, fields)) {
        results.Append("could not decode");
        return false;
    }
    if (fields.GetQuantity() == 0) {
        results.Append("empty command");
        return false;
    }
    const String command = fields[0];
    fields.RemoveAt(0);
    return HandleCommand(process, command, fields, results);
}

bool WinWatchdogServer::RunCommandText(WatchdogProcess* process, const String& text, String& answer)
{
    Array<String> results;
    const bool succeeded = HandleRequestText(process, text, results);
    answer = JoinLineFields(results);
    return succeeded;
}

WatchdogProcess* WinWatchdogServer::CreateChildProcess(const String& name, const String& program,
                                                       const String& argumentText, const String& logFile)
{
    // The unique pointer frees the entry on each failure path; on success release hands it to the
    // caller, which then owns it.
    auto entry = std::make_unique<WatchdogProcess>();
    entry->name = name;
    entry->program = program;
    entry->arguments = std::make_unique<CommandLineOptions>(argumentText.GetText());
    entry->logFile = logFile;
    entry->process = std::make_unique<ChildProcess>();

    std::vector<std::string> argv{ProgramPath(program)};
    for (std::string& token : ArgumentTokens(*entry->arguments))
        argv.push_back(std::move(token));
    std::string reason;
    const std::string link = std::string(kWatchdogLinkSetting) + "=" + std::to_string(static_cast<long>(getpid()));
    switch (entry->process->Start(argv, reason, {link})) {
    case ChildProcess::Started:
        return entry.release();
    case ChildProcess::PipeFailed:
        LogError("WinWatchdogServer: could not create pipe");
        break;
    case ChildProcess::SpawnFailed:
        LogError("WinWatchdogServer: could not create process");
        break;
    }
    LogInfo("WinWatchdogServer: program '%s': %s", argv[0].c_str(), reason.c_str());
    return nullptr;
}

// Adds the child to mProcesses only when it has started. A failure leaves no entry, so it is
// reported to the end callback instead, with the complete parameter text and kProcessNotStarted as
// the exit code.
bool WinWatchdogServer::StartProcess(const String& name, const String& program, const String& argumentText,
                                     const String& logFile)
{
    if (WatchdogProcess* entry = CreateChildProcess(name, program, argumentText, logFile)) {
        mProcesses.Append(entry);
        return true;
    }
    if (mEndCallback != nullptr) {
        const CommandLineOptions arguments(argumentText.GetText());
        mEndCallback(program, BuildParameterText(&arguments), kProcessNotStarted, logFile, false);
    }
    return false;
}

// Takes one line without its line end; the first character decides the direction. The line
// "<GetParameter;lang" is a command and is answered with "<OK;de" when lang is de, while ">OK;5"
// goes to StoreAnswer as the fields OK and 5.
void WinWatchdogServer::HandleClientLine(WatchdogProcess* entry, const String& line)
{
    if (line.IsEmpty()) {
        LogError("got empty line from client");
        return;
    }
    const String rest = line.MidFrom(1);
    if (line.GetText()[0] == '<') {
        Array<String> results;
        const bool succeeded = HandleRequestText(entry, rest, results);
        const String encoded = JoinLineFields(results);
        std::string answer;
        if (succeeded) {
            answer = "<OK";
        } else {
            LogError("command '%s' failed, '%s'", rest.GetText(), encoded.GetText());
            answer = "<ERROR;";
        }
        if (!encoded.IsEmpty())
            answer += ";" + Bytes(encoded);
        answer += '\n';
        if (!Pipe::WriteAll(entry->process->GetInputFd(), answer.data(), answer.size()))
            LogError("could not write response!");
    } else if (line.GetText()[0] == '>') {
        Array<String> fields;
        SplitLineFields(rest, fields);
        StoreAnswer(entry->name, fields);
    } else {
        LogError("got invalid line from client '%s'", line.GetText());
    }
}

// Reads just what Peek reports as waiting, so it does not block on a silent child; what arrives
// meanwhile is left for the next call. Bytes of an unfinished line stay in lineBuffer between
// calls, so a line may arrive in several parts. With draining set, a failing Peek is normal and
// not logged.
void WinWatchdogServer::ServeProcess(WatchdogProcess* entry, bool draining)
{
    const int fd = entry->process->GetOutputFd();
    int32_t available = 0;
    if (!Pipe::Peek(fd, available)) {
        // After the end, a pipe with nothing left is simply closed.
        if (!draining)
            LogError("could not peek pipe");
        return;
    }
    char buffer[kReadChunk];
    while (available > 0) {
        const int32_t got = Pipe::Read(fd, buffer, available < kReadChunk ? available : kReadChunk);
        if (got <= 0) {
            LogError("could not read from pipe");
            return;
        }
        available -= got;
        for (int32_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\r')
                continue;
            if (c == '\n') {
                // The line feed that ends an overlong line only switches discarding off; nothing
                // of that line is handled.
                const bool complete = !entry->discardingLine;
                const String line(static_cast<int32_t>(entry->lineBuffer.size()), entry->lineBuffer.data());
                entry->lineBuffer.clear();
                entry->discardingLine = false;
                if (complete)
                    HandleClientLine(entry, line);
                continue;
            }
            if (entry->discardingLine)
                continue;
            // Tested before the byte is added: a line of exactly 1048576 bytes passes, and one
            // more byte makes the whole line be dropped.
            if (static_cast<int32_t>(entry->lineBuffer.size()) >= kMaxWatchdogLineLength) {
                LogError("WinWatchdogServer: line longer than %d bytes from %s dropped", kMaxWatchdogLineLength,
                         entry->name.GetText());
                entry->discardingLine = true;
                entry->lineBuffer.clear();
                continue;
            }
            entry->lineBuffer.push_back(c);
        }
    }
}

// Does one round of work. True means that a child is still running or a scheduled one was just
// started.
bool WinWatchdogServer::Update()
{
    bool busy = false;
    // By index: a callback may start programs, which appends entries.
    for (int32_t i = 0; i < mProcesses.GetQuantity(); ++i) {
        WatchdogProcess* entry = mProcesses[i];
        if (entry->finished)
            continue;
        int exitCode = 0;
        // Asked before the last read: an ended child writes nothing more, so the drain below comes
        // after its final output.
        if (!entry->process->HasEnded(exitCode)) {
            ServeProcess(entry, false);
            busy = true;
            continue;
        }
        // What the child wrote just before it ended is still in the pipe.
        ServeProcess(entry, true);
        entry->finished = true;
        entry->exitCode = exitCode;
        entry->process->CloseInput();
        if (exitCode != 0 && mEndCallback != nullptr)
            mEndCallback(entry->program, "TODO", exitCode, entry->logFile, false);
    }
    // A child that ended in this round does not count as busy, so scheduled programs can start in
    // the same call that sees the last one end.
    if (busy || mScheduled.GetQuantity() == 0)
        return busy;

    // Each scheduled program starts once; the list is taken first, so programs
    // scheduled by the ones started here wait for the next quiet update.
    Array<WatchdogProcess*> scheduled(mScheduled);
    mScheduled.SetQuantity(0);
    for (WatchdogProcess* entry : scheduled) {
        const String argumentText = entry->arguments->GetCommandLine();
        if (StartProcess(entry->name, entry->program, argumentText, entry->logFile))
            busy = true;
        // StartProcess has made its own entry from the same values or reported the failure, so
        // this one is no longer needed.
        delete entry;
    }
    return busy;
}

} // namespace Ro3
