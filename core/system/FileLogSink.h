#pragma once
// The log sink of a log file: UTF-16LE text that begins with the byte-order mark
// FF FE, every line flushed at once so that a crash loses nothing.
#include "core/system/Log.h"

#include <cstdio>
#include <vector>

namespace Ro3 {

// Opens a log file for appending lines. Without split the file is created anew.
// With split the file keeps the two runs (each beginning at a line holding
// "Starting System") before the one about to start; older runs are appended to
// the dated file "yyyymmdd.log" (UTC) in the working folder. A file larger than
// 200 MiB is not read: the line "======= GAME LOG TOO LARGE =======" is appended
// and new lines follow it. Null when the file cannot be written.
FILE* OpenLogFile(const char* fileName, bool split);

class FileLogSink : public LogSink {
public:
    // Takes over the open file and closes it when deleted.
    FileLogSink(const String& name, bool wide, FILE* file);
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;

    // Opens another log file with OpenLogFile; null when it cannot be opened.
    LogSink* CreateSink(const String& name, bool split, bool wide) override;
    // Narrow text is taken as Latin-1 and stored as UTF-16 like the rest of the file.
    void Write(bool debugOutput, const char* text) override;
    // Code points above U+FFFF are stored as '?'.
    void WriteWide(bool debugOutput, const wchar_t* text) override;

private:
    void WriteBuffered(bool debugOutput);

    FILE* mFile;
    std::vector<unsigned char> mBytes;
};

} // namespace Ro3
