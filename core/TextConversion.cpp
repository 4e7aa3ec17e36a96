#include "core/TextConversion.h"

#include <cstring>

namespace Ro3 {

void Tokenize(Array<String>& out, const String& text, char separator, bool skipRepeated, char quote)
{
    const char* bytes = text.GetText();
    const int32_t length = static_cast<int32_t>(std::strlen(bytes));
    if (length == 0)
        return;
    int32_t position = 0;
    for (;;) {
        // A separator at position 0 is never skipped: it always yields an empty first token.
        if (skipRepeated && position > 0)
            while (position < length && bytes[position] == separator)
                ++position;
        int32_t tokenStart = position;
        int32_t tokenEnd = -1;
        if (quote != 0 && position < length && bytes[position] == quote) {
            ++position;
            tokenStart = position;
            while (position < length && bytes[position] != quote)
                ++position;
            tokenEnd = position;
            if (position < length)
                ++position;
        }
        // Bytes between a closing quote and the separator belong to no token.
        while (position < length && bytes[position] != separator)
            ++position;
        if (tokenEnd < 0)
            tokenEnd = position;
        out.Append(String(tokenEnd - tokenStart, bytes + tokenStart));
        if (position >= length)
            return;
        ++position;
    }
}

} // namespace Ro3
