#pragma once
// Text conversions between byte strings, UTF-8 and wide text, number formatting,
// tokenizers for configuration and server texts, and the shape checks of e-mail
// addresses and birth dates. Wide text holds one UTF-16 code unit per character:
// wchar_t is wider here, but code points above U+FFFF are never produced.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

// Where the conversions report work they had to cut short (the log installs
// itself at start-up; without a sink they stay silent).
using TextWarningSink = void (*)(const char* message);
void SetTextWarningSink(TextWarningSink sink);

// Every converter returns true when no character had to be replaced by '?'. A wide
// character above U+FFFF cannot be one code unit, so it is replaced like a surrogate.
bool WideToAscii(std::string& out, const std::wstring& wide);
bool WideToUtf8(std::string& out, const std::wstring& wide);
bool WideToUtf8String(String& out, const std::wstring& wide);
bool WideToAsciiString(String& out, const std::wstring& wide);
String Utf8StringFromWide(const std::wstring& wide);
// Unlike Utf8StringFromWide, keeps the text with each character UTF-8 cannot hold as '?'.
std::string Utf8FromWide(const std::wstring& wide);
bool Utf8ToWide(std::wstring& out, const char* bytes);
std::wstring WideFromUtf8(const char* bytes);
bool Latin1ToWide(std::wstring& out, const char* bytes);
// The text with each byte Latin1ToWide replaces as '?'; null gives an empty text.
std::wstring WideFromLatin1(const char* bytes);
std::wstring WideFromLatin1(const String& text);
bool WideToLower(std::wstring& out, const std::wstring& wide);
bool IsAscii(const char* bytes);

void IntToStringPadded(String& out, int32_t value, int32_t width);
void FloatToString(String& out, float value);
void StringFormat(String& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The printf-formatted text, sized exactly.
String FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AppendFormatted(Array<char*>& texts, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Frees every text made by AppendFormatted, then the array's buffer.
void DeleteStrings(Array<char*>& texts);
String JoinStrings(const Array<char*>& texts);

// Replaces the first occurrence of find, again and again, each search from the
// beginning, until none is left; returns the number of replacements. So "aabb"
// with "ab" replaced by "" gives "" (2). A replacement that contains find would
// never end: then each search resumes after the inserted replacement. One that
// forms find again with its neighbours stops after as many replacements as the
// text had characters plus one, reported once through the warning sink.
int32_t WideReplaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement);
int32_t WideReplaceAllLatin1(std::wstring& text, const String& find, const String& replacement);
void ApplyReplacementTable(const String& in, String& out);
void UrlUnescape(String& out, const String& in);
void TrimBlanks(String& out, const String& in);

void Tokenize(Array<String>& out, const String& text, char separator, bool skipRepeated, char quote);
void TokenizeWide(Array<std::wstring>& out, const std::wstring& text, wchar_t separator, bool skipRepeated,
                  wchar_t quote);

bool IsValidEmail(const std::wstring& text);

// A calendar date as the local clock shows it (month and day count from 1).
struct LocalDate {
    int32_t year;
    int32_t month;
    int32_t day;
};
LocalDate TodayLocalDate();

// The checks of a date of birth against today's local date; the form with `today`
// lets callers and tests fix the day.
bool IsValidBirthDate(const String& year, const String& month, const String& day, int32_t minimumAge);
bool IsValidBirthDate(const String& year, const String& month, const String& day, int32_t minimumAge,
                      const LocalDate& today);
bool IsValidBirthDate(const std::wstring& year, const std::wstring& month, const std::wstring& day,
                      int32_t minimumAge);

} // namespace Ro3
