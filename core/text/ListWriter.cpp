/*
 * Builds the list in a String that starts with the open character; the close character goes only
 * onto the copy that GetText returns.
 */
#include "core/text/ListWriter.h"

#include <cinttypes>
#include <cstdio>

namespace Ro3 {

ListWriter::ListWriter(char separator, char open, char close)
    : mSeparator(separator), mOpen(open), mClose(close), mText()
{
    mText.AppendChar(mOpen);
}

void ListWriter::AppendInt(int64_t value)
{
    // Length 1 means only the open character is there, so the first number gets no separator.
    if (mText.GetLength() > 1)
        mText.AppendChar(mSeparator);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRId64, value);
    mText += String(digits);
}

String ListWriter::GetText() const
{
    String text(mText);
    text.AppendChar(mClose);
    return text;
}

} // namespace Ro3
