#pragma once
// The crash-report page's address for a watched game that ended badly: the
// exit code, the version hash, the operating system, the options, a check
// value and the compressed tail of the game's log, all URL-encoded, the whole
// address at most 2048 characters long.
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

// Addresses are kept below this length; the log's tail takes what is left.
constexpr int32_t kCrashReportAddressLimit = 2048;
// The log text (tail and system description) is at most this long.
constexpr int32_t kCrashReportLogLimit = 16384;
// The word the check value begins with; the report receiver knows it too.
extern const char* const kCrashReportCheckWord;

// 32 lower-case hex digits of MD5 over the check word, the exit code in
// decimal and the installation id (may be empty).
String CrashReportCheckValue(int32_t exitCode, const String& installation);

// crashUrl "exitcode=" code "&versionhash=" hash ("unknown" when empty)
// ["&os=" os] query "&r=" check "&log=", every value URL-encoded (query is
// already a query text).
String CrashReportAddress(const String& crashUrl, int32_t exitCode, const String& versionHash, const String& os,
                          const String& query, const String& checkValue);

// UrlEncode(Base64Encode(PackBlob(text))).
String EncodeCrashLog(const std::string& text);

// The last part of the log file (UTF-16LE when wide, then made UTF-8), at
// most kCrashReportLogLimit characters together with system, starting at a
// line's beginning unless the file was read from its start, system appended.
// False (error set to the system's text) when the file does not open.
bool ReadCrashLogTail(const String& path, bool wide, const std::string& system, std::string& text,
                      std::string& error);

// The encoded tail that fits behind an address of addressLength characters:
// whole lines are dropped from the front until the encoding fits. "error"
// when the text is empty or too long to try; empty when no line fits.
String FitCrashLog(std::string text, int32_t addressLength);

} // namespace Ro3
