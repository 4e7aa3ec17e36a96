/*
 * Turns a bad game exit into a report address whose last value is the compressed end of the game's
 * log. ReadCrashLogTail supplies the text, and CrashReportAddress joins everything before the log
 * value, including the result of CrashReportCheckValue. FitCrashLog needs the length of that front
 * part, so the address has to be built first; it then encodes and shortens the text until both fit
 * together. No state is kept between calls.
 */
#include "updater/CrashReport.h"

#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "updater/FileDigests.h"
#include "updater/OptionText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace Ro3 {

const char* const kCrashReportCheckWord = "slalomrun";

namespace {

// UTF-16LE bytes as UTF-8; a lone surrogate becomes "?".
std::string CrashLogUtf16ToUtf8(const std::vector<uint8_t>& bytes)
{
    // Each wchar_t takes a whole code point, so this relies on a 32-bit wchar_t, as on Linux. An
    // odd byte at the end is ignored.
    std::wstring wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = uint32_t(bytes[i + 2]) | uint32_t(bytes[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                // Example: the units D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
                // extra step of 2 skips the low half, which would otherwise be read again as a
                // lone surrogate.
                wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        wide.push_back(unit >= 0xD800 && unit < 0xE000 ? L'?' : static_cast<wchar_t>(unit));
    }
    std::string utf8;
    WideToUtf8(utf8, wide);
    return utf8;
}

} // namespace

String CrashReportCheckValue(int32_t exitCode, const String& installation)
{
    // The parts are joined without separators: exit code -1 and installation "ab" hash the text
    // "slalomrun-1ab".
    const std::string text = std::string(kCrashReportCheckWord) + std::to_string(exitCode) + installation.GetText();
    uint8_t digest[16];
    Md5Digest(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), digest);
    return BytesToHex(digest, 16);
}

String CrashReportAddress(const String& crashUrl, int32_t exitCode, const String& versionHash, const String& os,
                          const String& query, const String& checkValue)
{
    // crashUrl, query and checkValue go in as they are, so crashUrl must end where a parameter may
    // begin and a non-empty query must bring its own leading "&".
    String address = crashUrl + "exitcode=" + String(std::to_string(exitCode).c_str()) + "&versionhash=" +
                     UrlEncode(versionHash.IsEmpty() ? String("unknown") : versionHash);
    if (!os.IsEmpty())
        address += "&os=" + UrlEncode(os);
    return address + query + "&r=" + checkValue + "&log=";
}

String EncodeCrashLog(const std::string& text)
{
    // Base64 can contain "+", "/" and "=", which have their own meaning in a query, so URL
    // encoding comes last.
    const Array<uint8_t> blob =
        PackBlobBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return UrlEncode(Base64EncodeArray(blob));
}

bool ReadCrashLogTail(const String& path, bool wide, const std::string& system, std::string& text,
                      std::string& error)
{
    FILE* file = std::fopen(path.GetText(), "rb");
    if (file == nullptr) {
        char buffer[1024];
        const char* message = strerror_r(errno, buffer, sizeof(buffer));
        error.assign(message != nullptr ? message : "unknown error");
        if (error.size() > 1024)
            error.resize(1024);
        return false;
    }
    // The system text is counted first and the log gets the rest. If system alone fills the limit,
    // wanted is 0 and no log byte is read.
    const int64_t characters = kCrashReportLogLimit - static_cast<int64_t>(system.size());
    const int64_t wanted = characters > 0 ? (wide ? 2 * characters : characters) : 0;
    struct stat status {};
    const int64_t size = fstat(fileno(file), &status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
    const int64_t start = size > wanted ? size - wanted : 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(size - start));
    if (start > 0)
        std::fseek(file, static_cast<long>(start), SEEK_SET);
    // Fewer bytes than asked for may arrive, so the buffer shrinks to what was really read.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    if (wide) {
        text = CrashLogUtf16ToUtf8(bytes);
        // A byte-order mark at the file's start is no text of the log.
        if (start == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
    } else {
        text.assign(bytes.begin(), bytes.end());
    }
    // A tail that begins inside a line starts at the next one.
    if (start > 0) {
        // Whether the tail starts exactly at a line cannot be seen from here, so the first line
        // goes in either case. Without any line end the whole tail is dropped and only system
        // remains.
        const size_t lineEnd = text.find('\n');
        text.erase(0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
    }
    text += system;
    return true;
}

String FitCrashLog(std::string text, int32_t addressLength)
{
    const int64_t avail = kCrashReportAddressLimit - static_cast<int64_t>(addressLength);
    String fitting;
    bool made = false;
    while (!text.empty() && static_cast<int64_t>(text.size()) < kCrashReportLogLimit) {
        const String encoded = EncodeCrashLog(text);
        made = true;
        if (encoded.GetLength() <= avail)
            return encoded;
        const int64_t length = static_cast<int64_t>(text.size());
        // Assumes the encoding shrinks in proportion to the text. With 4000 bytes encoded to 3000
        // characters and 1500 available, cut is 4000 - 2000 = 2000, and the text up to the next
        // line end goes too. A negative avail puts cut beyond the end, which empties the text.
        const int64_t cut = length - avail * length / encoded.GetLength();
        const size_t lineEnd = text.find('\n', static_cast<size_t>(cut < 0 ? 0 : cut));
        if (lineEnd == std::string::npos) {
            LogInfo("ReportCrash() last line too long");
            // Dropping at least one byte here makes each round shorter, so the loop ends.
            text.erase(0, static_cast<size_t>(std::min<int64_t>(cut + 1, length)));
        } else {
            text.erase(0, lineEnd + 1);
        }
    }
    // An address longer than its limit would be cut by browsers and servers:
    // a tail that never fitted is left out.
    return made ? fitting : String("error");
}

} // namespace Ro3
