/*
 * Gives the updater small helpers that convert numbers and UTF-8 text, cut separated lists into
 * fields, join command lines and create folders. They keep no state between calls, so they need no
 * order; CreateFoldersForPath alone changes the disk.
 */
#include "updater/UpdaterUtilities.h"

#include "app/startup/CommandLineOptions.h"
#include "core/text/TextConversion.h"
#include "updater/UpdaterWindow.h"

#include <cerrno>
#include <sys/stat.h>

namespace Ro3 {

String IntToText(int32_t value) { return FormatString("%d", value); }

std::wstring IntToWide(int32_t value) { return std::to_wstring(value); }

std::wstring ToWide(const char* text)
{
    std::wstring wide;
    Utf8ToWide(wide, text);
    return wide;
}

// An empty text becomes "/", the root folder; a closing backslash counts as a slash.
void EnsureTrailingSlash(String& text)
{
    if (text.IsEmpty()) {
        text = "/";
        return;
    }
    const char last = text.GetText()[text.GetLength() - 1];
    if (last != '/' && last != '\\')
        text += "/";
}

// For "a,,c", index 1 gives an empty string, 2 gives "c", and 3 is past the end and gives an empty
// string too, so a caller cannot tell a missing field from an empty one.
String GetField(const String& text, int32_t index, char separator)
{
    if (index < 0)
        return String();
    int32_t start = 0;
    for (int32_t field = 0; field < index; ++field) {
        const int32_t next = text.Find(separator, start);
        if (next < 0)
            return String();
        start = next + 1;
    }
    const int32_t end = text.Find(separator, start);
    return end < 0 ? text.MidFrom(start) : String(end - start, text.GetText() + start);
}

String GetCommaField(const String& list, int32_t index) { return GetField(list, index, ','); }

// Puts one space before each option, whatever whitespace stood between them. Quotes come off while
// reading and go back only around a token holding a space: prefix p with the options -a "b c" "d"
// gives p -a "b c" d. A quote left open runs to the end of the text.
String BuildCommandLine(const String& prefix, const String& optionText)
{
    std::string line(prefix.GetText(), static_cast<size_t>(prefix.GetLength()));
    const char* text = optionText.GetText();
    const int32_t length = optionText.GetLength();
    int32_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        std::string token;
        if (c == '"') {
            int32_t end = i + 1;
            while (end < length && text[end] != '"')
                ++end;
            token.assign(text + i + 1, static_cast<size_t>(end - i - 1));
            i = end < length ? end + 1 : end;
        } else {
            int32_t end = i;
            while (end < length && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
                ++end;
            token.assign(text + i, static_cast<size_t>(end - i));
            i = end;
        }
        line += ' ';
        if (token.find(' ') != std::string::npos)
            line += '"' + token + '"';
        else
            line += token;
    }
    return String(static_cast<int32_t>(line.size()), line.data());
}

String BuildCommandLine(const String& prefix, const CommandLineOptions& options)
{
    return BuildCommandLine(prefix, options.GetCommandLine());
}

// Creates the folder before each slash, parents first, since mkdir makes one level at a time:
// "a/b/c.txt" gives "a" and "a/b". What follows the last slash is not created.
bool CreateFoldersForPath(const String& path)
{
    bool created = true;
    for (int32_t slash = path.Find('/'); slash >= 0; slash = path.Find('/', slash + 1)) {
        if (slash == 0 || slash > 259)
            continue;
        const String folder(slash, path.GetText());
        // A name that already exists counts as success. Another error is shown and the loop goes
        // on, but the result stays false.
        if (mkdir(folder.GetText(), 0755) != 0 && errno != EEXIST) {
            ShowUpdaterLastError(L"CreateDirectory " + ToWide(folder.GetText()));
            created = false;
        }
    }
    return created;
}

} // namespace Ro3
