#pragma once
// Splits wide text at a separator outside bracket pairs, for the nested records of
// server answers: "(1,(2,3),4)" gives 1, (2,3) and 4.
#include <cstdint>
#include <string>

namespace Ro3 {

class BracketTokenizer {
public:
    // A text longer than one character that begins with '(' loses its first and last character.
    BracketTokenizer(const std::wstring& text, wchar_t separator, wchar_t open, wchar_t close);

    bool HasMoreTokens() const;
    // The text up to the separator or close character at depth 0; empty at the end.
    std::wstring NextToken();
    // The next token as a decimal number; 0 when it does not start with one.
    int32_t NextInt();
    float NextFloat();

private:
    uint16_t mSeparator;
    uint16_t mOpen;
    uint16_t mClose;
    std::wstring mText;
    size_t mPosition;
};

} // namespace Ro3
