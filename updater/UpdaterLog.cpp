/*
 * Appends stamped lines to one log file. UpdaterLogWide narrows its text and passes it to
 * UpdaterLog; the file name and the first-line flag are shared between threads under gLogLock.
 * SetUpdaterLogFile raises the flag again, so ContinueUpdaterLog has to come after it to keep a
 * file's earlier lines.
 */
#include "updater/UpdaterLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace Ro3 {

namespace {
std::mutex gLogLock;
std::string gLogFile = "updater.log";
bool gFirstLine = true;
} // namespace

String MakeTimeStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    char text[64];
    std::snprintf(text, sizeof(text), "%04i%02i%02i%02i%02i%02i%03i", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return String(text);
}

void UpdaterLog(const char* text)
{
    // Taken before the lock, so lines from two threads can stand slightly out of stamp order.
    const String stamp = MakeTimeStamp();
    std::lock_guard<std::mutex> hold(gLogLock);
    if (gFirstLine) {
        gFirstLine = false;
        if (FILE* file = std::fopen(gLogFile.c_str(), "wb"))
            std::fclose(file);
    }
    FILE* file = std::fopen(gLogFile.c_str(), "ab");
    if (file == nullptr)
        return;
    std::fprintf(file, "%s|%s\r\n", stamp.GetText(), text != nullptr ? text : "");
    std::fclose(file);
}

void UpdaterLogWide(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    // The cast to unsigned sends a negative wchar_t to "?" as well; 252 becomes byte 0xFC, 8364
    // becomes "?".
    for (const wchar_t c : text)
        narrow += static_cast<unsigned>(c) < 256 ? static_cast<char>(c) : '?';
    UpdaterLog(narrow.c_str());
}

void ContinueUpdaterLog()
{
    std::lock_guard<std::mutex> hold(gLogLock);
    gFirstLine = false;
}

void SetUpdaterLogFile(const char* path)
{
    std::lock_guard<std::mutex> hold(gLogLock);
    gLogFile = path != nullptr ? path : "updater.log";
    gFirstLine = true;
}

String GetUpdaterLogFile()
{
    std::lock_guard<std::mutex> hold(gLogLock);
    return String(gLogFile.c_str());
}

} // namespace Ro3
