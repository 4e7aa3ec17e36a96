/*
 * Checks the text format of the watchdog's lines, in which fields are separated by ';' and special
 * characters are written as a backslash and two decimal digits. Single fields are escaped and
 * decoded first, then whole lines are split and joined, and finally very long lines make the round
 * trip. Bad escapes must be reported without losing what was already decoded.
 */
#include "app/watchdog/WatchdogLineCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WatchdogLineCodecTestLocal {

using Ro3::Array;
using Ro3::String;

namespace {
// Copies by length and not up to a terminating zero, so a zero byte inside a field would show in
// the comparison.
std::vector<std::string> ToVector(const Array<String>& fields)
{
    std::vector<std::string> out;
    for (const String& field : fields)
        out.emplace_back(field.GetText(), static_cast<size_t>(field.GetLength()));
    return out;
}
} // namespace

TEST(WatchdogLineCodec, EscapesRoundTrip)
{
    struct Case {
        const char* raw;
        const char* escaped;
    };
    // The digits are the character's code: ';' is 59, '=' 61, '&' 38, the backslash 92 and the
    // newline 10. A raw \10 becomes \9210, and since decoding takes exactly two digits, the 10
    // behind it stays plain text.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a;b=c&d\\e\nf", "a\\59b\\61c\\38d\\92e\\10f"},
        {"\\10", "\\9210"},
        {";;", "\\59\\59"},
        {"\r<>", "\r<>"},
    };
    for (const Case& c : cases) {
        const String escaped = Ro3::EscapeLineField(c.raw);
        EXPECT_STREQ(escaped.GetText(), c.escaped) << c.raw;
        // Prefilled to show that the old content is replaced.
        String decoded("junk");
        EXPECT_TRUE(Ro3::UnescapeLineField(escaped, decoded)) << c.raw;
        EXPECT_STREQ(decoded.GetText(), c.raw);
    }
}

TEST(WatchdogLineCodec, MalformedEscapesFailAndKeepWhatDecoded)
{
    struct Case {
        const char* field;
        const char* decoded;
    };
    // Two digits are not enough: 11, 00 and 60 fail because they are not among the codes the
    // escaper writes. Decoding stops at the first bad escape, so \59\60 keeps just ";".
    const Case cases[] = {
        {"ab\\11cd", "ab"},   {"\\00", ""},        {"x\\5", "x"},     {"x\\", "x"},
        {"x\\a9", "x"},       {"x\\9a", "x"},      {"\\59\\60", ";"}, {"ok\\92\\", "ok\\"},
        {"\\+1", ""},         {"a\\ 59", "a"},
    };
    for (const Case& c : cases) {
        String decoded("junk");
        EXPECT_FALSE(Ro3::UnescapeLineField(c.field, decoded)) << c.field;
        EXPECT_STREQ(decoded.GetText(), c.decoded) << c.field;
    }
}

TEST(WatchdogLineCodec, SplitKeepsEmptyFieldsAndReportsBadOnes)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> fields;
    };
    // Each separator adds a field, so ";" gives two empty ones, while an empty line gives none.
    // Splitting comes before decoding, so \59 ends up inside its field and does not cut it.
    const Case cases[] = {
        {"", true, {}},
        {"OK", true, {"OK"}},
        {"OK;", true, {"OK", ""}},
        {";", true, {"", ""}},
        {"ERROR;;unknown command", true, {"ERROR", "", "unknown command"}},
        {"a;;b;", true, {"a", "", "b", ""}},
        {"x\\59y;z\\61", true, {"x;y", "z="}},
        // A field that fails keeps what it decoded; the others are whole.
        {"a\\7;b", false, {"a", "b"}},
        {"\\;b", false, {"", "b"}},
    };
    for (const Case& c : cases) {
        Array<String> fields;
        fields.Append("stale");
        EXPECT_EQ(Ro3::SplitLineFields(c.text, fields), c.ok) << c.text;
        EXPECT_EQ(ToVector(fields), c.fields) << c.text;
    }
}

TEST(WatchdogLineCodec, JoinEscapesEveryField)
{
    Array<String> fields;
    EXPECT_STREQ(Ro3::JoinLineFields(fields).GetText(), "");
    fields.Append("");
    // No fields and one empty field give the same empty line, which splits into no fields.
    EXPECT_STREQ(Ro3::JoinLineFields(fields).GetText(), "");
    fields.Append("a;b");
    fields.Append("");
    EXPECT_STREQ(Ro3::JoinLineFields(fields).GetText(), ";a\\59b;");
    Array<String> back;
    EXPECT_TRUE(Ro3::SplitLineFields(Ro3::JoinLineFields(fields), back));
    EXPECT_EQ(ToVector(back), (std::vector<std::string>{"", "a;b", ""}));
}

TEST(WatchdogLineCodec, LongLinesOfManyFieldsRoundTrip)
{
    // A line of separators only, and one of many short fields needing escapes.
    const std::string separators(100000, ';');
    Array<String> fields;
    EXPECT_TRUE(Ro3::SplitLineFields(String(static_cast<int32_t>(separators.size()), separators.data()), fields));
    // 100000 separators enclose one field more than their number.
    ASSERT_EQ(fields.GetQuantity(), 100001);
    EXPECT_TRUE(fields[0].IsEmpty());
    EXPECT_TRUE(fields[100000].IsEmpty());
    const String joined = Ro3::JoinLineFields(fields);
    EXPECT_EQ(std::string(joined.GetText(), static_cast<size_t>(joined.GetLength())), separators);

    Array<String> many;
    std::string expected;
    // Even fields need an escape and odd ones are empty. The last index, 49999, is odd, so the
    // line ends with a separator and the final empty field must survive the split.
    for (int i = 0; i < 50000; ++i) {
        many.Append(i % 2 == 0 ? "a=b" : "");
        expected += i == 0 ? "" : ";";
        expected += i % 2 == 0 ? "a\\61b" : "";
    }
    const String manyJoined = Ro3::JoinLineFields(many);
    EXPECT_EQ(std::string(manyJoined.GetText(), static_cast<size_t>(manyJoined.GetLength())), expected);
    Array<String> back;
    EXPECT_TRUE(Ro3::SplitLineFields(manyJoined, back));
    ASSERT_EQ(back.GetQuantity(), 50000);
    EXPECT_STREQ(back[49998].GetText(), "a=b");
    EXPECT_STREQ(back[49999].GetText(), "");
}

} // namespace WatchdogLineCodecTestLocal
