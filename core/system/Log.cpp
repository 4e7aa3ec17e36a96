/*
 * Formats log messages, builds finished lines from them and hands these to sinks, all under one
 * process-wide re-entrant lock. A message comes in through a free function or a category, is
 * dropped when its level is too high, and is turned into wide text. Deliver then finds the
 * category's sink on first need, and LogSink::WriteLine adds the time, run time and name.
 * Categories enter themselves in a shared list when they are built; a second list owns the sinks.
 * Lines written while there is no sink are dropped, so OpenLog or AddLogSink has to come first.
 */
#include "core/system/Log.h"

#include "core/containers/Array.h"
#include "core/system/FileLogSink.h"
#include "core/system/LogFormat.h"
#include "core/text/TextConversion.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace Ro3 {

namespace {
// The lock, the sink list and the clocks are never destroyed, so that lines
// written by destructors at exit still find them.
std::recursive_mutex& LogLock()
{
    // Built on first use, so category objects constructed before main can already take it,
    // whatever the order of initialisation between source files.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}
// Hands out the pointer itself by reference, because the constructor of a category creates the
// list and the destructor of the last one deletes it. Null means that no category exists.
Array<LogCategory*>*& Categories()
{
    static Array<LogCategory*>* categories = nullptr;
    return categories;
}
Array<LogSink*>& Sinks()
{
    static Array<LogSink*>* sinks = new Array<LogSink*>(0, 1);
    return *sinks;
}

void SystemWallClock(LogTime& now)
{
    timespec reading{};
    clock_gettime(CLOCK_REALTIME, &reading);
    tm utc{};
    gmtime_r(&reading.tv_sec, &utc);
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
    now.year = utc.tm_year + 1900;
    now.month = utc.tm_mon + 1;
    now.day = utc.tm_mday;
    now.hour = utc.tm_hour;
    now.minute = utc.tm_min;
    now.second = utc.tm_sec;
    // The division cuts off, so 999999999 ns gives 999 and the field never needs a fourth digit.
    now.millisecond = static_cast<int>(reading.tv_nsec / 1000000);
}

struct LogClock {
    LogWallClock wallClock = &SystemWallClock;
    // Slot 0 measures the time between consecutive lines.
    Timer* runTimer = new Timer;
    // Sum of the gaps between lines in seconds, shared by all sinks; WriteLine adds to it and
    // SetLogClock sets it back to 0.
    double runTime = 0.0;
};
LogClock& Clock()
{
    static LogClock* clock = new LogClock;
    return *clock;
}

// Formats in two passes: the first only measures, the second writes into a string of exactly that
// size, so no fixed buffer limits the length of a message.
std::string FormatNarrow(const char* format, va_list arguments)
{
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves the
    // original for the second pass or for FormatLogText.
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size < 0) {
        // The C library refuses the whole text when one wide argument has no
        // encoding in the locale; formatting one conversion at a time keeps the line.
        std::string text;
        if (FormatLogText(text, format, arguments))
            return text;
        return format;
    }
    // One character more than measured, because vsnprintf also writes a terminator; the resize
    // below cuts it off again.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(size));
    return text;
}

// The wide printf cannot tell a narrow argument it cannot decode from a buffer
// that is too small, so wide lines are always formatted one conversion at a time.
// A format that cannot be formatted is written as it stands rather than lost.
std::wstring FormatWide(const wchar_t* format, va_list arguments)
{
    std::wstring text;
    if (FormatLogText(text, format, arguments))
        return text;
    return format;
}

// Looks the sink up on the category's first line and keeps it in the category. If none is found
// the line is dropped and the next line tries again, so a category used before OpenLog starts to
// write once a sink exists.
void Deliver(LogCategory& category, int level, const std::wstring& text)
{
    if (category.sink == nullptr)
        category.sink = FindLogSink(category.sinkName.IsEmpty() ? nullptr : category.sinkName.GetText(),
                                    category.split, category.wide);
    if (category.sink != nullptr)
        category.sink->WriteLine(category, level, text);
}
} // namespace

// Only registers the category; the sink stays null until Deliver needs it, so a category can be
// built before any log is open.
LogCategory::LogCategory(const char* name, int level, const char* sinkName, bool debugOutput, bool timeStamp,
                         bool wide)
    : level(level), index(0), debugOutput(debugOutput), timeStamp(timeStamp), name(name), sinkName(sinkName),
      split(true), wide(wide), sink(nullptr)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    // The list is missing before the first category and again after the last one has deleted it.
    if (Categories() == nullptr)
        Categories() = new Array<LogCategory*>(0, 1);
    index = Categories()->GetQuantity();
    Categories()->Append(this);
}

LogCategory::~LogCategory()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    // Only this category leaves the list: the others stay listed, so that CloseLog
    // still clears the sinks they keep and lookups still find them.
    Array<LogCategory*>* categories = Categories();
    if (categories == nullptr)
        return;
    for (int32_t i = 0; i < categories->GetQuantity(); ++i)
        if ((*categories)[i] == this) {
            categories->RemoveAt(i);
            break;
        }
    // The null pointer tells a later constructor to start a new list, and tells lookups that there
    // is nothing to search.
    if (categories->GetQuantity() == 0) {
        delete categories;
        Categories() = nullptr;
    }
}

void LogCategory::Write(int messageLevel, const char* format, va_list arguments)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    // A category of level 1 passes levels 0 and 1 and drops 2 and 3 here, before any time is spent
    // on formatting.
    if (messageLevel > level || format == nullptr)
        return;
    const std::string text = FormatNarrow(format, arguments);
    // Texts hold either Latin-1 German letters or UTF-8; a byte that Latin-1 cannot
    // map shows the text is UTF-8.
    std::wstring wide;
    if (!Latin1ToWide(wide, text.c_str()))
        Utf8ToWide(wide, text.c_str());
    Deliver(*this, messageLevel, wide);
}

void LogCategory::WriteWide(int messageLevel, const wchar_t* format, va_list arguments)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (messageLevel > level || format == nullptr)
        return;
    // The text is wide already, so the Latin-1 or UTF-8 decision of Write does not arise here.
    Deliver(*this, messageLevel, FormatWide(format, arguments));
}

void LogSink::WriteLine(const LogCategory& category, int level, const std::wstring& text)
{
    // Deliver calls this with the lock already held, which works because the lock is recursive;
    // direct callers get the same protection.
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    // Stays set for the life of the sink; AnyErrorsLogged reads it.
    if (level == 0)
        errorsLogged = true;
    LogClock& clock = Clock();
    // Done for lines without a time stamp too, and the sum is common to all sinks, so a line in
    // one sink also advances the run time shown in another.
    clock.runTime += clock.runTimer->GetElapsed(0);

    std::wstring line;
    if (category.timeStamp) {
        LogTime now{};
        clock.wallClock(now);
        char prefix[160];
        // For 5 March 2024, 07:09:11.042 UTC at a run time of 12.3456 seconds this gives
        // "20240305070911042(12.346)|".
        const int length = std::snprintf(prefix, sizeof(prefix), "%04i%02i%02i%02i%02i%02i%03i(%3.3f)|", now.year,
                                         now.month, now.day, now.hour, now.minute, now.second, now.millisecond,
                                         clock.runTime);
        line.reserve(text.size() + 64);
        // snprintf returns the length it wanted, which can exceed the buffer, so the second bound
        // stops before the terminator. The characters are widened one by one.
        for (int i = 0; i < length && i < static_cast<int>(sizeof(prefix)) - 1; ++i)
            line.push_back(static_cast<wchar_t>(prefix[i]));
        // Compared by address, not by name. A line of the default category has nothing between the
        // two bars, as in "(12.346)||text".
        if (&category != &DefaultLogCategory()) {
            std::wstring categoryName;
            Latin1ToWide(categoryName, category.name.GetText());
            line += categoryName;
        }
        line.push_back(L'|');
        line += text;
    } else {
        line = text;
    }
    line += L"\r\n";

    // This is the sink's own flag, not the one of the category; a category's flag is only passed
    // on when Deliver looks for a sink.
    if (wide) {
        WriteWide(category.debugOutput, line.c_str());
    } else {
        // Every character that is not ASCII shows as '?', so no line is lost.
        std::string narrow;
        WideToAscii(narrow, line);
        Write(category.debugOutput, narrow.c_str());
    }
}

// Level 2 lets errors, warnings and info through; LogDebug shows only after the level has been
// raised, for instance by SetMinimumLogLevel(3).
LogCategory& DefaultLogCategory()
{
    // Never destroyed: lines logged during exit still have their category.
    static LogCategory* category = new LogCategory("default", 2, nullptr, true, true, true);
    return *category;
}

// Variable arguments cannot be passed on to another variadic function, so each logging function
// wraps its own in a va_list. The level check is left to the category.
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
// These variants write to the category given by the caller instead of the default one.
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
    // Write repeats this check; made here, it also skips setting up the arguments. The lock spans
    // both, so the level cannot be changed through SetMinimumLogLevel in between.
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
    // Makes sure the default category is in the list, so that it can be found even before the
    // first line is logged.
    DefaultLogCategory();
    if (Categories() == nullptr || name == nullptr)
        return nullptr;
    const String wanted(name);
    // With duplicate names the one registered first wins.
    for (LogCategory* category : *Categories())
        if (category->name == wanted)
            return category;
    return nullptr;
}

void SetMinimumLogLevel(int level)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    // Creates the default category if need be; built after the loop, it would miss the new
    // minimum.
    DefaultLogCategory();
    if (Categories() == nullptr)
        return;
    for (LogCategory* category : *Categories())
        if (category->level < level)
            category->level = level;
}

// Looks only at the sinks now in the list, so errors of sinks deleted by CloseLog no longer count.
bool AnyErrorsLogged()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    for (LogSink* sink : Sinks())
        if (sink->errorsLogged)
            return true;
    return false;
}

// Returns the default sink for a null name, an existing sink for a known name, and otherwise asks
// sink 0 to create one. Null comes back while the list is empty or when the creation fails.
LogSink* FindLogSink(const char* sinkName, bool split, bool wide)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    Array<LogSink*>& sinks = Sinks();
    if (sinks.GetQuantity() == 0)
        return nullptr;
    if (sinkName == nullptr)
        return sinks[0];
    const String wanted(sinkName);
    // Sink 0 is never compared by name: it is the default sink whatever it is called.
    for (int32_t i = 1; i < sinks.GetQuantity(); ++i)
        if (sinks[i]->name == wanted)
            return sinks[i];
    LogSink* created = sinks[0]->CreateSink(wanted, split, wide);
    // A failed creation is not remembered, so the next lookup of that name tries again.
    if (created != nullptr)
        sinks.Append(created);
    return created;
}

// The list takes ownership: CloseLog deletes the sink, so it must come from new and be added only
// once.
void AddLogSink(LogSink* sink)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (sink != nullptr)
        Sinks().Append(sink);
}

bool OpenLog(const char* fileName)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    FILE* file = OpenLogFile(fileName, true);
    if (file == nullptr)
        return false;
    AddLogSink(new FileLogSink(fileName, true, file));
    return true;
}

// The list object itself stays, so a log can be opened again afterwards.
void CloseLog()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    for (LogSink* sink : Sinks())
        delete sink;
    Sinks().SetQuantity(0);
    // Categories keep the sink they found; without this their next line would go to a deleted
    // object.
    if (Categories() != nullptr)
        for (LogCategory* category : *Categories())
            category->sink = nullptr;
}

void SetLogClock(LogWallClock wallClock, Timer::CounterSource counter, int64_t frequency)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    LogClock& clock = Clock();
    clock.wallClock = wallClock != nullptr ? wallClock : &SystemWallClock;
    // The lock keeps WriteLine on other threads from using the old timer while it is replaced.
    delete clock.runTimer;
    clock.runTimer = counter != nullptr ? new Timer(counter, frequency) : new Timer;
    clock.runTime = 0.0;
}

void GetLogTime(LogTime& now)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    Clock().wallClock(now);
}

} // namespace Ro3
