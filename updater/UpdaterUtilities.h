#pragma once
// Small text and path helpers that the updater's steps share.
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class CommandLineOptions;

// Decimal text of a number.
String IntToText(int32_t value);
std::wstring IntToWide(int32_t value);
// UTF-8 decoded into wide text; an invalid sequence becomes "?".
std::wstring ToWide(const char* text);

// Appends "/" unless the text already ends with "/" or "\"; an empty text
// becomes "/".
void EnsureTrailingSlash(String& text);

// Field n (from 0) of the text split at the separator; empty when there are
// fewer fields.
String GetField(const String& text, int32_t index, char separator);
String GetCommaField(const String& list, int32_t index);

// The prefix, then " " and each token of the options' text, the token in
// double quotes when it holds a blank. Tokens are separated by blanks, tabs,
// carriage returns and line feeds; a token that begins with a double quote
// runs to the closing one, which is not part of it.
String BuildCommandLine(const String& prefix, const CommandLineOptions& options);
String BuildCommandLine(const String& prefix, const String& optionText);

// Creates every folder named before a "/" of the path (at most 259 characters
// each). A folder that cannot be made for another reason than that it exists
// is reported through the window's last-error message; false then.
bool CreateFoldersForPath(const String& path);

} // namespace Ro3
