#include "core/codecs/MessageCheckHash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace MessageCheckHashTestLocal {

using Ro3::MessageCheckHash;
using Ro3::String;

// The values the game server computes for the same input; they were worked out by
// a separate implementation of the documented steps, so a change in any constant or
// step shows up here.
TEST(MessageCheckHash, MatchesTheServerValues)
{
    struct Case {
        uint32_t start;
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, "", 0xfe5bff3bu},
        {0, "credit=100;achievements=a,b", 0xf73b75dfu},
        {12345, "hello", 0x862b36e7u},
        {0, "\xe9t\xe9", 0x4b895d24u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageCheckHash(c.start, c.text), c.expected) << c.text;
}

TEST(MessageCheckHash, IsDeterministic)
{
    const String text("100achievements:first_run,podium");
    EXPECT_EQ(MessageCheckHash(7, text), MessageCheckHash(7, text));
}

TEST(MessageCheckHash, ChangesWithTextAndStartValue)
{
    const std::string text = "credit=250;achievements=gold,silver";
    const uint32_t base = MessageCheckHash(0, text.c_str());
    EXPECT_NE(MessageCheckHash(1, text.c_str()), base);
    std::set<uint32_t> values{base};
    // Every single-bit change of the text gives a new value.
    for (size_t i = 0; i < text.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = text;
            changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
            const uint32_t value = MessageCheckHash(0, String(static_cast<int32_t>(changed.size()), changed.data()));
            EXPECT_NE(value, base) << i << " " << bit;
            values.insert(value);
        }
    // Almost all of them differ from each other, too.
    EXPECT_GT(values.size(), text.size() * 8 - 4);
}

} // namespace MessageCheckHashTestLocal
