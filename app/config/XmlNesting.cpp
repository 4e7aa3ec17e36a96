/*
 * Walks the raw text once with a single cursor and a depth counter, without recursion or
 * allocation. Comments, CDATA sections, declarations and instructions are jumped over whole, so
 * markup inside them is not counted. When one of them has no end, the cursor becomes null and the
 * scan stops with the deepest level seen so far.
 */
#include "app/config/XmlNesting.h"

#include <cstring>

namespace Ro3 {

namespace {
// The position just after the terminator, or null when the text ends first.
const char* SkipPast(const char* text, const char* terminator)
{
    const char* found = std::strstr(text, terminator);
    return found != nullptr ? found + std::strlen(terminator) : nullptr;
}

// The '>' that closes a start tag; quoted attribute values may hold '>'.
const char* EndOfTag(const char* text)
{
    char quote = 0;
    for (; *text != 0; ++text) {
        if (quote != 0) {
            if (*text == quote)
                quote = 0;
        } else if (*text == '"' || *text == '\'') {
            quote = *text;
        } else if (*text == '>') {
            return text;
        }
    }
    return nullptr;
}
} // namespace

int32_t MeasureXmlNesting(const char* text, int32_t stopAbove)
{
    int32_t depth = 0;
    int32_t deepest = 0;
    const char* cursor = text;
    while (cursor != nullptr && *cursor != 0) {
        if (*cursor != '<') {
            ++cursor;
            continue;
        }
        if (std::strncmp(cursor, "<!--", 4) == 0) {
            cursor = SkipPast(cursor + 4, "-->");
        } else if (std::strncmp(cursor, "<![CDATA[", 9) == 0) {
            cursor = SkipPast(cursor + 9, "]]>");
        } else if (cursor[1] == '?' || cursor[1] == '!') {
            cursor = SkipPast(cursor + 2, ">");
        } else if (cursor[1] == '/') {
            // An end tag without a start must not push the depth below zero, or later start tags
            // would be undercounted.
            if (depth > 0)
                --depth;
            cursor = SkipPast(cursor + 2, ">");
        } else {
            const char* end = EndOfTag(cursor + 1);
            if (end == nullptr)
                break;
            // A self-closing tag skips the increment: in <a><b/><c>, a gives 1, b leaves it there
            // and c gives 2.
            if (end[-1] != '/' && ++depth > deepest) {
                deepest = depth;
                if (deepest > stopAbove)
                    return stopAbove + 1;
            }
            cursor = end + 1;
        }
    }
    return deepest;
}

} // namespace Ro3
