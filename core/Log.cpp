// Plain log seam: categories, levels and sinks work; lines carry no time stamp
// and no log file is opened yet.
#include "core/Log.h"

#include "core/Array.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace Ro3 {

namespace {
// Recursive because a thread holding it can lock again: LogAtLevel calls Write, which takes it
// too, and sinks run with it held, so a sink may log in turn.
std::recursive_mutex& LogLock()
{
    static std::recursive_mutex lock;
    return lock;
}
// Returns a reference to the pointer, so the first category constructed can create the list and a
// destructor can clear it. Being function-local, it is ready for categories constructed during
// static initialisation.
Array<LogCategory*>*& Categories()
{
    static Array<LogCategory*>* categories = nullptr;
    return categories;
}
Array<LogSink*>& Sinks()
{
    static Array<LogSink*> sinks(0, 1);
    return sinks;
}

// Maps each byte to the character of the same value. Reading through unsigned char keeps bytes
// from 0x80 up positive: 0xE9 becomes U+00E9 instead of a sign-extended value.
std::wstring Widen(const char* text)
{
    std::wstring wide;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte; ++byte)
        wide.push_back(static_cast<wchar_t>(*byte));
    return wide;
}

// Formats twice: the first pass only measures, the second fills a buffer of that size plus the
// terminator, which is then cut off. Measuring consumes its argument list, hence the copy. A
// formatting error gives an empty string.
std::string FormatNarrow(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size < 0)
        return std::string();
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(size));
    return text;
}

// vswprintf reports a short buffer only as a negative result, without the length needed, so the
// buffer doubles from 256 until the text fits; 300 characters fit at 512. A formatting error is
// negative as well, so the loop gives up after a try with 1 << 25 characters and returns an empty
// string.
std::wstring FormatWide(const wchar_t* format, va_list arguments)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, arguments);
        int size = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (size >= 0)
            return std::wstring(buffer.data(), static_cast<size_t>(size));
        if (buffer.size() > (1u << 24))
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

// Runs with the lock held by Write or WriteWide. The sink is looked up on first use and cached in
// the category; while none is found the message is dropped and the next one tries again, so sinks
// may be added after categories exist.
void Deliver(LogCategory& category, int level, const std::wstring& text)
{
    if (category.sink == nullptr)
        category.sink = FindLogSink(category.sinkName.IsEmpty() ? nullptr : category.sinkName.GetText(),
                                    category.split, category.wide);
    if (category.sink != nullptr)
        category.sink->WriteLine(category, level, text);
}
} // namespace

LogCategory::LogCategory(const char* name, int level, const char* sinkName, bool debugOutput, bool timeStamp,
                         bool wide)
    : level(level), index(0), debugOutput(debugOutput), timeStamp(timeStamp), name(name), sinkName(sinkName),
      split(true), wide(wide), sink(nullptr)
{
    if (Categories() == nullptr)
        Categories() = new Array<LogCategory*>(0, 1);
    index = Categories()->GetQuantity();
    Categories()->Append(this);
}

LogCategory::~LogCategory()
{
    // Destroying any category at exit discards the whole list.
    delete Categories();
    Categories() = nullptr;
}

// Lower numbers are more severe: a message passes when its number is at most the category's level.
// The test comes before formatting, so suppressed messages cost little.
void LogCategory::Write(int messageLevel, const char* format, va_list arguments)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (messageLevel > level || format == nullptr)
        return;
    Deliver(*this, messageLevel, Widen(FormatNarrow(format, arguments).c_str()));
}

void LogCategory::WriteWide(int messageLevel, const wchar_t* format, va_list arguments)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (messageLevel > level || format == nullptr)
        return;
    Deliver(*this, messageLevel, FormatWide(format, arguments));
}

void LogSink::WriteLine(const LogCategory& category, int level, const std::wstring& text)
{
    // Level 0 is an error. The flag set here is what AnyErrorsLogged reads, so an error that
    // reached no sink is not counted.
    if (level == 0)
        errorsLogged = true;
    std::wstring line = text + L"\r\n";
    if (wide) {
        WriteWide(category.debugOutput, line.c_str());
    } else {
        std::string narrow;
        // Narrow sinks get ASCII only; a character such as U+00E9 becomes one question mark.
        for (wchar_t c : line)
            narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        Write(category.debugOutput, narrow.c_str());
    }
}

LogCategory& DefaultLogCategory()
{
    // Built on the first call, which also registers it. Level 2 lets errors, warnings and
    // information through and holds back debug messages (3).
    static LogCategory category("default", 2, nullptr, true, true, true);
    return category;
}

// A variadic function cannot pass its unnamed arguments straight on, so each generated function
// turns them into a va_list and hands that to Write or WriteWide. The level is fixed per function.
#define RO3_LOG_NARROW(function, level)                                                                    \
    void function(const char* format, ...)                                                                 \
    {                                                                                                      \
        va_list arguments;                                                                                 \
        va_start(arguments, format);                                                                       \
        DefaultLogCategory().Write(level, format, arguments);                                              \
        va_end(arguments);                                                                                 \
    }
#define RO3_LOG_WIDE(function, level)                                                                      \
    void function(const wchar_t* format, ...)                                                              \
    {                                                                                                      \
        va_list arguments;                                                                                 \
        va_start(arguments, format);                                                                       \
        DefaultLogCategory().WriteWide(level, format, arguments);                                          \
        va_end(arguments);                                                                                 \
    }
#define RO3_LOG_NARROW_TO(function, level)                                                                 \
    void function(LogCategory& category, const char* format, ...)                                          \
    {                                                                                                      \
        va_list arguments;                                                                                 \
        va_start(arguments, format);                                                                       \
        category.Write(level, format, arguments);                                                          \
        va_end(arguments);                                                                                 \
    }
#define RO3_LOG_WIDE_TO(function, level)                                                                   \
    void function(LogCategory& category, const wchar_t* format, ...)                                       \
    {                                                                                                      \
        va_list arguments;                                                                                 \
        va_start(arguments, format);                                                                       \
        category.WriteWide(level, format, arguments);                                                      \
        va_end(arguments);                                                                                 \
    }

RO3_LOG_NARROW(LogError, 0)
RO3_LOG_NARROW(LogWarning, 1)
RO3_LOG_NARROW(LogInfo, 2)
RO3_LOG_NARROW(LogDebug, 3)
RO3_LOG_WIDE(LogErrorW, 0)
RO3_LOG_WIDE(LogWarningW, 1)
RO3_LOG_WIDE(LogInfoW, 2)
RO3_LOG_WIDE(LogDebugW, 3)
RO3_LOG_NARROW_TO(LogErrorTo, 0)
RO3_LOG_NARROW_TO(LogWarningTo, 1)
RO3_LOG_NARROW_TO(LogInfoTo, 2)
RO3_LOG_NARROW_TO(LogDebugTo, 3)
RO3_LOG_WIDE_TO(LogErrorToW, 0)
RO3_LOG_WIDE_TO(LogInfoToW, 2)
RO3_LOG_WIDE_TO(LogDebugToW, 3)

void LogAtLevel(LogCategory& category, int level, const char* format, ...)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (level > category.level)
        return;
    va_list arguments;
    va_start(arguments, format);
    category.Write(level, format, arguments);
    va_end(arguments);
}

LogCategory* FindLogCategory(const char* name)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    DefaultLogCategory();
    if (Categories() == nullptr || name == nullptr)
        return nullptr;
    const String wanted(name);
    for (LogCategory* category : *Categories())
        if (category->name == wanted)
            return category;
    return nullptr;
}

// Only raises levels: with 3, a category at 2 moves to 3 and one at 4 keeps its level. Categories
// constructed later are not affected.
void SetMinimumLogLevel(int level)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    DefaultLogCategory();
    if (Categories() == nullptr)
        return;
    for (LogCategory* category : *Categories())
        if (category->level < level)
            category->level = level;
}

bool AnyErrorsLogged()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    for (LogSink* sink : Sinks())
        if (sink->errorsLogged)
            return true;
    return false;
}

// The first sink added serves as the default, returned for a null name, and as the factory for
// named sinks. The name search therefore starts at index 1, and a sink created on a miss joins the
// list, where later requests look for it. Takes no lock itself; Deliver calls it with the lock
// held.
LogSink* FindLogSink(const char* sinkName, bool split, bool wide)
{
    Array<LogSink*>& sinks = Sinks();
    if (sinks.GetQuantity() == 0)
        return nullptr;
    if (sinkName == nullptr)
        return sinks[0];
    const String wanted(sinkName);
    for (int32_t i = 1; i < sinks.GetQuantity(); ++i)
        if (sinks[i]->name == wanted)
            return sinks[i];
    LogSink* created = sinks[0]->CreateSink(wanted, split, wide);
    if (created != nullptr)
        sinks.Append(created);
    return created;
}

// Hands ownership over: CloseLog deletes the sink.
void AddLogSink(LogSink* sink)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (sink != nullptr)
        Sinks().Append(sink);
}

bool OpenLog(const char* /*fileName*/) { return false; }

void CloseLog()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    for (LogSink* sink : Sinks())
        delete sink;
    Sinks().SetQuantity(0);
    // Categories cache their sink, so the pointers to the deleted sinks must be cleared; the next
    // message then looks one up afresh.
    if (Categories() != nullptr)
        for (LogCategory* category : *Categories())
            category->sink = nullptr;
}

} // namespace Ro3
