#pragma once
// Writes a bracketed list of numbers, the form StringTokenizer reads back:
// 1, 2 and 3 with ',' '(' ')' give "(1,2,3)".
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class ListWriter {
public:
    ListWriter(char separator, char open, char close);

    void AppendInt(int64_t value);
    // The list so far with the close character; the writer stays open for more.
    String GetText() const;

private:
    char mSeparator;
    char mOpen;
    char mClose;
    String mText;
};

} // namespace Ro3
