#pragma once
// The updater's own plain log, "updater.log" in the current folder: one line
// per call, "<UTC time stamp>|<text>\r\n", the file opened and closed for every
// line so that a line is on disk when the call returns. The first line of a run
// empties the file, so it holds only the latest run; a run that goes on in a
// renewed updater is one run and keeps its earlier lines.
#include "core/text/String.h"

#include <string>

namespace Ro3 {

// Lines from the main thread and the window thread may come at once: each line
// is written whole under one lock. A file that cannot be opened drops the line.
void UpdaterLog(const char* text);
inline void UpdaterLog(const String& text) { UpdaterLog(text.GetText()); }
// Each character below 256 becomes that byte, any other "?".
void UpdaterLogWide(const std::wstring& text);

// This process goes on with a run that an earlier updater process began (it
// renews the updater or was started by the renewal): its first line appends.
void ContinueUpdaterLog();

// Moves the log to another file; the next line empties it as a run's first does.
void SetUpdaterLogFile(const char* path);
String GetUpdaterLogFile();

// The current UTC time as "%04i%02i%02i%02i%02i%02i%03i" (year, month, day,
// hour, minute, second, millisecond).
String MakeTimeStamp();

} // namespace Ro3
