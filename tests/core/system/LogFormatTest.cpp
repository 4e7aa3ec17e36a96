/*
 * Compares FormatLogText with the C library's printf family, then checks the cases where the two
 * part ways. Variadic helpers turn ordinary arguments into the va_list that FormatLogText takes,
 * and template helpers format the same arguments both ways and compare the texts. Later tests use
 * fixed expectations for text the locale cannot convert, for formats that must be refused and for
 * the length limit.
 */
#include "core/system/LogFormat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <sys/types.h>

namespace LogFormatTestLocal {

namespace {
// The result is kept in a variable so that va_end runs before the return.
bool Wide(std::wstring& text, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool formatted = Ro3::FormatLogText(text, format, arguments);
    va_end(arguments);
    return formatted;
}

// The std::string argument selects the narrow overload of FormatLogText.
bool Narrow(std::string& text, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool formatted = Ro3::FormatLogText(text, format, arguments);
    va_end(arguments);
    return formatted;
}

// Formats with the C library and with FormatLogText, which must agree on
// everything the library can convert.
template <typename... Arguments>
void ExpectWideLikeLibrary(const wchar_t* format, Arguments... arguments)
{
    SCOPED_TRACE(testing::Message() << "format " << testing::PrintToString(std::wstring(format)));
    std::wstring expected(4096, L'\0');
    const int size = std::swprintf(expected.data(), expected.size(), format, arguments...);
    // swprintf returns a negative number when the text does not fit or an argument cannot be
    // converted. Cast to size_t that would become a huge length, so the check comes before the
    // resize.
    ASSERT_GE(size, 0);
    expected.resize(static_cast<size_t>(size));
    std::wstring text;
    EXPECT_TRUE(Wide(text, format, arguments...));
    EXPECT_EQ(text, expected);
}

template <typename... Arguments>
void ExpectNarrowLikeLibrary(const char* format, Arguments... arguments)
{
    SCOPED_TRACE(testing::Message() << "format " << format);
    std::string expected(4096, '\0');
    // Unlike swprintf, snprintf returns the length the full text would need, so a text of 4096
    // characters or more would not fail here but compare wrongly.
    const int size = std::snprintf(expected.data(), expected.size(), format, arguments...);
    ASSERT_GE(size, 0);
    expected.resize(static_cast<size_t>(size));
    std::string text;
    EXPECT_TRUE(Narrow(text, format, arguments...));
    EXPECT_EQ(text, expected);
}
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"

TEST(LogFormat, WideFormatsAgreeWithTheCLibrary)
{
    ExpectWideLikeLibrary(L"plain text");
    ExpectWideLikeLibrary(L"[%d|%5d|%-5d|%05d|%+d|% d|%i]", 42, -42, 42, -42, 42, 42, -7);
    // The short lengths keep only the low bits: 300 as %hhd gives 300 - 256 = 44, and 70000 as %hd
    // gives 70000 - 65536 = 4464. LLONG_MIN is the value whose magnitude does not fit its own
    // type.
    ExpectWideLikeLibrary(L"[%hhd %hd %ld %lld %jd %zd %td]", 300, 70000, -5L, LLONG_MIN, static_cast<intmax_t>(7),
                          static_cast<ssize_t>(-3), static_cast<ptrdiff_t>(9));
    ExpectWideLikeLibrary(L"[%u %x %X %#o %#x %lu %llx %zu %hhu %hu %.5u]", 4000000000u, 255u, 255u, 8u, 0u,
                          ULONG_MAX, 0x123456789abcULL, static_cast<size_t>(12), 300u, 70000u, 12u);
    ExpectWideLikeLibrary(L"[%f %.2f %10.3e %g %G %a %-8.1f| %Lf %Le]", 3.14159, 2.5, 12345.678, 0.0001, 1e20, 1.0,
                          -0.25, 2.5L, 1e300L);
    // A negative width from an argument means left alignment, so -6 with 3 gives a 3 and five
    // spaces. A negative precision counts as none, so -1 with 1.5 gives 1.500000.
    ExpectWideLikeLibrary(L"[%*d|%-*d|%*d|%.*f|%.*f|%*.*s]", 6, 1, 6, 2, -6, 3, 3, 1.23456, -1, 1.5, 8, 3, "abcdef");
    // In a wide format %s still takes narrow text, which has to be decoded, while %ls and %S take
    // wide text.
    ExpectWideLikeLibrary(L"[%s|%10s|%-10s|%.2s|%ls|%5ls|%.1ls|%S]", "abc", "right", "left", "cut", L"wide",
                          L"w", L"xyz", L"big s");
    ExpectWideLikeLibrary(L"[%c|%3c|%-3c|%lc|%C]", 'x', 'y', 'z', L'\u00E9', L'\u20AC');
    ExpectWideLikeLibrary(L"[%p|%20p|%p]", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0xbeef),
                          static_cast<void*>(nullptr));
    // glibc writes a null text as (null), six characters, and leaves it out when the precision
    // allows fewer, hence the precisions 3 and 6.
    ExpectWideLikeLibrary(L"[%s|%.3s|%.6s|%ls]", static_cast<char*>(nullptr), static_cast<char*>(nullptr),
                          static_cast<char*>(nullptr), static_cast<wchar_t*>(nullptr));
    ExpectWideLikeLibrary(L"100%% done, %5% and %y stay");
    // Widths and precisions can be positional too. Argument 3 is 9 in a width of 4, and argument 5
    // is 2.0 in a left-aligned width of 7 with two decimals: [x 5 x    9|2.00   ].
    ExpectWideLikeLibrary(L"[%2$s %1$d %2$s %3$*4$d|%5$-*6$.*7$f]", 5, "x", 9, 4, 2.0, 7, 2);
    ExpectWideLikeLibrary(L"umlaut \u00E4 in the format %d", 1);
}

TEST(LogFormat, NarrowFormatsAgreeWithTheCLibrary)
{
    ExpectNarrowLikeLibrary("[%d|%5d|%-5d|%05d|%+d|% d]", 42, -42, 42, -42, 42, 42);
    ExpectNarrowLikeLibrary("[%hhd %hd %ld %lld %jd %zd %td]", 300, 70000, -5L, LLONG_MIN, static_cast<intmax_t>(7),
                            static_cast<ssize_t>(-3), static_cast<ptrdiff_t>(9));
    ExpectNarrowLikeLibrary("[%u %#x %llX %hhu]", 4000000000u, 255u, 0xabcdefULL, 511u);
    ExpectNarrowLikeLibrary("[%f %.2f %10.3e %g %Lf]", 3.14159, 2.5, 12345.678, 0.0001, 2.5L);
    ExpectNarrowLikeLibrary("[%*d|%-*d|%.*f|%*.*s]", -6, 1, 3, 2, 2, 1.23456, 8, 3, "abcdef");
    // A narrow %s copies its bytes as they are, so the E9 needs no decoding here.
    ExpectNarrowLikeLibrary("[%s|%10s|%-10s|%.2s|%ls|%5ls|%.1ls]", "a\xE9", "right", "left", "cut", L"wide", L"w",
                            L"xyz");
    ExpectNarrowLikeLibrary("[%c|%3c|%-3c|%p]", 'x', 'y', 'z', reinterpret_cast<void*>(0x1234));
    ExpectNarrowLikeLibrary("100%% done, %5% and %y stay");
    ExpectNarrowLikeLibrary("[%2$s %1$d]", 5, "x");
}

TEST(LogFormat, CountAndErrorTextAgreeWithTheCLibrary)
{
    // Starting at -1 shows a count that was never written.
    int libraryCount = -1;
    int count = -1;
    long longCount = -1;
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"abc%d%n", 12345, &libraryCount);
    std::wstring text;
    // %n stores the characters written so far and adds none: 8 after abc12345, then 11 after the
    // dash and xy.
    ASSERT_TRUE(Wide(text, L"abc%d%n-%s%ln", 12345, &count, "xy", &longCount));
    EXPECT_EQ(text, L"abc12345-xy");
    EXPECT_EQ(count, libraryCount);
    EXPECT_EQ(longCount, 11);

    errno = ENOENT;
    std::wstring expected(256, L'\0');
    expected.resize(static_cast<size_t>(std::swprintf(expected.data(), expected.size(), L"open: %m")));
    // %m reads errno, which the library call above may have changed, so it is set again.
    errno = ENOENT;
    ASSERT_TRUE(Wide(text, L"open: %m"));
    EXPECT_EQ(text, expected);
    // Guards against both sides agreeing on an empty error text.
    EXPECT_NE(text, L"open: ");
}

TEST(LogFormat, NarrowTextArgumentTheLocaleCannotDecodeShowsItsBytesAsLatinOne)
{
    struct Case {
        const wchar_t* format;
        const char* argument;
        const wchar_t* expected;
    };
    // Widths and precisions count the decoded letters: FC in a width of 6 gets five spaces. C3 A4
    // comes out as two letters although it is valid UTF-8. A precision of 2 ends before the E9 in
    // the last case.
    const Case cases[] = {
        {L"[%s]", "caf\xE9", L"[caf\u00E9]"},
        {L"[%.3s]", "\xE9t\xE9s", L"[\u00E9t\u00E9]"},
        {L"[%1$6s|%1$-3s]", "\xFC", L"[     \u00FC|\u00FC  ]"},
        {L"[%s %d]", "\xC4rger", L"[\u00C4rger 7]"},
        {L"[%s]", "\xC3\xA4", L"[\u00C3\u00A4]"},
        {L"[%.2s]", "ca\xE9", L"[ca]"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.argument);
        std::wstring text;
        // Every format takes the text first; the number is there for those that show one.
        ASSERT_TRUE(Wide(text, test.format, test.argument, 7));
        EXPECT_EQ(text, test.expected);
    }
    std::wstring text;
    ASSERT_TRUE(Wide(text, L"[%c%c|%2c]", 0xE9, 'x', 0xFC));
    EXPECT_EQ(text, L"[\u00E9x| \u00FC]");
}

TEST(LogFormat, WideTextArgumentTheLocaleCannotEncodeIsWrittenAsUtf8)
{
    struct Case {
        const char* format;
        const wchar_t* argument;
        const char* expected;
    };
    // Here the width counts bytes, not letters: the euro sign takes three bytes, so a width of 7
    // adds four spaces.
    const Case cases[] = {
        {"[%ls]", L"caf\u00E9", "[caf\xC3\xA9]"},
        // A character is never cut: the two bytes of the letter do not fit in four.
        {"[%.4ls]", L"caf\u00E9", "[caf]"},
        {"[%7ls]", L"\u20AC", "[    \xE2\x82\xAC]"},
        {"[%ls]", L"\U0001F600", "[\xF0\x9F\x98\x80]"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        std::string text;
        ASSERT_TRUE(Narrow(text, test.format, test.argument));
        EXPECT_EQ(text, test.expected);
    }
    std::string text;
    // %lc takes a wint_t from the argument list, hence the cast.
    ASSERT_TRUE(Narrow(text, "[%lc]", static_cast<wint_t>(L'\u00E4')));
    EXPECT_EQ(text, "[\xC3\xA4]");
}

TEST(LogFormat, FormatsThatCannotBeFormattedFailWithoutText)
{
    const wchar_t* const formats[] = {
        L"100%",          // no conversion after the '%'
        L"%1$d %d",       // positional and plain arguments mixed
        L"%2$d",          // positional argument 1 left out
        L"%5000$d",       // beyond the most positional arguments
        L"%2147483647d",  // wider than the longest text
        L"%.2147483647d", // more digits than the longest text
        L"%*d",           // the same width from an argument
    };
    for (const wchar_t* format : formats) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(format)));
        // Old content shows that a failed call clears the text and does not just leave it alone.
        std::wstring text = L"old";
        // INT_MAX serves as the width for %*d; the other formats fail on their own.
        EXPECT_FALSE(Wide(text, format, INT_MAX, 1));
        EXPECT_TRUE(text.empty());
    }
}

TEST(LogFormat, TextLongerThanTheLimitFails)
{
    // Padding an empty text to the limit gives exactly the longest text allowed. The x in the
    // second format makes it one character longer, which must fail.
    const int width = static_cast<int>(Ro3::kLongestLogText);
    std::string text;
    ASSERT_TRUE(Narrow(text, "%*s", width, ""));
    EXPECT_EQ(text.size(), Ro3::kLongestLogText);
    EXPECT_FALSE(Narrow(text, "x%*s", width, ""));
    EXPECT_TRUE(text.empty());
}

#pragma GCC diagnostic pop

} // namespace LogFormatTestLocal
