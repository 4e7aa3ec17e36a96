#include "app/watchdog/WatchdogLineCodec.h"

#include <string>

namespace Ro3 {

namespace {
String FromBytes(const std::string& bytes) { return String(static_cast<int32_t>(bytes.size()), bytes.data()); }
} // namespace

String EscapeLineField(const String& field)
{
    std::string escaped;
    escaped.reserve(static_cast<size_t>(field.GetLength()));
    for (int32_t i = 0; i < field.GetLength(); ++i) {
        const char c = field.GetText()[i];
        switch (c) {
        case '\n': escaped += "\\10"; break;
        case '&': escaped += "\\38"; break;
        case ';': escaped += "\\59"; break;
        case '=': escaped += "\\61"; break;
        case '\\': escaped += "\\92"; break;
        default: escaped += c; break;
        }
    }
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
        ok = false;
        if (i + 2 >= length)
            break;
        const char high = text[i + 1];
        const char low = text[i + 2];
        if (high < '0' || high > '9' || low < '0' || low > '9')
            break;
        const int code = (high - '0') * 10 + (low - '0');
        if (code != 10 && code != 38 && code != 59 && code != 61 && code != 92)
            break;
        decoded += static_cast<char>(code);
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
    bool ok = true;
    int32_t start = 0;
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && bytes[i] != ';')
            continue;
        String field;
        ok = UnescapeLineField(String(i - start, bytes + start), field) && ok;
        fields.Append(field);
        start = i + 1;
    }
    return ok;
}

String JoinLineFields(const Array<String>& fields)
{
    String joined;
    for (int32_t i = 0; i < fields.GetQuantity(); ++i) {
        if (i > 0)
            joined += ";";
        joined += EscapeLineField(fields[i]);
    }
    return joined;
}

} // namespace Ro3
