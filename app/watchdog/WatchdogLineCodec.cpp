/*
 * Turns lists of fields into one text line and back. JoinLineFields escapes each field through
 * AppendEscaped and puts ';' between them; SplitLineFields cuts at every ';' first and unescapes
 * each piece afterwards, which works because an escaped field contains no bare ';'. Unescaping
 * before the split would break up fields that hold one.
 */
#include "app/watchdog/WatchdogLineCodec.h"

#include <string>

namespace Ro3 {

namespace {
String FromBytes(const std::string& bytes) { return String(static_cast<int32_t>(bytes.size()), bytes.data()); }

void AppendEscaped(std::string& out, const String& field)
{
    const char* bytes = field.GetText();
    for (int32_t i = 0; i < field.GetLength(); ++i) {
        const char c = bytes[i];
        switch (c) {
        case '\n': out += "\\10"; break;
        case '&': out += "\\38"; break;
        case ';': out += "\\59"; break;
        case '=': out += "\\61"; break;
        // The backslash is escaped too; otherwise a field holding the characters \10 would come
        // back as a line feed.
        case '\\': out += "\\92"; break;
        default: out += c; break;
        }
    }
}
} // namespace

String EscapeLineField(const String& field)
{
    std::string escaped;
    escaped.reserve(static_cast<size_t>(field.GetLength()));
    AppendEscaped(escaped, field);
    return FromBytes(escaped);
}

bool UnescapeLineField(const String& field, String& out)
{
    const char* text = field.GetText();
    const int32_t length = field.GetLength();
    std::string decoded;
    bool ok = true;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] != '\\') {
            decoded += text[i];
            continue;
        }
        // Assumed bad until a whole code has been read, so that each break below leaves false.
        ok = false;
        if (i + 2 >= length)
            break;
        const char high = text[i + 1];
        const char low = text[i + 2];
        if (high < '0' || high > '9' || low < '0' || low > '9')
            break;
        // The digits 5 and 9 give 59, the code of ';'.
        const int code = (high - '0') * 10 + (low - '0');
        if (code != 10 && code != 38 && code != 59 && code != 61 && code != 92)
            break;
        decoded += static_cast<char>(code);
        // Skips the two digits; the loop itself steps over the backslash.
        i += 2;
        ok = true;
    }
    out = FromBytes(decoded);
    return ok;
}

bool SplitLineFields(const String& text, Array<String>& fields)
{
    fields.SetQuantity(0);
    const char* bytes = text.GetText();
    const int32_t length = text.GetLength();
    if (length == 0)
        return true;
    // The array's room is made once: growing it field by field re-creates every
    // slot many times over on a line of a million separators.
    int32_t fieldCount = 1;
    for (int32_t i = 0; i < length; ++i)
        fieldCount += bytes[i] == ';' ? 1 : 0;
    if (fields.GetCapacity() < fieldCount)
        fields.Reserve(fieldCount, false);
    bool ok = true;
    int32_t start = 0;
    // Runs one step past the end so that the last field is closed like the others: "a;;b" gives
    // "a", "" and "b".
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && bytes[i] != ';')
            continue;
        String field;
        // The decoding stands left of the &&, so it still runs after an earlier field has failed.
        ok = UnescapeLineField(String(i - start, bytes + start), field) && ok;
        fields.Append(field);
        start = i + 1;
    }
    return ok;
}

String JoinLineFields(const Array<String>& fields)
{
    // One buffer for the whole line: appending field by field to a String
    // would copy the text joined so far once per field.
    size_t length = 0;
    // Counts one byte per field for a separator; escapes can make the line longer, and then the
    // buffer grows.
    for (const String& field : fields)
        length += static_cast<size_t>(field.GetLength()) + 1;
    std::string joined;
    joined.reserve(length);
    for (int32_t i = 0; i < fields.GetQuantity(); ++i) {
        if (i > 0)
            joined += ';';
        AppendEscaped(joined, fields[i]);
    }
    return FromBytes(joined);
}

} // namespace Ro3
