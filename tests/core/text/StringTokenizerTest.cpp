/*
 * Checks the byte-string tokenizer that ListWriter's output is read back with. It removes an
 * opening '(' but not the closing one, which is the difference from BracketTokenizer that the
 * table pins down. Reading a number consumes a token just as NextToken does.
 */
#include "core/text/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StringTokenizerTestLocal {

using Ro3::String;
using Ro3::StringTokenizer;

namespace {
std::vector<std::string> AllTokens(StringTokenizer& tokenizer)
{
    std::vector<std::string> tokens;
    while (tokenizer.HasMoreTokens())
        tokens.emplace_back(tokenizer.NextToken().GetText());
    return tokens;
}
} // namespace

TEST(StringTokenizer, RemovesOnlyTheOpeningBracket)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V tokens;
    };
    // For "(a,b),c" the text left is a,b),c: the ')' ends "b", the ',' after it ends an empty
    // token, and "c" follows.
    const Case cases[] = {
        {"(1,(2,3),4)", {"1", "(2,3)", "4"}},
        // The closing ')' stays and ends the last token; the empty rest yields nothing.
        {"(a,b)", {"a", "b"}},
        {"(a,b),c", {"a", "b", "", "c"}},
        {"x,y", {"x", "y"}},
        {"(", {"("}},
        {"", {}},
    };
    for (const Case& c : cases) {
        StringTokenizer tokenizer(String(c.text), ',', '(', ')');
        EXPECT_EQ(AllTokens(tokenizer), c.tokens) << c.text;
        EXPECT_TRUE(tokenizer.NextToken().IsEmpty());
    }
}

TEST(StringTokenizer, ReadsIntegers)
{
    StringTokenizer tokenizer(String("(5,-3,9876543210,-9876543210,abc,12x)"), ',', '(', ')');
    EXPECT_EQ(tokenizer.NextInt(), 5);
    EXPECT_EQ(tokenizer.NextInt64(), -3);
    EXPECT_EQ(tokenizer.NextInt64(), 9876543210LL);
    // NextInt clamps -9876543210 to 32 bits, whereas NextInt64 above reads its positive twin in
    // full.
    EXPECT_EQ(tokenizer.NextInt(), INT32_MIN);
    EXPECT_EQ(tokenizer.NextInt(), 0);
    // Digits before other characters still count, so "12x" is 12.
    EXPECT_EQ(tokenizer.NextInt(), 12);
    EXPECT_FALSE(tokenizer.HasMoreTokens());
}

} // namespace StringTokenizerTestLocal
