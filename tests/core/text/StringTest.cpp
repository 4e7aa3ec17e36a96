/*
 * Pins the behaviour of the byte string: construction, comparison, hashing, searching, replacing,
 * slicing, trimming, number parsing and splitting. A recurring theme is that a String can have a
 * length greater than the text before its first zero, and the tests settle which operations go by
 * the length and which by the text. Most tests are tables whose rows are independent, with the
 * input printed when a row fails.
 */
#include "core/text/String.h"

#include "core/containers/Array.h"

#include <gtest/gtest.h>

namespace StringTestLocal {

using Ro3::String;

TEST(String, EmptyStringsShareOneText)
{
    String a;
    String b(0, "abc");
    String c(nullptr);
    // GetText returns pointers, so these two lines compare addresses and prove that one buffer is
    // shared.
    EXPECT_EQ(a.GetText(), b.GetText());
    EXPECT_EQ(a.GetText(), c.GetText());
    {
        // Eight more holders of the shared text are made and destroyed here; the last check needs
        // the text to outlive them.
        String copies[8];
        for (String& copy : copies)
            copy = a;
    }
    EXPECT_STREQ(a.GetText(), "");
}

TEST(String, LengthConstructorCopiesUpToZeroButKeepsLength)
{
    String s(5, "ab");
    // The source ends after two characters, yet the length stays at the requested 5.
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_STREQ(s.GetText(), "ab");
    // A negative length or a null source gives an empty string.
    EXPECT_EQ(String(-3, "abc").GetLength(), 0);
    EXPECT_EQ(String(4, nullptr).GetLength(), 0);
}

TEST(String, EqualityUsesLengthBytesAndOrderingUsesText)
{
    EXPECT_TRUE(String("ab") == String(2, "abc"));
    EXPECT_TRUE(String("ab") < String("abc"));
    EXPECT_FALSE(String("abc") < String("ab"));
    EXPECT_TRUE(String("B") < String("a"));
    EXPECT_TRUE(String("HeLLo").EqualsNoCase("hello"));
    // '[' (0x5B) and '{' (0x7B) differ by 0x20, just like the two cases of a letter. Ignoring that
    // bit for every character would wrongly make them equal.
    EXPECT_FALSE(String("a[").EqualsNoCase("a{"));
    EXPECT_TRUE(String("Textures/Snow.JPG").BeginsWithNoCase("textures/"));
    EXPECT_TRUE(String("Textures/Snow.JPG").EndsWithNoCase(".jpg"));
    EXPECT_FALSE(String("a").EndsWithNoCase("ab"));
}

TEST(String, OrderingComparesTextsAsUnsignedBytes)
{
    struct Case {
        String left;
        String right;
        bool less;
    };
    // Bytes from 0x80 order after every ASCII byte; a proper prefix orders first;
    // the bytes after a zero do not take part.
    const Case cases[] = {
        {"a", "\x80", true},         {"\x80", "a", false},        {"\x7f", "\xff", true},
        {"\xff", "\x7f", false},     {"a\xe4", "a\x7f", false},   {"a\x7f", "a\xe4", true},
        {"\xe4", "\xf6", true},       {"\xf6", "\xe4", false},      {"", "\x01", true},
        {"", "", false},             {"same", "same", false},    {String(5, "ab"), "abc", true},
        {"abc", String(5, "ab"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left < c.right, c.less) << c.left.GetText() << " < " << c.right.GetText();
    }
}

TEST(String, HashTakesBytesAsSigned)
{
    EXPECT_EQ(String().GetHash(), 5381u);
    // The hash starts at 5381 and takes hash * 33 + byte. As a signed byte 0xFF adds -1, giving
    // 177572; as an unsigned one it would add 255.
    EXPECT_EQ(String("\xff").GetHash(), 5381u * 33u - 1u);
    EXPECT_EQ(String("a").GetHash(), 5381u * 33u + 97u);
}

TEST(String, Searches)
{
    // The start is the lowest index looked at in both directions: from 2 in "abcabc" the 'b' at 1
    // is out of reach, so first and last are both 4. A start that is negative or equal to the
    // length finds nothing.
    struct Case {
        const char* text;
        char character;
        int start;
        int first;
        int last;
    } cases[] = {
        {"abcabc", 'b', 0, 1, 4}, {"abcabc", 'b', 2, 4, 4}, {"abcabc", 'x', 0, -1, -1},
        {"abc", 'a', 3, -1, -1},  {"abc", 'a', -1, -1, -1}, {"", 'a', 0, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.text).Find(c.character, c.start), c.first) << c.text << " " << c.start;
        EXPECT_EQ(String(c.text).FindLast(c.character, c.start), c.last) << c.text << " " << c.start;
    }
    EXPECT_EQ(String("hello world").FindString("wor", 0), 6);
    // An empty search text is found at the start position itself.
    EXPECT_EQ(String("hello").FindString("", 2), 2);
    EXPECT_EQ(String("hello").FindString("xyz", 0), -1);
}

TEST(String, ReplaceAllResumesAfterReplacement)
{
    // Replaced text is not searched again: "aaaa" with "aa" to "a" gives "aa" after 2
    // replacements, and "a" to "aa" comes to an end. An empty search text replaces nothing.
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
        int count;
    } cases[] = {
        {"aaaa", "aa", "a", "aa", 2},     {"abcabc", "b", "xyz", "axyzcaxyzc", 2},
        {"aa", "a", "aa", "aaaa", 2},     {"abc", "x", "y", "abc", 0},
        {"", "a", "b", "", 0},            {"abc", "", "y", "abc", 0},
        {"abab", "ab", "cd", "cdcd", 2},  {"abc", "abc", "", "", 1},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.find, c.replacement), c.count) << c.text;
        EXPECT_STREQ(s.GetText(), c.result) << c.text;
        EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.result)));
    }
    String s("x.y.z");
    EXPECT_EQ(s.ReplaceChar('.', '/'), 2);
    EXPECT_STREQ(s.GetText(), "x/y/z");
}

TEST(String, ReplaceAllSearchesForTheTextOfFind)
{
    // A String made from fewer bytes than its length holds zeros after its text;
    // the search, and the step past each occurrence, use the text alone.
    struct Case {
        String text;
        String find;
        const char* result;
        int count;
    };
    // With find made as String(9, "ab"), a step of 9 would jump past the second "ab" of "abab"; a
    // step of 2 finds both. String(3, "") has a length but no text, so it counts as empty.
    const Case cases[] = {
        {"xab", String(5, "ab"), "xQ", 1},
        {"abab", String(9, "ab"), "QQ", 2},
        {"abcd", String(3, ""), "abcd", 0},
        {"abc", String(2, "x"), "abc", 0},
    };
    for (const Case& c : cases) {
        String text(c.text);
        EXPECT_EQ(text.ReplaceAll(c.find, "Q"), c.count) << c.text.GetText();
        EXPECT_STREQ(text.GetText(), c.result) << c.text.GetText();
        // The result's length matches its visible text, with no zeros carried over from find.
        EXPECT_EQ(text.GetLength(), static_cast<int>(strlen(c.result))) << c.text.GetText();
    }
}

TEST(String, AppendingAndSlicing)
{
    String s("ab");
    // Source and target are the same object here, so the append must not lose the old text while
    // it grows the buffer.
    s += s;
    EXPECT_STREQ(s.GetText(), "abab");
    EXPECT_EQ(s.GetLength(), 4);
    s.AppendChar('!');
    EXPECT_STREQ((s + String("?")).GetText(), "abab!?");
    String abc("abcdefg");
    // The second argument is the index of the last character, not a count: 2 to 4 is "cde".
    // Indexes outside the text are clamped, and an end before the start gives an empty string.
    EXPECT_STREQ(abc.Mid(2, 4).GetText(), "cde");
    EXPECT_STREQ(abc.Mid(-3, 1).GetText(), "ab");
    EXPECT_STREQ(abc.Mid(5, 99).GetText(), "fg");
    EXPECT_STREQ(abc.Mid(4, 3).GetText(), "");
    EXPECT_STREQ(abc.MidFrom(4).GetText(), "efg");
}

TEST(String, TrimKeepsOneBlankOfAllBlanks)
{
    EXPECT_STREQ(String("  a b  ").Trim().GetText(), "a b");
    // TrimBlanks in TextConversion differs here: it empties such a text.
    EXPECT_STREQ(String("   ").Trim().GetText(), " ");
    EXPECT_STREQ(String("").Trim().GetText(), "");
    // A tab is not a blank, so only the trailing space goes.
    EXPECT_STREQ(String("\ta ").Trim().GetText(), "\ta");
    EXPECT_STREQ(String("aBc1").ToUpper().GetText(), "ABC1");
    EXPECT_STREQ(String("AbC1").ToLower().GetText(), "abc1");
}

TEST(String, ToIntRules)
{
    // Trailing text is tolerated after a nonzero number, so "12abc" is 12, but "0abc" is refused
    // like "abc". The empty text is accepted as 0, while a text of blanks is not. The prefixes 0x
    // and 0 select base 16 and 8, so "010" is 8, and values beyond 32 bits are clamped.
    struct Case {
        const char* text;
        bool accepted;
        int value;
    } cases[] = {
        {"12abc", true, 12}, {"abc", false, 0},       {"0abc", false, 0},         {"", true, 0},
        {"   ", false, 0},   {"0x1F", true, 31},      {"010", true, 8},           {" -42", true, -42},
        {"0", true, 0},      {"99999999999", true, 2147483647}, {"-99999999999", true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        // The 777 shows that a refused text leaves the output variable untouched.
        int out = 777;
        EXPECT_EQ(String(c.text).ToInt(out), c.accepted) << c.text;
        EXPECT_EQ(out, c.accepted ? c.value : 777) << c.text;
    }
}

TEST(String, SplitSkipsRepeatedSeparatorsAndHonoursQuotes)
{
    // Split returns a heap array that the caller owns, hence the delete at the end.
    Ro3::Array<String>* tokens = String("a,,b,\"c,d\"").Split(',');
    ASSERT_EQ(tokens->GetQuantity(), 3);
    EXPECT_STREQ((*tokens)[0].GetText(), "a");
    EXPECT_STREQ((*tokens)[1].GetText(), "b");
    EXPECT_STREQ((*tokens)[2].GetText(), "c,d");
    EXPECT_EQ(tokens->GetGrowStep(), 1);
    delete tokens;
}

} // namespace StringTestLocal
