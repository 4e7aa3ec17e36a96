#pragma once
// printf-style formatting of log text, one conversion at a time, so that an
// argument the C library cannot convert in the current locale still shows: the
// library's own printf refuses the whole text then, and cannot tell that refusal
// from a buffer that is too small.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace Ro3 {

// No formatted log text grows beyond this many characters.
constexpr size_t kLongestLogText = size_t(1) << 24;

// Formats as vswprintf and vsnprintf do (flags, width, precision and '*', length
// modifiers, positional arguments "%n$"), with these differences: a narrow text
// argument (%s, %c) of a wide format that the locale cannot decode shows its bytes
// as Latin-1; a wide text argument (%ls, %lc) of a narrow format that the locale
// cannot encode is written as UTF-8. False, with the text empty, for a format that
// cannot be formatted: a '%' without a conversion at the end, positional and
// plain arguments mixed or a positional argument left out, or a text longer than
// kLongestLogText.
bool FormatLogText(std::wstring& text, const wchar_t* format, va_list arguments);
bool FormatLogText(std::string& text, const char* format, va_list arguments);

} // namespace Ro3
