/*
 * Runs the wide-character tokenizer over literal texts and compares the tokens and numbers it
 * returns. AllTokens drains a tokenizer for the table test, while the other tests pull tokens one
 * at a time. Each read consumes a token, so the order of those expectations matters.
 */
#include "core/text/BracketTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BracketTokenizerTestLocal {

using Ro3::BracketTokenizer;

namespace {
std::vector<std::wstring> AllTokens(BracketTokenizer& tokenizer)
{
    std::vector<std::wstring> tokens;
    while (tokenizer.HasMoreTokens())
        tokens.push_back(tokenizer.NextToken());
    return tokens;
}
} // namespace

TEST(BracketTokenizer, SplitsOutsideBracketsAfterRemovingTheEnclosingPair)
{
    using V = std::vector<std::wstring>;
    struct Case {
        std::wstring text;
        V tokens;
    };
    // In the last row the first '(' and the final ')' are removed although they do not match each
    // other. That leaves a,(b,c and so an unclosed group.
    const Case cases[] = {
        {L"(1,(2,3),4)", {L"1", L"(2,3)", L"4"}},
        {L"(a,(b,(c,d)),e)", {L"a", L"(b,(c,d))", L"e"}},
        {L"x,y", {L"x", L"y"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L"()", {}},
        {L"(", {L"("}},
        {L"", {}},
        // An unbalanced close ends the token at depth 0.
        {L"a)b,c", {L"a", L"b", L"c"}},
        // An unclosed group runs to the end.
        {L"(a,(b,c)", {L"a", L"(b,c"}},
    };
    for (const Case& c : cases) {
        BracketTokenizer tokenizer(c.text, L',', L'(', L')');
        EXPECT_EQ(AllTokens(tokenizer), c.tokens);
        // A drained tokenizer answers with an empty token.
        EXPECT_TRUE(tokenizer.NextToken().empty());
    }
}

TEST(BracketTokenizer, ReadsNumbers)
{
    BracketTokenizer tokenizer(L"(12,-7,2.5,x,99999999999,(1,2))", L',', L'(', L')');
    EXPECT_EQ(tokenizer.NextInt(), 12);
    EXPECT_EQ(tokenizer.NextInt(), -7);
    EXPECT_FLOAT_EQ(tokenizer.NextFloat(), 2.5f);
    // A token without digits reads as 0 and is still consumed.
    EXPECT_EQ(tokenizer.NextInt(), 0);
    // 99999999999 does not fit 32 bits and is clamped.
    EXPECT_EQ(tokenizer.NextInt(), INT32_MAX);
    EXPECT_EQ(tokenizer.NextToken(), L"(1,2)");
    EXPECT_FALSE(tokenizer.HasMoreTokens());
    EXPECT_EQ(tokenizer.NextInt(), 0);
}

TEST(BracketTokenizer, OtherBracketCharactersAreNotStripped)
{
    BracketTokenizer tokenizer(L"[a;[b;c]];d", L';', L'[', L']');
    // Both inner ';' lie at depth 1 or 2; only the one after the last ']' splits.
    EXPECT_EQ(tokenizer.NextToken(), L"[a;[b;c]]");
    EXPECT_EQ(tokenizer.NextToken(), L"d");
    EXPECT_FALSE(tokenizer.HasMoreTokens());
}

} // namespace BracketTokenizerTestLocal
