/*
 * Pins the one-line text that describes a server answer: its byte count, then a quoted head with
 * escapes, cut at 80 characters, with the values of password-like keys masked.
 */
#include "net/protocol/AnswerSummary.h"

#include <gtest/gtest.h>

#include <string>

namespace AnswerSummaryTestLocal {

using namespace Ro3;

std::string Summary(const std::string& answer)
{
    // The length is passed along because one answer holds a zero byte, which must count among its
    // seven.
    return SummarizeAnswer(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
}

TEST(AnswerSummary, SaysWhatCameReadablyBoundedAndWithoutSecrets)
{
    const std::string head(80, 'x');
    struct Case {
        std::string answer;
        std::string summary;
    };
    // Keys match in either case and after a line feed, "&" or ";". In "note=pass" the word is a
    // value, so it stays readable.
    const Case cases[] = {
        {"", "0 bytes: \"\""},
        {"k", "1 byte: \"k\""},
        {"<html>busy</html>\n", "18 bytes: \"<html>busy</html>\\n\""},
        {std::string("a\0\xff\"\\\r\t", 7), "7 bytes: \"a\\x00\\xff\\\"\\\\\\r\\t\""},
        {head + "yz", "82 bytes: \"" + head + "\" ..."},
        {"POST /s\ncommand=login&password=hunter2&x=1",
         "42 bytes: \"POST /s\\ncommand=login&password=***&x=1\""},
        {"a;PASS=hunter2;Secret_Key=s3;pwd=p\n", "35 bytes: \"a;PASS=***;Secret_Key=***;pwd=***\\n\""},
        {"note=pass\n", "10 bytes: \"note=pass\\n\""},
        // A value that begins inside the head is left out to its end.
        {std::string(70, 'x') + "&password=" + std::string(30, 'h'),
         "110 bytes: \"" + std::string(70, 'x') + "&password=***\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.summary, Summary(c.answer)) << c.answer;
    // A null pointer counts as an empty answer, whatever length comes with it.
    EXPECT_EQ("0 bytes: \"\"", SummarizeAnswer(nullptr, 5));
}

} // namespace AnswerSummaryTestLocal
