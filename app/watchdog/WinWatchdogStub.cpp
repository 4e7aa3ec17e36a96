/*
 * Turns each watchdog operation into a blocking exchange of text lines with the host and runs the
 * host's own requests one at a time. Call writes a request and then pumps ReadInput until
 * HandleLine has queued an answer or the wait ends. Both directions share one input, so requests
 * that arrive during such a wait are set aside in mRequests until Poll. Answers carry no number
 * and are matched to calls by order alone, which is why calls that timed out are counted in
 * mLateAnswers.
 */
#include "app/watchdog/WinWatchdogStub.h"

#include "app/console/ConsoleCommand.h"
#include "app/watchdog/WatchdogLineCodec.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/process/Pipe.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <unistd.h>

namespace Ro3 {

namespace {
// A decimal integer as atoi reads it, saturating instead of overflowing.
int32_t DecimalValue(const String& text)
{
    const char* c = text.GetText();
    while (std::isspace(static_cast<unsigned char>(*c)))
        ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-')
        ++c;
    // Digits stop being added once the value has passed INT32_MAX, so the 64-bit sum cannot
    // overflow however long the text is. For "99999999999" it stops at 9999999999, which is then
    // returned as INT32_MAX. Text without digits gives 0.
    int64_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        if (value <= INT32_MAX)
            value = value * 10 + (*c - '0');
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

String StubDecimal(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return String(text);
}

// Takes pointers so that the strings are copied only once, into the list. They must not be null.
Array<String> List(std::initializer_list<const String*> items)
{
    Array<String> list(0, 1);
    for (const String* item : items)
        list.Append(*item);
    return list;
}
} // namespace

WinWatchdogStub::WinWatchdogStub() : WinWatchdogStub(STDIN_FILENO, STDOUT_FILENO)
{
    // Replaces the true set by the delegated constructor, which takes explicit descriptors as
    // proof of a host.
    mHosted = IsWatchedByParent();
    if (!mHosted)
        LogInfo("WinWatchdogStub: no host watches this program; the link stays silent");
}

WinWatchdogStub::WinWatchdogStub(int inputFd, int outputFd)
    : mDiscardingLine(false), mAnswers(0, 1), mRequests(0, 1), mTimeout(3000), mTimer(new Timer), mInput(inputFd),
      mOutput(outputFd), mLateAnswers(0), mHosted(true)
{
    // Without this, writing to a host that has ended would kill the process by signal instead of
    // failing the write.
    Pipe::IgnoreBrokenPipeSignal();
}

bool WinWatchdogStub::HasHostingParent()
{
    const char* value = std::getenv(kWatchdogLinkSetting);
    const long host = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    // An inherited setting that names an older ancestor does not match, nor does one whose host
    // has ended and left this process to another parent.
    return host > 0 && host == static_cast<long>(getppid());
}

// Gives a true result at most once per process: the setting is removed here, so later checks,
// including HasHostingParent, find no host.
bool WinWatchdogStub::IsWatchedByParent()
{
    const bool hosted = HasHostingParent();
    // The setting is for this process alone: a program it starts in turn is
    // nobody's watched child unless its own host says so.
    unsetenv(kWatchdogLinkSetting);
    return hosted;
}

WinWatchdogStub::~WinWatchdogStub() { delete mTimer; }

void WinWatchdogStub::WriteOut(const std::string& line)
{
    // Text that others wrote through the C streams must not land inside our line.
    if (mOutput == STDOUT_FILENO)
        std::fflush(stdout);
    // A host that is gone shows as end of input at the next read.
    Pipe::WriteAll(mOutput, line.data(), line.size());
}

// Reads no more than Peek reported, so that it does not block waiting for input. An unfinished
// line stays in mLineBuffer for the next call. False means that the input has ended or failed;
// lines completed before that are already queued.
bool WinWatchdogStub::ReadInput()
{
    int32_t available = 0;
    if (!Pipe::Peek(mInput, available))
        return false;
    char buffer[4096];
    while (available > 0) {
        const int32_t wanted = available < static_cast<int32_t>(sizeof(buffer)) ? available : sizeof(buffer);
        const int32_t got = Pipe::Read(mInput, buffer, wanted);
        if (got <= 0) {
            LogError("could not read from pipe");
            return false;
        }
        available -= got;
        for (int32_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\r')
                continue;
            if (c == '\n') {
                if (!mDiscardingLine)
                    HandleLine();
                mDiscardingLine = false;
                mLineBuffer.clear();
                continue;
            }
            if (mDiscardingLine)
                continue;
            // A line of exactly the maximum length is still accepted. One more byte drops the
            // whole line, and the rest is skipped up to its line break so that its tail is not
            // taken for a new line.
            if (static_cast<int32_t>(mLineBuffer.size()) >= kMaxWatchdogLineLength) {
                LogError("WinWatchdogStub: line longer than %d bytes dropped", kMaxWatchdogLineLength);
                mDiscardingLine = true;
                mLineBuffer.clear();
                continue;
            }
            mLineBuffer.push_back(c);
        }
    }
    return true;
}

void WinWatchdogStub::HandleLine()
{
    const String line(static_cast<int32_t>(mLineBuffer.size()), mLineBuffer.data());
    mLineBuffer.clear();
    if (line.IsEmpty()) {
        LogError("got empty line from server");
        return;
    }
    const String rest = line.MidFrom(1);
    if (line.GetText()[0] == '<') {
        // If call A timed out and call B is now waiting, the first answer to arrive belongs to A.
        // It is dropped here and the next one goes to B.
        if (mLateAnswers > 0) {
            --mLateAnswers;
            LogWarning("WinWatchdogStub: dropped late answer %s", rest.GetText());
            return;
        }
        mAnswers.Append(rest);
    } else if (line.GetText()[0] == '>') {
        mRequests.Append(rest);
    } else {
        LogError("got line with wrong format %s", line.GetText());
    }
}

// Returns the oldest queued answer without its leading "<", or an empty string when none came.
String WinWatchdogStub::WaitForAnswer()
{
    // Restarts the measurement, so that time spent before this wait does not count towards the
    // time-out.
    mTimer->GetElapsed(0);
    double waited = 0.0;
    while (mAnswers.GetQuantity() == 0) {
        if (!ReadInput()) {
            LogError("WinWatchdogStub: eof");
            break;
        }
        if (mAnswers.GetQuantity() > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waited += mTimer->GetElapsed(0);
        // The timer counts seconds and mTimeout milliseconds: with 3000, the wait ends once more
        // than 3.0 seconds have added up.
        if (mTimeout < waited * 1000.0) {
            LogError("WinWatchdogStub: timeout %d", static_cast<int>(waited * 1000.0));
            ++mLateAnswers;
            break;
        }
    }
    // Checked again because input can end just after the answer was read; that answer is still
    // delivered.
    if (mAnswers.GetQuantity() == 0)
        return String();
    String answer = mAnswers[0];
    mAnswers.RemoveAt(0);
    return answer;
}

// For example, "SetParameter" with "a" and "b" writes "<SetParameter;a;b". An answer line "<OK;5"
// leaves only "5" in results. The command itself is not escaped, so it must not contain ";" or a
// line break.
bool WinWatchdogStub::Call(const String& command, const Array<String>& arguments, Array<String>& results)
{
    // Nobody would answer: the request would only land on the terminal and
    // hold the program until the answer's time ran out.
    if (!mHosted)
        return false;
    std::string line = "<";
    line.append(command.GetText(), static_cast<size_t>(command.GetLength()));
    for (const String& argument : arguments) {
        const String escaped = EscapeLineField(argument);
        line += ';';
        line.append(escaped.GetText(), static_cast<size_t>(escaped.GetLength()));
    }
    line += '\n';
    WriteOut(line);

    // A field that fails to decode is used as far as it decoded.
    SplitLineFields(WaitForAnswer(), results);
    if (results.GetQuantity() == 0 || results[0] != "OK")
        return false;
    results.RemoveAt(0);
    return true;
}

void WinWatchdogStub::SetParameter(const String& name, const String& value)
{
    Array<String> results;
    Call("SetParameter", List({&name, &value}), results);
}

// An empty result can mean an empty value, a refused request or no answer at all.
String WinWatchdogStub::GetParameter(const String& name)
{
    Array<String> results;
    if (Call("GetParameter", List({&name}), results) && results.GetQuantity() > 0)
        return results[0];
    return String();
}

String WinWatchdogStub::GetParameters()
{
    Array<String> results;
    if (Call("GetParameters", Array<String>(), results) && results.GetQuantity() > 0)
        return results[0];
    return String();
}

bool WinWatchdogStub::Execute(const String& name, const String& program, const String& arguments,
                              const String& logFile)
{
    Array<String> results;
    return Call("Execute", List({&name, &program, &arguments, &logFile}), results);
}

void WinWatchdogStub::Schedule(const String& name, const String& program, const String& arguments,
                               const String& logFile)
{
    Array<String> results;
    Call("Schedule", List({&name, &program, &arguments, &logFile}), results);
}

// On false, finished and exitCode keep the values the caller gave them.
bool WinWatchdogStub::IsProcessFinished(const String& name, bool& finished, int32_t& exitCode)
{
    Array<String> results;
    if (!Call("IsProcessFinished", List({&name}), results) || results.GetQuantity() != 2)
        return false;
    finished = DecimalValue(results[0]) != 0;
    exitCode = DecimalValue(results[1]);
    return true;
}

void WinWatchdogStub::OpenHelpCMS(String text)
{
    Array<String> results;
    Call("OpenHelpCMS", text.IsEmpty() ? Array<String>() : List({&text}), results);
}

void WinWatchdogStub::LogToConsole(const std::wstring& text)
{
    const String utf8 = Utf8StringFromWide(text);
    Array<String> results;
    Call("LogToConsole", List({&utf8}), results);
}

int32_t WinWatchdogStub::SendRequest(const String& program, const String& command, const Array<String>& arguments)
{
    Array<String> list = List({&program, &command});
    for (const String& argument : arguments)
        list.Append(argument);
    Array<String> results;
    if (!Call("SendRequest", list, results) || results.GetQuantity() == 0)
        return -1;
    // The number is the second result if there are two or more, otherwise the first: both
    // "<OK;OK;7" and "<OK;7" give 7.
    return DecimalValue(results.GetQuantity() >= 2 ? results[1] : results[0]);
}

// False means that the call itself did not succeed. True with failed set means that the request
// was answered with something other than "OK". failed is not cleared on success, so the caller
// sets it to false beforehand; fields are appended to what the array already holds.
bool WinWatchdogStub::GetResponse(int32_t number, bool& failed, Array<String>& fields)
{
    const String text = StubDecimal(number);
    Array<String> results;
    if (!Call("GetResponse", List({&text}), results))
        return false;
    // Call has already removed the link's own "OK"; this one is the status of the request.
    // "<OK;OK;x" therefore yields the field "x", while "<OK;ERROR" sets failed.
    if (results.GetQuantity() == 0 || results[0] != "OK") {
        failed = true;
        return true;
    }
    for (int32_t i = 1; i < results.GetQuantity(); ++i)
        fields.Append(results[i]);
    return true;
}

void WinWatchdogStub::Poll()
{
    // Standard input is the terminal's then, not a host's requests.
    if (!mHosted)
        return;
    // The result is not needed: requests queued before the input ended are still run.
    ReadInput();
    if (mRequests.GetQuantity() == 0)
        return;
    // Copied and taken off the queue before it runs, because the command may use this link itself
    // and so add to mRequests. Further requests wait for later polls.
    const String request = mRequests[0];
    mRequests.RemoveAt(0);
    LogInfo("got request line %s", request.GetText());

    Array<String> fields;
    SplitLineFields(request, fields);
    Array<String> results;
    bool succeeded = false;
    String command;
    if (fields.GetQuantity() == 0) {
        results.Append("empty command");
    } else {
        command = fields[0];
        fields.RemoveAt(0);
        succeeded = ExecuteConsoleCommand(command, fields, results);
    }
    const String joined = JoinLineFields(results);
    if (!succeeded)
        LogError("command '%s' failed, '%s'", command.GetText(), joined.GetText());

    std::string line = succeeded ? ">OK" : ">ERROR";
    // Without results the answer is just ">OK" or ">ERROR", with no trailing ";" that would look
    // like an empty field.
    if (results.GetQuantity() > 0) {
        line += ';';
        line.append(joined.GetText(), static_cast<size_t>(joined.GetLength()));
    }
    line += '\n';
    WriteOut(line);
}

} // namespace Ro3
