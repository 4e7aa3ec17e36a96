/*
 * Turns the merged options into text for other programs and edits the raw option text. NextPair
 * and ToQueryString read tokens by position, two at a time, while HasOption looks at every token
 * from 1 on. RemoveOptionFromText works on the unsplit text and finds its tokens with NextToken,
 * so that what it keeps stays byte for byte as it was.
 */
#include "updater/OptionText.h"

#include "app/startup/CommandLineOptions.h"
#include "core/codecs/HexText.h"

#include <string>

namespace Ro3 {

String UrlEncode(const String& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(static_cast<size_t>(text.GetLength()));
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        // Unsigned, so that c >> 4 stays within 0 to 15 as an index: byte 0xE9 gives "%E9". A
        // blank gives "%20", not "+".
        const unsigned char c = static_cast<unsigned char>(text.GetText()[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '!' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' ||
                           c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 0x0F];
        }
    }
    return String(static_cast<int32_t>(encoded.size()), encoded.data());
}

String BytesToHex(const uint8_t* bytes, int32_t count)
{
    return HexEncode(bytes, count);
}

bool NextPair(const CommandLineOptions& options, int32_t& index, String& name, String& value)
{
    if (index < 0)
        index = 0;
    // A name without a token after it is not reported. With "-lang" and "de" as tokens 2 and 3, a
    // call from index 0 skips to 2, returns "lang" and "de" and leaves index at 4 for the next
    // call.
    while (index + 1 < options.GetCount()) {
        const String& token = options.GetToken(index);
        if (index > 0 && !token.IsEmpty() && token.GetText()[0] == '-') {
            name = token.MidFrom(1);
            value = options.GetToken(index + 1);
            index += 2;
            return true;
        }
        index += 2;
    }
    return false;
}

String ToQueryString(const CommandLineOptions& options)
{
    String query;
    for (int32_t i = 2; i + 1 < options.GetCount(); i += 2) {
        const String& token = options.GetToken(i);
        // Unlike NextPair, this keeps pairs whose name has no dash.
        const String name = !token.IsEmpty() && token.GetText()[0] == '-' ? token.MidFrom(1) : token;
        query += "&" + UrlEncode(name) + "=" + UrlEncode(options.GetToken(i + 1));
    }
    return query;
}

bool HasOption(const CommandLineOptions& options, const char* name)
{
    const String wanted = String("-") + String(name);
    for (int32_t i = 1; i < options.GetCount(); ++i)
        if (options.GetToken(i) == wanted)
            return true;
    return false;
}

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next token at or after position: its start and its end (behind a
// closing quote); false when only separators are left.
bool NextToken(const std::string& text, size_t& position, size_t& start, size_t& end)
{
    while (position < text.size() && IsSeparator(text[position]))
        ++position;
    if (position >= text.size())
        return false;
    start = position;
    if (text[position] == '"') {
        // An unclosed quote runs to the end of the text. A quote inside a token has no meaning, so
        // -x="a b" is split at the blank.
        const size_t close = text.find('"', position + 1);
        end = close == std::string::npos ? text.size() : close + 1;
    } else {
        end = position;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
    }
    position = end;
    return true;
}

} // namespace

std::string RemoveOptionFromText(const std::string& text, const char* name)
{
    const std::string option = std::string("-") + name;
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    size_t position = 0;
    size_t start = 0;
    size_t end = 0;
    while (NextToken(text, position, start, end)) {
        if (text.compare(start, end - start, option) != 0)
            continue;
        size_t removedEnd = end;
        size_t valueStart = 0;
        size_t valueEnd = 0;
        size_t next = position;
        // A following token that begins with "-" is another option: it stays and is examined next.
        // A quoted "-5" begins with the quote and is removed as a value.
        if (NextToken(text, next, valueStart, valueEnd) && text[valueStart] != '-') {
            removedEnd = valueEnd;
            position = next;
        }
        // copied marks the end of what has been copied or dropped. Removing x from "a -x 1 b"
        // copies "a ", jumps behind "1" and later adds " b", so both blanks remain.
        result.append(text, copied, start - copied);
        copied = removedEnd;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

} // namespace Ro3
