/*
 * Walks one text from front to back, cutting a token per call and keeping nested bracket groups
 * whole; the number readers take their token from the same cursor, so calls of either kind consume
 * tokens in order.
 */
#include "core/text/StringTokenizer.h"

#include <climits>
#include <cstdlib>

namespace Ro3 {

StringTokenizer::StringTokenizer(const String& text, char separator, char open, char close)
    : mSeparator(separator), mOpen(open), mClose(close), mText(text), mPosition(0)
{
    if (mText.GetLength() > 1 && mText.GetText()[0] == '(')
        mText = mText.MidFrom(1);
}

bool StringTokenizer::HasMoreTokens() const { return mPosition < mText.GetLength(); }

String StringTokenizer::NextToken()
{
    const int32_t length = mText.GetLength();
    if (mPosition >= length)
        return String();
    const char* bytes = mText.GetText();
    int32_t depth = 0;
    int32_t end = mPosition;
    for (; end < length; ++end) {
        const char character = bytes[end];
        // Tested before the depth changes, so a close character at depth 0 ends the token and
        // depth never goes negative. "(1,f(2,3))" with ',', '(' and ')' gives "1", then "f(2,3)".
        if (depth == 0 && (character == mSeparator || character == mClose))
            break;
        if (character == mOpen)
            ++depth;
        else if (character == mClose)
            --depth;
    }
    String token(end - mPosition, bytes + mPosition);
    // Steps over the ending character, or to length + 1 when the text ran out, hence the >= test
    // above.
    mPosition = end + 1;
    return token;
}

int32_t StringTokenizer::NextInt()
{
    const int64_t value = NextInt64();
    // Clamps instead of wrapping: "3000000000" gives 2147483647.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t StringTokenizer::NextInt64()
{
    const String token = NextToken();
    return static_cast<int64_t>(std::strtoll(token.GetText(), nullptr, 10));
}

} // namespace Ro3
