/*
 * Checks that the text of a list writer is a complete bracketed list after every append, and that
 * StringTokenizer can read such a list back. The same array of values drives both the writing and
 * the reading.
 */
#include "core/text/ListWriter.h"

#include "core/text/StringTokenizer.h"

#include <gtest/gtest.h>

namespace ListWriterTestLocal {

using Ro3::ListWriter;
using Ro3::String;
using Ro3::StringTokenizer;

TEST(ListWriter, WritesBracketedListAndStaysOpen)
{
    ListWriter writer(',', '(', ')');
    EXPECT_STREQ(writer.GetText().GetText(), "()");
    writer.AppendInt(1);
    EXPECT_STREQ(writer.GetText().GetText(), "(1)");
    writer.AppendInt(2);
    writer.AppendInt(3);
    EXPECT_STREQ(writer.GetText().GetText(), "(1,2,3)");
    writer.AppendInt(-40);
    EXPECT_STREQ(writer.GetText().GetText(), "(1,2,3,-40)");
}

TEST(ListWriter, TokenizerReadsBackWhatItWrote)
{
    ListWriter writer(';', '[', ']');
    const int64_t values[] = {0, -1, 9876543210LL, 7};
    for (int64_t value : values)
        writer.AppendInt(value);
    EXPECT_STREQ(writer.GetText().GetText(), "[0;-1;9876543210;7]");
    // A '[' opening is not stripped by the tokenizer, so read the inner text.
    const String text = writer.GetText();
    // Mid takes the index of the last character, inclusive. The text has 19 characters, so Mid(1,
    // 17) drops just the brackets at 0 and 18.
    StringTokenizer tokenizer(text.Mid(1, text.GetLength() - 2), ';', '[', ']');
    for (int64_t value : values)
        EXPECT_EQ(tokenizer.NextInt64(), value);
    EXPECT_FALSE(tokenizer.HasMoreTokens());
}

} // namespace ListWriterTestLocal
