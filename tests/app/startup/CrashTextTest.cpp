/*
 * Compares number formatting and a fixed-size text buffer with what printf would give. Each number
 * is appended to a new CrashText and also printed through snprintf with the matching format, so
 * the expected numbers are never typed by hand. The last test overfills one buffer and then clears
 * it.
 */
#include "app/startup/CrashText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace CrashTextTestLocal {

using Ro3::CrashText;

TEST(CrashText, NumbersMatchTheirPrintfForms)
{
    struct Case {
        uint64_t value;
        int digits;
        const char* format;
    };
    // The digit count is a minimum, not a limit: 0x5581A2B3C4D5 asked for eight digits still gives
    // all twelve.
    const Case hexCases[] = {
        {0, 8, "%08llX"}, {0xB, 8, "%08llX"}, {0xDEADBEEF, 8, "%08llX"}, {0x5581A2B3C4D5ULL, 8, "%08llX"},
        {0xFF, 2, "%02llX"}, {0x7, 2, "%02llX"}, {UINT64_MAX, 8, "%08llX"}, {0xABC, 0, "%llX"},
    };
    for (const Case& c : hexCases) {
        CrashText text;
        text.AppendHex(c.value, c.digits);
        char expected[40];
        std::snprintf(expected, sizeof(expected), c.format, static_cast<unsigned long long>(c.value));
        EXPECT_STREQ(text.GetText(), expected);
    }
    // Width 2 pads 5 to " 5" and leaves -45 alone. INT64_MIN is the edge case, as its negation
    // does not fit an int64_t.
    const int64_t decimals[] = {0, 5, 42, 100, -3, -45, INT64_MIN, INT64_MAX};
    for (const int64_t value : decimals) {
        CrashText text;
        text.AppendDecimal(value, 2);
        char expected[40];
        std::snprintf(expected, sizeof(expected), "%2lld", static_cast<long long>(value));
        EXPECT_STREQ(text.GetText(), expected) << value;
    }
    const int64_t thousandths[] = {0, 7, 1234, 999999, 12345678};
    for (const int64_t value : thousandths) {
        CrashText text;
        text.AppendThousandths(value, 3);
        char expected[40];
        std::snprintf(expected, sizeof(expected), "%3.3f", static_cast<double>(value) / 1000.0);
        EXPECT_STREQ(text.GetText(), expected) << value;
    }
}

TEST(CrashText, TextPastTheCapacityIsCutOff)
{
    CrashText text;
    text.Append("a").Append(nullptr).Append("bc");
    EXPECT_STREQ(text.GetText(), "abc");
    EXPECT_EQ(text.GetLength(), 3u);
    const std::string block(1000, 'x');
    for (int i = 0; i < 20; ++i)
        text.Append(block.c_str());
    // 3 + 20 * 1000 characters were offered; the length stops at the capacity, and the equal
    // string size below shows that the terminator lies behind it.
    EXPECT_EQ(text.GetLength(), CrashText::kCapacity);
    EXPECT_EQ(std::string(text.GetText()).size(), CrashText::kCapacity);
    text.Clear();
    EXPECT_STREQ(text.GetText(), "");
    EXPECT_EQ(text.GetLength(), 0u);
}

} // namespace CrashTextTestLocal
