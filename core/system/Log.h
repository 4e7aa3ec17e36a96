#pragma once
// Diagnostics of both programs: named categories with a level (0 error, 1 warning,
// 2 info, 3 debug) write into sinks; a message is written when its level is not
// above its category's level. Sink 0 is the default sink (the program's log file).
// One re-entrant lock serialises every write, level checks included.
#include "core/system/Timer.h"
#include "core/text/String.h"

#include <cstdarg>
#include <string>

namespace Ro3 {

class LogSink;

class LogCategory {
public:
    // Appends the category to the category list; its index is its position there.
    LogCategory(const char* name, int level, const char* sinkName, bool debugOutput, bool timeStamp, bool wide);
    // Takes only this category out of the list; the others keep their indexes.
    ~LogCategory();

    // A format that cannot be formatted is written as it stands; an argument the
    // locale cannot convert still shows (see FormatLogText in core/system/LogFormat.h).
    void Write(int level, const char* format, va_list arguments);
    void WriteWide(int level, const wchar_t* format, va_list arguments);

    int level;
    int index;
    bool debugOutput;
    bool timeStamp;
    String name;
    String sinkName;
    bool split;
    bool wide;
    LogSink* sink;
};

class LogSink {
public:
    LogSink(const String& name, bool wide) : name(name), wide(wide), errorsLogged(false) {}
    virtual ~LogSink() = default;
    virtual LogSink* CreateSink(const String& name, bool split, bool wide) = 0;
    virtual void Write(bool debugOutput, const char* text) = 0;
    virtual void WriteWide(bool debugOutput, const wchar_t* text) = 0;

    // Builds the line and hands it to WriteWide, or to Write as ASCII for a narrow sink.
    // With time stamps: "%04i%02i%02i%02i%02i%02i%03i(%3.3f)|%s|%s\r\n" of the UTC date
    // and time, the run time in seconds, the category name (empty for "default") and
    // the text; without: "%s\r\n" of the text.
    void WriteLine(const LogCategory& category, int level, const std::wstring& text);

    String name;
    bool wide;
    bool errorsLogged;
};

enum LogLevel { LOG_ERROR = 0, LOG_WARNING = 1, LOG_INFO = 2, LOG_DEBUG = 3 };

// The category of the unnamed logging operations.
LogCategory& DefaultLogCategory();

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogErrorW(const wchar_t* format, ...);
void LogWarningW(const wchar_t* format, ...);
void LogInfoW(const wchar_t* format, ...);
void LogDebugW(const wchar_t* format, ...);
void LogErrorTo(LogCategory& category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogWarningTo(LogCategory& category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogInfoTo(LogCategory& category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogDebugTo(LogCategory& category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogErrorToW(LogCategory& category, const wchar_t* format, ...);
void LogInfoToW(LogCategory& category, const wchar_t* format, ...);
void LogDebugToW(LogCategory& category, const wchar_t* format, ...);
void LogAtLevel(LogCategory& category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

LogCategory* FindLogCategory(const char* name);
// Raises every category below the level to it; lowers none.
void SetMinimumLogLevel(int level);
bool AnyErrorsLogged();
LogSink* FindLogSink(const char* sinkName, bool split, bool wide);
// Appends a sink to the sink list (the first one added becomes the default sink).
void AddLogSink(LogSink* sink);
// Opens the log file (see OpenLogFile) and appends a wide FileLogSink for it, which
// becomes the default sink when it is the first; false when no file could be opened.
bool OpenLog(const char* fileName);
// Deletes every sink; later messages are dropped.
void CloseLog();

// A UTC wall-clock reading of the log.
struct LogTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
};
using LogWallClock = void (*)(LogTime& now);
// Replaces the log's clocks: the UTC wall time of lines and of the dated file's
// name, and the counter behind the run time (frequency in counts per second).
// Nulls restore the system's clocks. The run time starts again at 0 either way.
void SetLogClock(LogWallClock wallClock, Timer::CounterSource counter, int64_t frequency);
// The current UTC time from the log's wall clock.
void GetLogTime(LogTime& now);

} // namespace Ro3
