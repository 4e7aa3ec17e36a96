/*
 * Checks the conversions between wide text, UTF-8, Latin-1 and ASCII, together with number
 * formatting, replacing, tokenizing and the checks of form input. The converters with an output
 * parameter return whether the conversion was exact and put '?' for what they cannot convert; the
 * ones that return the text either keep these marks or give an empty text, and the tests hold the
 * two kinds apart. Many outputs start as "stale" to prove that old content is replaced, not
 * appended to. The helpers at the top copy Ro3 arrays into standard vectors so that whole token
 * lists can be compared.
 */
#include "core/text/TextConversion.h"

#include "core/containers/Array.h"
#include "core/text/String.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TextConversionTestLocal {

using namespace Ro3;

namespace {
std::vector<std::string> Tokens(const String& text, char separator, bool skip, char quote = '"')
{
    Array<String> out;
    Tokenize(out, text, separator, skip, quote);
    std::vector<std::string> tokens;
    for (const String& token : out)
        tokens.emplace_back(token.GetText(), static_cast<size_t>(token.GetLength()));
    return tokens;
}

std::vector<std::wstring> WideTokens(const std::wstring& text, wchar_t separator, bool skip, wchar_t quote = L'"')
{
    Array<std::wstring> out;
    TokenizeWide(out, text, separator, skip, quote);
    return std::vector<std::wstring>(out.begin(), out.end());
}
} // namespace

TEST(TextConversion, WideToUtf8EncodesEachCodeUnit)
{
    struct Case {
        std::wstring wide;
        std::string bytes;
        bool exact;
    };
    // The rows sit on the borders where the encoding grows: 0x7F is one byte, 0x80 to 0x7FF two,
    // 0x800 and up three. For example 0xE4 splits into the bits 00011 and 100100 and becomes C3
    // A4. Each surrogate, and each value above 0xFFFF, becomes one '?' and makes the result
    // inexact.
    const Case cases[] = {
        {L"", "", true},
        {L"abc", "abc", true},
        {std::wstring(1, 0x7F), "\x7F", true},
        {std::wstring(1, 0x80), "\xC2\x80", true},
        {std::wstring(1, 0x7FF), "\xDF\xBF", true},
        {std::wstring(1, 0x800), "\xE0\xA0\x80", true},
        {std::wstring(1, 0xE4), "\xC3\xA4", true},
        {std::wstring(1, 0xFFFF), "\xEF\xBF\xBF", true},
        {std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}, "a?b", false},
        {std::wstring(1, 0xDFFF), "?", false},
        {std::wstring{L'x', static_cast<wchar_t>(0x1F600)}, "x?", false},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(WideToUtf8(out, c.wide), c.exact);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(TextConversion, WideToAsciiGivesOneBytePerCodeUnit)
{
    std::string out = "stale";
    EXPECT_TRUE(WideToAscii(out, L"Hi 1!"));
    EXPECT_EQ(out, "Hi 1!");
    const std::wstring mixed{L'a', static_cast<wchar_t>(0xE4), static_cast<wchar_t>(0xD801),
                             static_cast<wchar_t>(0x10000), L'z'};
    EXPECT_FALSE(WideToAscii(out, mixed));
    // Five code units give five bytes, so positions in the text are preserved even where
    // characters are replaced.
    EXPECT_EQ(out, "a???z");
}

TEST(TextConversion, StringConvertersLeaveTargetUnchangedOnReplacement)
{
    String target("before");
    // The String versions differ from the std::string versions above: when something would be
    // replaced they write nothing.
    EXPECT_FALSE(WideToAsciiString(target, std::wstring{L'b', static_cast<wchar_t>(0xE4), L'r'}));
    EXPECT_STREQ(target.GetText(), "before");
    EXPECT_FALSE(WideToUtf8String(target, std::wstring(1, 0xD800)));
    EXPECT_STREQ(target.GetText(), "before");

    EXPECT_TRUE(WideToAsciiString(target, L"after"));
    EXPECT_STREQ(target.GetText(), "after");
    EXPECT_TRUE(WideToUtf8String(target, std::wstring{L'b', static_cast<wchar_t>(0xE4), L'r'}));
    EXPECT_STREQ(target.GetText(), "b\xC3\xA4r");
    // The length counts bytes: the umlaut takes two, so three characters make 4.
    EXPECT_EQ(target.GetLength(), 4);

    EXPECT_STREQ(Utf8StringFromWide(std::wstring(1, 0x20AC)).GetText(), "\xE2\x82\xAC");
    // This function has no flag to report a replacement, so it returns an empty string instead.
    EXPECT_TRUE(Utf8StringFromWide(std::wstring{L'a', static_cast<wchar_t>(0xDC00)}).IsEmpty());
}

TEST(TextConversion, Utf8ToWideDecodesAndReplacesBrokenSequences)
{
    struct Case {
        const char* bytes;
        std::wstring wide;
        bool exact;
    };
    // One '?' stands for a whole broken sequence, not for each of its bytes, and decoding goes on
    // behind it. ED 9F BF and EE 80 80 are the values 0xD7FF and 0xE000, the direct neighbours of
    // the refused surrogates.
    const Case cases[] = {
        {"", L"", true},
        {"plain", L"plain", true},
        {"\xC3\xA4", std::wstring(1, 0xE4), true},
        {"\xE2\x82\xAC", std::wstring(1, 0x20AC), true},
        {"\xEF\xBF\xBF", std::wstring(1, 0xFFFF), true},
        // Cut off by the end: dropped silently.
        {"a\xC3", L"a", true},
        {"\xC3", L"", true},
        {"\xE2\x82", L"", true},
        // A non-continuation byte inside a sequence: one '?', and that byte is dropped too.
        {"\xC3\x41", L"?", false},
        {"\xE2\x82x!", L"?!", false},
        // Stray continuation bytes and bytes that start nothing.
        {"\x80z", L"?z", false},
        {"\xF8\xFF", L"??", false},
        // Four-byte forms are beyond one code unit; encoded surrogates are refused.
        {"\xF0\x9F\x98\x80!", L"?!", false},
        {"\xED\xA0\x80", L"?", false},
        // Overlong forms and surrogates are invalid like any broken sequence:
        // one '?' each, so no zero or other character hides behind a longer form.
        {"a\xC0\x80z", L"a?z", false},
        {"\xC1\x81", L"?", false},
        {"\xE0\x81\x81", L"?", false},
        {"\xE0\x80\x80", L"?", false},
        {"\xE0\x9F\xBF", L"?", false},
        {"\xF0\x80\x80\x80", L"?", false},
        {"\xF0\x8F\xBF\xBF", L"?", false},
        {"\xED\xBF\xBFx", L"?x", false},
        {"\xED\x9F\xBF", std::wstring(1, 0xD7FF), true},
        {"\xEE\x80\x80", std::wstring(1, 0xE000), true},
        // The least value of each length is not overlong.
        {"\xC2\x80", std::wstring(1, 0x80), true},
        {"\xE0\xA0\x80", std::wstring(1, 0x800), true},
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale";
        EXPECT_EQ(Utf8ToWide(out, c.bytes), c.exact) << c.bytes;
        EXPECT_EQ(out, c.wide) << c.bytes;
    }
    std::wstring out = L"stale";
    // Null is read as an empty text and counts as exact.
    EXPECT_TRUE(Utf8ToWide(out, nullptr));
    EXPECT_TRUE(out.empty());
}

TEST(TextConversion, WideFromUtf8IsEmptyWhenAnythingWasReplaced)
{
    EXPECT_EQ(WideFromUtf8("gr\xC3\xBC\xC3\x9F"), (std::wstring{L'g', L'r', 0xFC, 0xDF}));
    // One broken byte empties the whole result, including the valid "ok" before it.
    EXPECT_TRUE(WideFromUtf8("ok\x80").empty());
    EXPECT_TRUE(WideFromUtf8(nullptr).empty());
}

TEST(TextConversion, Utf8FromWideKeepsTheTextWithReplacements)
{
    EXPECT_EQ(Utf8FromWide(std::wstring{L'g', 0xFC, 0x20AC}), "g\xC3\xBC\xE2\x82\xAC");
    // Utf8StringFromWide would return an empty string for this text; this one keeps it with the
    // mark.
    EXPECT_EQ(Utf8FromWide(std::wstring{L'a', static_cast<wchar_t>(0xDC00), L'b'}), "a?b");
    EXPECT_EQ(Utf8FromWide(L""), "");
}

TEST(TextConversion, Utf8RoundTripsEveryCodeUnitOutsideSurrogates)
{
    std::wstring all;
    // Zero is left out because the bytes are handed back as a C string, which it would cut short.
    // The loop relies on a wchar_t wider than 16 bits, as a narrower one could never exceed
    // 0xFFFF.
    for (wchar_t unit = 1; unit <= 0xFFFF; ++unit)
        if (unit < 0xD800 || unit > 0xDFFF)
            all.push_back(unit);
    std::string bytes;
    ASSERT_TRUE(WideToUtf8(bytes, all));
    std::wstring back;
    ASSERT_TRUE(Utf8ToWide(back, bytes.c_str()));
    EXPECT_EQ(back, all);
}

TEST(TextConversion, Latin1ToWideKeepsOnlyTheGermanLetters)
{
    std::wstring out;
    // ASCII and these seven letters pass; another Latin-1 letter such as 0xE9 becomes '?' below.
    EXPECT_TRUE(Latin1ToWide(out, "\xC4\xD6\xDC\xDF\xE4\xF6\xFC a"));
    EXPECT_EQ(out, (std::wstring{0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC, L' ', L'a'}));
    EXPECT_FALSE(Latin1ToWide(out, "caf\xE9"));
    EXPECT_EQ(out, L"caf?");
    EXPECT_TRUE(Latin1ToWide(out, nullptr));
    EXPECT_TRUE(out.empty());
}

TEST(TextConversion, WideFromLatin1KeepsTheTextWithReplacements)
{
    EXPECT_EQ(WideFromLatin1("caf\xE9 \xFC"), (std::wstring{L'c', L'a', L'f', L'?', L' ', 0xFC}));
    EXPECT_EQ(WideFromLatin1(String("Ski")), L"Ski");
    EXPECT_TRUE(WideFromLatin1(nullptr).empty());
}

TEST(TextConversion, WideToLowerAndIsAscii)
{
    std::wstring out;
    // Lowering reaches beyond ASCII: 0xC4 becomes 0xE4 and the Cyrillic 0x410 becomes 0x430.
    EXPECT_TRUE(WideToLower(out, std::wstring{L'A', L'b', L'Z', 0xC4, 0x410, L'1'}));
    EXPECT_EQ(out, (std::wstring{L'a', L'b', L'z', 0xE4, 0x430, L'1'}));

    EXPECT_TRUE(IsAscii(nullptr));
    EXPECT_TRUE(IsAscii(""));
    // 0x7F is the last ASCII value, and 0x80 below is the first one outside.
    EXPECT_TRUE(IsAscii("abc\x7F"));
    EXPECT_FALSE(IsAscii("ab\x80"));
}

TEST(TextConversion, NumberFormatting)
{
    struct Case {
        int value;
        int width;
        const char* text;
    };
    // The width is a minimum that includes the sign, so -42 at width 5 gets two zeros, and 1234 at
    // width 2 is not cut. A width of 40 yields no more than 16 characters.
    const Case cases[] = {
        {7, 3, "007"},          {1234, 2, "1234"}, {-42, 5, "-0042"},
        {5, 0, "5"},            {0, 1, "0"},       {1, 40, "0000000000000001"},
    };
    for (const Case& c : cases) {
        String out("stale");
        IntToStringPadded(out, c.value, c.width);
        EXPECT_STREQ(out.GetText(), c.text);
    }
    String out;
    FloatToString(out, 0.5f);
    EXPECT_STREQ(out.GetText(), "0.500");
    // Three decimals are written, rounded and not cut: 1.23456 ends in 235.
    FloatToString(out, -1.23456f);
    EXPECT_STREQ(out.GetText(), "-1.235");
    FloatToString(out, 3.0e38f);
    // 39 digits before the point, the point and three decimals make 43 characters.
    EXPECT_EQ(out.GetLength(), 43);
}

TEST(TextConversion, StringFormatSizesExactly)
{
    String out("stale");
    StringFormat(out, "%s-%04d", "gate", 12);
    EXPECT_STREQ(out.GetText(), "gate-0012");
    EXPECT_EQ(out.GetLength(), 9);
    // The long text shows that the result is not limited by a small fixed buffer; 5000 characters
    // and the two angle brackets give 5002.
    const std::string long_text(5000, 'x');
    StringFormat(out, "<%s>", long_text.c_str());
    EXPECT_EQ(out.GetLength(), 5002);
    StringFormat(out, nullptr);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(FormatString("%s-%03d", "v", 7), String("v-007"));
    EXPECT_EQ(FormatString("<%s>", long_text.c_str()).GetLength(), 5002);
}

TEST(TextConversion, AppendFormattedJoinAndDelete)
{
    Array<char*> texts;
    AppendFormatted(texts, "%d,", 1);
    AppendFormatted(texts, "%s", "two");
    // An empty text still takes a place in the array, though it adds nothing to the joined result.
    AppendFormatted(texts, "%s", "");
    ASSERT_EQ(texts.GetQuantity(), 3);
    EXPECT_STREQ(JoinStrings(texts).GetText(), "1,two");
    // The array holds raw pointers, so the texts must be released through this call. It also gives
    // up the array's storage, and the empty array can still be joined afterwards.
    DeleteStrings(texts);
    EXPECT_EQ(texts.GetQuantity(), 0);
    EXPECT_EQ(texts.GetCapacity(), 0);
    EXPECT_TRUE(JoinStrings(texts).IsEmpty());
}

TEST(TextConversion, WideReplaceAllSearchesAgainFromTheBeginning)
{
    struct Case {
        std::wstring text;
        std::wstring find;
        std::wstring replacement;
        std::wstring result;
        int count;
    };
    // Searching from the beginning turns "aaaa" with "aa" to "a" into "aaa", "aa" and "a", so 3
    // replacements; String::ReplaceAll stops at "aa" after 2. In the row with "aaba" the limit is
    // 4 + 1 = 5 replacements, each adding two characters, which gives the 14 of the expected text.
    const Case cases[] = {
        {L"a-b-c", L"-", L"+", L"a+b+c", 2},
        {L"xyz", L"q", L"r", L"xyz", 0},
        {L"abab", L"ab", L"", L"", 2},
        // A replacement can make a new occurrence with the text around it; the
        // search from the beginning finds it.
        {L"aabb", L"ab", L"", L"", 2},
        {L"aaaa", L"aa", L"a", L"a", 3},
        {L"aab", L"ab", L"b", L"b", 2},
        {L"abb", L"ab", L"a", L"a", 2},
        {L"xaabbz", L"ab", L"", L"xz", 2},
        {L"ab-aabb", L"ab", L"", L"-", 3},
        // A replacement that contains the search text would be found again for
        // ever: the search resumes after it instead.
        {L"a.b", L".", L"..", L"a..b", 1},
        {L"%s and %s", L"%s", L"[%s]", L"[%s] and [%s]", 2},
        {L"X.X", L"X", L"XX", L"XX.XX", 2},
        {L"abc", L"", L"x", L"abc", 0},
        // One that forms the search text again with its neighbours would grow the
        // text without end: it stops after the text's length plus one.
        {L"aaba", L"ab", L"bbaa", L"bbbbabbaaaaaaa", 5},
        {L"ab", L"ab", L"ba", L"ba", 1},
        {L"aab", L"ab", L"ba", L"baa", 2},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps the messages of earlier rows out of the count.
        LogCapture log;
        std::wstring text = c.text;
        EXPECT_EQ(WideReplaceAll(text, c.find, c.replacement), c.count) << Utf8StringFromWide(c.text).GetText();
        EXPECT_EQ(text, c.result) << Utf8StringFromWide(c.text).GetText();
        // Only a stopped run is logged, and once.
        EXPECT_EQ(log.Count(std::string("WideReplaceAll: stopped after")), c.text == L"aaba" ? 1 : 0)
            << Utf8StringFromWide(c.text).GetText();
    }
    std::wstring text{L'S', 0xFC, L'd', L' ', L'x'};
    // The literal is split because the hexadecimal escape would otherwise take the 'd' as a
    // further digit.
    EXPECT_EQ(WideReplaceAllLatin1(text, String("S\xFC" "d"), String("Nord")), 1);
    EXPECT_EQ(text, L"Nord x");
}

TEST(TextConversion, ApplyReplacementTableRunsPairsInOrder)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Because the pairs run one after another, the output of one can be matched by a later one:
    // "&amp;lt;" first becomes "&lt;" and then "<;". The ';' after lt and gt stays in the result,
    // while the one after amp, quot and nbsp is consumed.
    const Case cases[] = {
        {"&amp;lt;", "<;"},
        {"a&#9b&#10c&#13d", "a\tb\nc\rd"},
        {"&quot;x&#34;", "\"x\""},
        {"&lt;b&gt;", "<;b>;"},
        {"&#60&#62", "<>"},
        {"x&nbsp;y&#160;z", "x y z"},
        {"&#38;&amp;", "&&"},
        {"no entities", "no entities"},
    };
    for (const Case& c : cases) {
        String out("stale");
        ApplyReplacementTable(String(c.in), out);
        EXPECT_STREQ(out.GetText(), c.out) << c.in;
    }
}

TEST(TextConversion, UrlUnescape)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A '%' without two hexadecimal digits behind it is copied as it stands, and "%%" gives one
    // '%'. "%00" adds nothing, since a zero byte would end the text early.
    const Case cases[] = {
        {"a%41%%b", "aA%b"},
        {"%7e%7E", "~~"},
        {"%4", "%4"},
        {"%%", "%"},
        {"x%", "x%"},
        {"x%4", "x%4"},
        {"%zz1", "%zz1"},
        {"%20%2", " %2"},
        {"a%00b", "ab"},
        {"", ""},
    };
    for (const Case& c : cases) {
        String out("stale");
        UrlUnescape(out, String(c.in));
        EXPECT_STREQ(out.GetText(), c.out) << c.in;
        // Comparing the length as well would reveal a zero byte inside the result, which the text
        // comparison cannot see.
        EXPECT_EQ(out.GetLength(), static_cast<int32_t>(std::strlen(c.out)));
    }
}

TEST(TextConversion, TrimBlanksEmptiesATextOfBlanks)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Only spaces are trimmed, so the leading tab stays. A text of blanks becomes empty, where
    // String::Trim keeps one blank.
    const Case cases[] = {{"  a b  ", "a b"}, {"   ", ""}, {" ", ""}, {"", ""}, {"\tx ", "\tx"}};
    for (const Case& c : cases) {
        String out("stale");
        TrimBlanks(out, String(c.in));
        EXPECT_STREQ(out.GetText(), c.out);
        EXPECT_EQ(out.GetLength(), static_cast<int32_t>(std::strlen(c.out)));
    }
}

TEST(TextConversion, TokenizeCases)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Tokens("a,,b", ',', false), (V{"a", "", "b"}));
    EXPECT_EQ(Tokens("a,,b", ',', true), (V{"a", "b"}));
    EXPECT_EQ(Tokens(",a", ',', false), (V{"", "a"}));
    // Skipping covers repeated separators between tokens, as in "a,,b", but neither the empty
    // token before a leading separator nor the one after a trailing separator.
    EXPECT_EQ(Tokens(",a", ',', true), (V{"", "a"}));
    EXPECT_EQ(Tokens("a,", ',', false), (V{"a", ""}));
    EXPECT_EQ(Tokens("a,", ',', true), (V{"a", ""}));
    EXPECT_EQ(Tokens("\"x,y\",z", ',', true), (V{"x,y", "z"}));
    // What stands between the closing quote and the next separator is dropped, here "cd".
    EXPECT_EQ(Tokens("\"ab\"cd,e", ',', true), (V{"ab", "e"}));
    // An unclosed quote takes the rest of the text, separators included.
    EXPECT_EQ(Tokens("\"open,x", ',', false), (V{"open,x"}));
    // A quote character of 0 turns quoting off, so the marks stay in the tokens and the comma
    // splits.
    EXPECT_EQ(Tokens("\"x,y\",z", ',', false, 0), (V{"\"x", "y\"", "z"}));
    EXPECT_TRUE(Tokens("", ',', false).empty());
}

TEST(TextConversion, TokenizeWideSkipsAtEveryStartAndDropsTrailingEmpty)
{
    using V = std::vector<std::wstring>;
    // Here skipping also removes the empty tokens at the beginning and the end, which Tokenize
    // keeps.
    EXPECT_EQ(WideTokens(L",a,,", L',', true), (V{L"a"}));
    // Without skipping, three separators always make four tokens.
    EXPECT_EQ(WideTokens(L",a,,", L',', false), (V{L"", L"a", L"", L""}));
    EXPECT_EQ(WideTokens(L"a,,b", L',', true), (V{L"a", L"b"}));
    EXPECT_EQ(WideTokens(L"a,", L',', true), (V{L"a"}));
    EXPECT_EQ(WideTokens(L"a,", L',', false), (V{L"a", L""}));
    EXPECT_EQ(WideTokens(L",,,", L',', true), V{});
    EXPECT_EQ(WideTokens(L"\"x,y\",z", L',', true), (V{L"x,y", L"z"}));
    EXPECT_EQ(WideTokens(L"\"ab\"cd,e", L',', false), (V{L"ab", L"e"}));
    EXPECT_TRUE(WideTokens(L"", L',', false).empty());
}

TEST(TextConversion, EmailShape)
{
    struct Case {
        const wchar_t* text;
        bool valid;
    };
    // The last label must be letters, with 2 and 7 of them accepted and 1 and 8 refused. The part
    // before the at sign may end in a dot but not begin with a dot or an underscore; a domain
    // label may end in a hyphen but not begin with one.
    const Case cases[] = {
        {L"a@b.cd", true},
        {L"first.last-x_y@mail-1.sub_2.example.com", true},
        {L"a@b.museums", true},
        {L"a@b.c", false},
        {L"a@b.abcdefgh", false},
        {L"a@b..cd", false},
        {L"a@.b.cd", false},
        {L"a@b.c1", false},
        {L"@b.cd", false},
        {L"abc", false},
        {L"a@bcd", false},
        {L".a@b.cd", false},
        {L"_a@b.cd", false},
        {L"a b@c.de", false},
        {L"a@b@c.de", false},
        {L"a@-b.cd", false},
        {L"a@b-.cd", true},
        {L"a.@b.cd", true},
        {L"a@b.cd.", false},
        {L"", false},
    };
    // The message gives the row's index, computed from its address in the table, because the text
    // itself is wide.
    for (const Case& c : cases)
        EXPECT_EQ(IsValidEmail(c.text), c.valid) << static_cast<int>(c.valid) << " expected for case "
                                                 << (&c - cases);
    // Before the at sign only ASCII; after it the wide letter classes hold.
    EXPECT_FALSE(IsValidEmail(std::wstring{0xE4, L'@', L'b', L'.', L'd', L'e'}));
    EXPECT_TRUE(IsValidEmail(std::wstring{L'a', L'@', 0xFC, L'b', L'.', L'd', L'e'}));
    // A value above 0xFFFF is refused even after the at sign.
    EXPECT_FALSE(IsValidEmail(std::wstring{L'a', L'@', static_cast<wchar_t>(0x10400), L'.', L'd', L'e'}));
}

TEST(TextConversion, BirthDateAgainstAFixedToday)
{
    // The date is passed in, so the rows do not depend on the day the test runs.
    const LocalDate today{2024, 6, 15};
    struct Case {
        const char* year;
        const char* month;
        const char* day;
        int minimumAge;
        bool valid;
    };
    // The age is compared by full date: 2024 - 18 = 2006, so a birth on June 15 just qualifies and
    // June 16 does not. Apart from age, the year must lie between 1900 and the year before
    // today's. Numbers are read leniently, so " 1990x" is 1990 and "+3" is 3.
    const Case cases[] = {
        {"2006", "6", "15", 18, true},  // the eighteenth birthday
        {"2006", "6", "16", 18, false}, // one day before it
        {"2006", "7", "1", 18, false},
        {"2006", "5", "31", 18, true},
        {"2005", "12", "31", 18, true},
        {"2007", "1", "1", 18, false},
        {"2023", "12", "31", 0, true},
        {"2024", "1", "1", 0, false}, // not before the current year
        {"1899", "1", "1", 0, false},
        {"1900", "1", "1", 0, true},
        {"1990", "0", "1", 0, false},
        {"1990", "13", "1", 0, false},
        {"1990", "2", "31", 0, true}, // one day limit for every month
        {"1990", "2", "32", 0, false},
        {"1990", "2", "0", 0, false},
        {"abc", "1", "1", 0, false},
        {" 1990x", "+3", "7", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidBirthDate(String(c.year), String(c.month), String(c.day), c.minimumAge, today), c.valid)
            << c.year << "-" << c.month << "-" << c.day << " age " << c.minimumAge;
}

TEST(TextConversion, BirthDateUsesTodaysLocalDate)
{
    const LocalDate today = TodayLocalDate();
    EXPECT_GE(today.year, 2024);
    EXPECT_TRUE(IsValidBirthDate(L"1950", L"1", L"1", 18));
    const std::wstring lastYear = std::to_wstring(today.year - 1);
    EXPECT_TRUE(IsValidBirthDate(lastYear, L"1", L"1", 0));
    // Someone born on January 1 of last year is at least one but not yet two years old on whatever
    // day this runs, so the result is stable.
    EXPECT_FALSE(IsValidBirthDate(lastYear, L"1", L"1", 2));
    // The current year is refused even with no minimum age.
    EXPECT_FALSE(IsValidBirthDate(std::to_wstring(today.year), L"1", L"1", 0));
}

} // namespace TextConversionTestLocal
