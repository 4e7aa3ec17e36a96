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

} // namespace Ro3
