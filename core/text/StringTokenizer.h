#pragma once
// The byte-string twin of BracketTokenizer: splits a String at a separator outside
// bracket pairs.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class StringTokenizer {
public:
    // A text longer than one byte that begins with '(' loses only that first byte;
    // the closing ')' then ends the last token like any close character at depth 0.
    StringTokenizer(const String& text, char separator, char open, char close);

    bool HasMoreTokens() const;
    String NextToken();
    // The next token as a decimal number; 0 when it does not start with one.
    int32_t NextInt();
    int64_t NextInt64();

private:
    char mSeparator;
    char mOpen;
    char mClose;
    String mText;
    int32_t mPosition;
};

} // namespace Ro3
