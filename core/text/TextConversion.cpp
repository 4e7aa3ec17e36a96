#include "core/text/TextConversion.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <locale.h>
#include <string>
#include <wctype.h>

namespace Ro3 {

namespace {
constexpr wchar_t kReplacement = L'?';

bool IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

TextWarningSink gTextWarningSink = nullptr;

void ReportTextWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ReportTextWarning(const char* format, ...)
{
    if (gTextWarningSink == nullptr)
        return;
    char message[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    gTextWarningSink(message);
}

// Character classes and case mapping come from a Unicode locale object of their
// own, so that they do not change with whatever locale the process has set.
locale_t UnicodeLocale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made != static_cast<locale_t>(nullptr) ? made : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return locale;
}

// Wide text holds one 16-bit code unit per character; anything beyond is no character.
bool IsCodeUnit(wchar_t character) { return static_cast<uint32_t>(character) <= 0xFFFF; }

bool IsWideAlnum(wchar_t character)
{
    return IsCodeUnit(character) && iswalnum_l(static_cast<wint_t>(character), UnicodeLocale()) != 0;
}

bool IsWideAlpha(wchar_t character)
{
    return IsCodeUnit(character) && iswalpha_l(static_cast<wint_t>(character), UnicodeLocale()) != 0;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

String MakeString(const std::string& bytes) { return String(static_cast<int32_t>(bytes.size()), bytes.data()); }

// Decimal number at the start of the text: leading blanks and a sign allowed,
// parsing stops at the first byte that does not fit, no number gives 0.
int64_t LenientDecimal(const char* text)
{
    return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

std::string FormatArguments(const char* format, va_list arguments)
{
    if (format == nullptr)
        return std::string();
    va_list copy;
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return std::string();
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(size));
    return text;
}
} // namespace

void SetTextWarningSink(TextWarningSink sink) { gTextWarningSink = sink; }

bool WideToAscii(std::string& out, const std::wstring& wide)
{
    out.clear();
    out.reserve(wide.size());
    bool exact = true;
    for (wchar_t character : wide) {
        const uint32_t unit = static_cast<uint32_t>(character);
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else {
            out.push_back('?');
            exact = false;
        }
    }
    return exact;
}

bool WideToUtf8(std::string& out, const std::wstring& wide)
{
    out.clear();
    out.reserve(wide.size());
    bool exact = true;
    for (wchar_t character : wide) {
        const uint32_t unit = static_cast<uint32_t>(character);
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else if (unit > 0xFFFF || IsSurrogate(unit)) {
            out.push_back('?');
            exact = false;
        } else {
            out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return exact;
}

bool WideToUtf8String(String& out, const std::wstring& wide)
{
    std::string bytes;
    if (!WideToUtf8(bytes, wide))
        return false;
    out = MakeString(bytes);
    return true;
}

bool WideToAsciiString(String& out, const std::wstring& wide)
{
    std::string bytes;
    if (!WideToAscii(bytes, wide))
        return false;
    out = MakeString(bytes);
    return true;
}

String Utf8StringFromWide(const std::wstring& wide)
{
    String result;
    WideToUtf8String(result, wide);
    return result;
}

std::string Utf8FromWide(const std::wstring& wide)
{
    std::string bytes;
    WideToUtf8(bytes, wide);
    return bytes;
}

bool Utf8ToWide(std::wstring& out, const char* bytes)
{
    out.clear();
    if (bytes == nullptr)
        return true;
    bool exact = true;
    uint32_t value = 0;
    uint32_t smallest = 0; // the least value the current sequence's length may carry
    int pending = 0;       // continuation bytes still expected by the current sequence
    for (const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes); *cursor != 0; ++cursor) {
        const unsigned char byte = *cursor;
        if (pending > 0) {
            if ((byte & 0xC0) != 0x80) {
                // The sequence is broken: one '?' for it, and the byte that broke it is dropped too.
                out.push_back(kReplacement);
                exact = false;
                pending = 0;
                continue;
            }
            value = (value << 6) | (byte & 0x3F);
            if (--pending == 0) {
                // Overlong forms ("C0 80" for a zero) and surrogates are invalid
                // like any broken sequence: a zero hidden in text would defeat
                // every check after it.
                if (value < smallest || value > 0xFFFF || IsSurrogate(value)) {
                    out.push_back(kReplacement);
                    exact = false;
                } else {
                    out.push_back(static_cast<wchar_t>(value));
                }
            }
            continue;
        }
        if (byte < 0x80) {
            out.push_back(static_cast<wchar_t>(byte));
        } else if ((byte & 0xE0) == 0xC0) {
            value = byte & 0x1F;
            smallest = 0x80;
            pending = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            value = byte & 0x0F;
            smallest = 0x800;
            pending = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            value = byte & 0x07;
            smallest = 0x10000;
            pending = 3;
        } else {
            out.push_back(kReplacement);
            exact = false;
        }
    }
    // A sequence cut off by the end of the text is dropped silently.
    return exact;
}

std::wstring WideFromUtf8(const char* bytes)
{
    std::wstring wide;
    if (!Utf8ToWide(wide, bytes))
        wide.clear();
    return wide;
}

bool Latin1ToWide(std::wstring& out, const char* bytes)
{
    out.clear();
    if (bytes == nullptr)
        return true;
    bool exact = true;
    for (const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes); *cursor != 0; ++cursor) {
        const unsigned char byte = *cursor;
        switch (byte) {
        case 0xC4: case 0xD6: case 0xDC: case 0xDF: case 0xE4: case 0xF6: case 0xFC:
            out.push_back(static_cast<wchar_t>(byte));
            break;
        default:
            if (byte < 0x80) {
                out.push_back(static_cast<wchar_t>(byte));
            } else {
                out.push_back(kReplacement);
                exact = false;
            }
        }
    }
    return exact;
}

std::wstring WideFromLatin1(const char* bytes)
{
    std::wstring wide;
    Latin1ToWide(wide, bytes);
    return wide;
}

std::wstring WideFromLatin1(const String& text) { return WideFromLatin1(text.GetText()); }

bool WideToLower(std::wstring& out, const std::wstring& wide)
{
    std::wstring lowered;
    lowered.reserve(wide.size());
    for (wchar_t character : wide)
        lowered.push_back(IsCodeUnit(character)
                              ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(character), UnicodeLocale()))
                              : character);
    out = std::move(lowered);
    return true;
}

bool IsAscii(const char* bytes)
{
    if (bytes == nullptr)
        return true;
    for (const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes); *cursor != 0; ++cursor)
        if (*cursor >= 0x80)
            return false;
    return true;
}

void IntToStringPadded(String& out, int32_t value, int32_t width)
{
    if (width > 16)
        width = 16;
    if (width < 0)
        width = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%0*i", static_cast<int>(width), static_cast<int>(value));
    out = String(text);
}

void FloatToString(String& out, float value)
{
    // A float reaches at most 39 digits before the point.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    out = String(text);
}

void StringFormat(String& out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatArguments(format, arguments);
    va_end(arguments);
    out = MakeString(text);
}

String FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatArguments(format, arguments);
    va_end(arguments);
    return MakeString(text);
}

void AppendFormatted(Array<char*>& texts, const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatArguments(format, arguments);
    va_end(arguments);
    char* owned = new char[text.size() + 1];
    std::memcpy(owned, text.c_str(), text.size() + 1);
    if (texts.Append(owned) == nullptr)
        delete[] owned;
}

void DeleteStrings(Array<char*>& texts)
{
    for (char*& text : texts) {
        delete[] text;
        text = nullptr;
    }
    texts.Reserve(0, false);
}

String JoinStrings(const Array<char*>& texts)
{
    std::string joined;
    for (const char* text : texts)
        if (text != nullptr)
            joined += text;
    return MakeString(joined);
}

int32_t WideReplaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement)
{
    if (find.empty())
        return 0;
    // Each search starts again from the beginning, so an occurrence that a
    // replacement forms with the text before or after it is replaced as well. A
    // replacement that holds the search text would be found again for ever: then
    // the search resumes after it instead. One that forms the search text anew
    // with its neighbours ("ab" by "bbaa" in "aaba") could still grow the text
    // without end: no honest text needs more replacements than it had
    // characters, so the work stops there.
    const bool replacementHoldsFind = replacement.find(find) != std::wstring::npos;
    const size_t limit = text.size() + 1;
    int32_t replaced = 0;
    size_t from = 0;
    size_t position = 0;
    while ((position = text.find(find, from)) != std::wstring::npos) {
        if (static_cast<size_t>(replaced) == limit) {
            ReportTextWarning("WideReplaceAll: stopped after %d replacements, each one formed the search text again",
                              replaced);
            break;
        }
        text.replace(position, find.size(), replacement);
        ++replaced;
        if (replacementHoldsFind) {
            from = position + replacement.size();
        } else {
            // No occurrence started before this one, and the text before it is
            // unchanged: a new one must reach into the replacement, so it starts
            // at most find.size() - 1 characters earlier. Searching from there
            // finds what a search from the beginning would.
            from = position >= find.size() - 1 ? position - (find.size() - 1) : 0;
        }
    }
    return replaced;
}

int32_t WideReplaceAllLatin1(std::wstring& text, const String& find, const String& replacement)
{
    std::wstring wideFind;
    std::wstring wideReplacement;
    Latin1ToWide(wideFind, find.GetText());
    Latin1ToWide(wideReplacement, replacement.GetText());
    return WideReplaceAll(text, wideFind, wideReplacement);
}

namespace {
struct Replacement {
    String entity;
    String text;
};

// Order matters: "&amp;" runs before the later entities, so the '&' it produces
// can start one of them.
const Replacement* ReplacementTable()
{
    static const Replacement table[13] = {
        {"&#9", "\t"},  {"&#10", "\n"},  {"&#13", "\r"},   {"&amp;", "&"}, {"&#38;", "&"},
        {"&nbsp;", " "}, {"&#160;", " "}, {"&quot;", "\""}, {"&#34;", "\""}, {"&lt", "<"},
        {"&#60", "<"},  {"&gt", ">"},    {"&#62", ">"},
    };
    return table;
}
[[maybe_unused]] const Replacement* gBuildTableAtStart = ReplacementTable();
} // namespace

void ApplyReplacementTable(const String& in, String& out)
{
    String text(in);
    const Replacement* table = ReplacementTable();
    for (int i = 0; i < 13; ++i)
        text.ReplaceAll(table[i].entity, table[i].text);
    out = text;
}

void UrlUnescape(String& out, const String& in)
{
    const char* bytes = in.GetText();
    const int32_t length = static_cast<int32_t>(std::strlen(bytes));
    std::string result;
    result.reserve(static_cast<size_t>(length));
    int32_t position = 0;
    while (position < length) {
        const char byte = bytes[position];
        if (byte == '%' && position + 1 < length && bytes[position + 1] == '%') {
            result.push_back('%');
            position += 2;
        } else if (byte == '%' && position + 2 < length && IsHexDigit(bytes[position + 1]) &&
                   IsHexDigit(bytes[position + 2])) {
            const char decoded = static_cast<char>(HexValue(bytes[position + 1]) * 16 + HexValue(bytes[position + 2]));
            // A decoded zero byte would cut every later use of the text short: leave it out.
            if (decoded != 0)
                result.push_back(decoded);
            position += 3;
        } else {
            // A '%' without two hexadecimal digits after it stays as it is.
            result.push_back(byte);
            ++position;
        }
    }
    out = MakeString(result);
}

void TrimBlanks(String& out, const String& in)
{
    const char* bytes = in.GetText();
    int32_t first = 0;
    int32_t last = static_cast<int32_t>(std::strlen(bytes)) - 1;
    while (first <= last && bytes[first] == ' ')
        ++first;
    while (last >= first && bytes[last] == ' ')
        --last;
    out = String(last - first + 1, bytes + first);
}

void Tokenize(Array<String>& out, const String& text, char separator, bool skipRepeated, char quote)
{
    const char* bytes = text.GetText();
    const int32_t length = static_cast<int32_t>(std::strlen(bytes));
    if (length == 0)
        return;
    int32_t position = 0;
    for (;;) {
        // A separator at position 0 is never skipped: it always yields an empty first token.
        if (skipRepeated && position > 0)
            while (position < length && bytes[position] == separator)
                ++position;
        int32_t tokenStart = position;
        int32_t tokenEnd = -1;
        if (quote != 0 && position < length && bytes[position] == quote) {
            ++position;
            tokenStart = position;
            while (position < length && bytes[position] != quote)
                ++position;
            tokenEnd = position;
            if (position < length)
                ++position;
        }
        // Bytes between a closing quote and the separator belong to no token.
        while (position < length && bytes[position] != separator)
            ++position;
        if (tokenEnd < 0)
            tokenEnd = position;
        out.Append(String(tokenEnd - tokenStart, bytes + tokenStart));
        if (position >= length)
            return;
        ++position;
    }
}

void TokenizeWide(Array<std::wstring>& out, const std::wstring& text, wchar_t separator, bool skipRepeated,
                  wchar_t quote)
{
    const size_t length = text.size();
    if (length == 0)
        return;
    size_t position = 0;
    for (;;) {
        // Unlike the byte form, skipping applies at every token start, and skipping
        // to the end leaves no trailing empty token.
        if (skipRepeated) {
            while (position < length && text[position] == separator)
                ++position;
            if (position >= length)
                return;
        }
        size_t tokenStart = position;
        size_t tokenEnd = std::wstring::npos;
        if (quote != 0 && position < length && text[position] == quote) {
            ++position;
            tokenStart = position;
            while (position < length && text[position] != quote)
                ++position;
            tokenEnd = position;
            if (position < length)
                ++position;
        }
        while (position < length && text[position] != separator)
            ++position;
        if (tokenEnd == std::wstring::npos)
            tokenEnd = position;
        out.Append(text.substr(tokenStart, tokenEnd - tokenStart));
        if (position >= length)
            return;
        ++position;
    }
}

bool IsValidEmail(const std::wstring& text)
{
    const size_t at = text.find(L'@');
    if (at == std::wstring::npos || at == 0)
        return false;
    for (size_t i = 0; i < at; ++i) {
        const wchar_t character = text[i];
        if (static_cast<uint32_t>(character) >= 0x80)
            return false;
        if (IsWideAlnum(character))
            continue;
        if (i == 0 || (character != L'.' && character != L'-' && character != L'_'))
            return false;
    }
    const size_t lastDot = text.rfind(L'.');
    if (lastDot == std::wstring::npos || lastDot < at)
        return false;
    // Every part between the at sign and the last dot, and between two dots.
    size_t partStart = at + 1;
    while (partStart <= lastDot) {
        const size_t partEnd = text.find(L'.', partStart);
        if (partEnd == partStart || !IsWideAlnum(text[partStart]))
            return false;
        for (size_t i = partStart; i < partEnd; ++i)
            if (!IsWideAlnum(text[i]) && text[i] != L'-' && text[i] != L'_')
                return false;
        partStart = partEnd + 1;
    }
    const size_t topLength = text.size() - lastDot - 1;
    if (topLength < 2 || topLength > 7)
        return false;
    for (size_t i = lastDot + 1; i < text.size(); ++i)
        if (!IsWideAlpha(text[i]))
            return false;
    return true;
}

LocalDate TodayLocalDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return LocalDate{1970, 1, 1};
    return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool IsValidBirthDate(const String& year, const String& month, const String& day, int32_t minimumAge,
                      const LocalDate& today)
{
    const int64_t birthYear = LenientDecimal(year.GetText());
    const int64_t birthMonth = LenientDecimal(month.GetText());
    const int64_t birthDay = LenientDecimal(day.GetText());
    if (birthYear < 1900 || birthYear >= today.year)
        return false;
    if (birthMonth < 1 || birthMonth > 12 || birthDay < 1 || birthDay > 31)
        return false;
    const int64_t comingOfAge = birthYear + minimumAge;
    if (comingOfAge > today.year)
        return false;
    if (comingOfAge < today.year)
        return true;
    if (birthMonth > today.month)
        return false;
    if (birthMonth == today.month && birthDay > today.day)
        return false;
    return true;
}

bool IsValidBirthDate(const String& year, const String& month, const String& day, int32_t minimumAge)
{
    return IsValidBirthDate(year, month, day, minimumAge, TodayLocalDate());
}

bool IsValidBirthDate(const std::wstring& year, const std::wstring& month, const std::wstring& day,
                      int32_t minimumAge)
{
    // Digits are ASCII; anything else becomes '?' and ends the number there.
    std::string narrowYear;
    std::string narrowMonth;
    std::string narrowDay;
    WideToAscii(narrowYear, year);
    WideToAscii(narrowMonth, month);
    WideToAscii(narrowDay, day);
    return IsValidBirthDate(String(narrowYear.c_str()), String(narrowMonth.c_str()), String(narrowDay.c_str()),
                            minimumAge);
}

} // namespace Ro3
