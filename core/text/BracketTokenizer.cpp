/*
 * Cuts wide text into top-level tokens with one position that only moves forward. NextToken
 * returns the span before the next separator or close character at depth 0, and the number readers
 * consume a token in the same way and convert it.
 */
#include "core/text/BracketTokenizer.h"

#include "core/text/TextConversion.h"

#include <climits>
#include <cstdlib>

namespace Ro3 {

BracketTokenizer::BracketTokenizer(const std::wstring& text, wchar_t separator, wchar_t open, wchar_t close)
    : mSeparator(static_cast<uint16_t>(separator)), mOpen(static_cast<uint16_t>(open)),
      mClose(static_cast<uint16_t>(close)), mText(text), mPosition(0)
{
    if (mText.size() > 1 && mText[0] == L'(')
        mText = mText.substr(1, mText.size() - 2);
}

bool BracketTokenizer::HasMoreTokens() const { return mPosition < mText.size(); }

std::wstring BracketTokenizer::NextToken()
{
    if (mPosition >= mText.size())
        return std::wstring();
    int32_t depth = 0;
    size_t end = mPosition;
    // In 1,(2,3),4 the second token starts at index 2; the comma at index 4 lies at depth 1 and is
    // passed over, and the one at index 7 ends the token.
    for (; end < mText.size(); ++end) {
        const wchar_t character = mText[end];
        if (depth == 0 && (character == mSeparator || character == mClose))
            break;
        if (character == mOpen)
            ++depth;
        else if (character == mClose)
            --depth;
    }
    std::wstring token = mText.substr(mPosition, end - mPosition);
    // Steps over the delimiter, and past the size after the last token, hence the >= and < checks.
    // A trailing separator yields no empty last token.
    mPosition = end + 1;
    return token;
}

int32_t BracketTokenizer::NextInt()
{
    std::string digits;
    WideToAscii(digits, NextToken());
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    // strtoll saturates on overflow, so 99999999999 ends as INT32_MAX and does not wrap.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float BracketTokenizer::NextFloat()
{
    std::string digits;
    WideToAscii(digits, NextToken());
    return std::strtof(digits.c_str(), nullptr);
}

} // namespace Ro3
